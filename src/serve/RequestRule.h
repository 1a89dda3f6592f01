#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace quorva {

// A request punched at a control: a short program whose number is the line's request number (a
// program to be sent back) or drip-feed number (a program to be fed as the control uses it), and
// whose naming comment names the program wanted.
struct ProgramRequest {
  enum class Kind { kSend, kDripFeed };
  Kind kind = Kind::kSend;
  QString name;  // as the comment names it, without an "O" before its digits or the extension
};

// The longest program still read as a request: a real program is always longer.
inline constexpr int kRequestMostLines = 20;

// Whether the received program is a request, and for what.
//
// A request holds nothing but its number (the first block, "O9999" or ":9999"), its naming
// comment on that block or the block right after it, other comments, and an end (M30, M02, M99,
// "%"); a block may carry a sequence number before a comment or an end. Any other word (a move, a
// tool, a spindle speed, an N-block with addresses) makes it a real program, which is saved and
// never answered: a control in read mode would take the answer as the program to run.
//
// The naming comment is "(PRG=name)" or "(name)"; "O1234" names 1234, and a name ending in the
// line's extension ("1234.NC" on a line of .NC files) names the file with it. A name with
// anything but letters, digits, "_", "-" and ".", or one made of dots, is no request.
std::optional<ProgramRequest> ReadRequest(const QByteArray& program, int requestNumber,
                                          int dripFeedNumber, const QString& extension = {});

}  // namespace quorva
