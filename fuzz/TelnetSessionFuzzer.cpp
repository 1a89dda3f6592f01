// Bytes from a serial device server, as the Telnet side of a network port reads them. Whatever a
// server sends, and however it is cut into pieces:
//   - the data, option answers and server messages are the same as for the whole input at once;
//   - nothing the client answers is itself a request that could start a loop (only WILL, WONT,
//     DO and DONT for single options);
//   - a program sent reads back byte for byte, with and without binary mode.
//
// Input: the first byte chooses where the input is cut (every (n % 7) + 1 bytes); the rest is
// what the server sends.

#include <cstddef>
#include <cstdint>

#include "FuzzCheck.h"
#include "serial/TelnetSession.h"

namespace quorva::fuzzing {
namespace {

struct Outcome {
  QByteArray data;
  QByteArray replies;
  std::vector<TelnetSession::ServerMessage> messages;
  int modemState = -1;
  bool suspended = false;
};

Outcome Run(TelnetSession& session, QByteArrayView wire, qsizetype piece) {
  Outcome out;
  session.Greeting();
  for (qsizetype at = 0; at < wire.size(); at += piece) {
    session.Receive(wire.sliced(at, std::min(piece, wire.size() - at)), out.data);
    out.replies += session.TakeReplies();
    for (auto& message : session.TakeServerMessages()) out.messages.push_back(message);
  }
  out.modemState = session.ModemStateKnown() ? session.ModemState() : -1;
  out.suspended = session.OutputSuspended();
  return out;
}

}  // namespace
}  // namespace quorva::fuzzing

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  using namespace quorva;
  using namespace quorva::fuzzing;
  if (size < 1) return 0;
  const qsizetype piece = bytes[0] % 7 + 1;
  const QByteArrayView wire(reinterpret_cast<const char*>(bytes) + 1,
                            static_cast<qsizetype>(size - 1));

  TelnetSession whole;
  const Outcome once = Run(whole, wire, wire.size() + 1);
  TelnetSession cut;
  const Outcome pieces = Run(cut, wire, piece);
  Check(once.data == pieces.data, "once.data == pieces.data");
  Check(once.replies == pieces.replies, "once.replies == pieces.replies");
  Check(once.messages.size() == pieces.messages.size(),
        "once.messages.size() == pieces.messages.size()");
  for (size_t i = 0; i < once.messages.size(); ++i) {
    Check(once.messages[i].command == pieces.messages[i].command,
          "once.messages[i].command == pieces.messages[i].command");
    Check(once.messages[i].value == pieces.messages[i].value,
          "once.messages[i].value == pieces.messages[i].value");
  }
  Check(once.modemState == pieces.modemState, "once.modemState == pieces.modemState");
  Check(once.suspended == pieces.suspended, "once.suspended == pieces.suspended");

  // Answers are IAC, a verb of WILL to DONT, and an option: three bytes each.
  Check(once.replies.size() % 3 == 0, "once.replies.size() % 3 == 0");
  for (qsizetype i = 0; i < once.replies.size(); i += 3) {
    Check(static_cast<uchar>(once.replies[i]) == TelnetSession::kIac,
          "static_cast<uchar>(once.replies[i]) == TelnetSession::kIac");
    const auto verb = static_cast<uchar>(once.replies[i + 1]);
    Check(verb >= TelnetSession::kWill && verb <= TelnetSession::kDont,
          "verb >= TelnetSession::kWill && verb <= TelnetSession::kDont");
  }

  // A program goes out and reads back byte for byte, in binary mode and in the network virtual
  // terminal's: the wire itself stands in for a program, every byte value and CR NUL included.
  for (const bool binary : {true, false}) {
    TelnetSession sender;
    TelnetSession reader;
    sender.Greeting();
    reader.Greeting();
    if (!binary) {
      const QByteArray refusal("\xff\xfe\x00\xff\xfc\x00", 6);  // DONT, WONT binary
      QByteArray ignored;
      sender.Receive(refusal, ignored);
      reader.Receive(refusal, ignored);
    }
    const QByteArray program = wire.toByteArray();
    QByteArray back;
    reader.Receive(sender.Data(program), back);
    Check(back == program, binary ? "binary round trip" : "NVT round trip");
  }
  return 0;
}
