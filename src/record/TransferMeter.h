#pragma once

#include <QString>
#include <QtGlobal>
#include <deque>
#include <optional>

#include "common/SteadySeconds.h"

namespace quorva {

// What a running transfer has put on the line, how fast it goes and how long it still needs.
// The senders count what they hand to the port; readings of the port's queue then tell what has
// reached the wire. The rate is taken over the last few seconds, so a control that holds the line
// or a pause slows it down, and it recovers when the line flows again.
class TransferMeter {
 public:
  // The span the rate is measured over.
  static constexpr double kWindowSeconds = 8.0;
  // No rate before the line has been watched this long.
  static constexpr double kFirstRateAfter = 1.0;

  // A new transfer begins at this time of day.
  void Start(double timeOfDay);
  // The time one character takes on the machine's line, at its rate and framing; 0 for unknown.
  // Nothing goes faster than the line: a pseudo-terminal's or a network socket's buffers take the
  // first seconds of a transfer at once, and their rate is not the line's.
  void SetCharacterTime(double seconds) { characterTime_ = seconds; }
  // The bytes the whole transfer puts on the line, as far as the sender can tell; 0 for unknown.
  void SetTotal(qint64 bytes) { total_ = bytes; }
  qint64 Total() const { return total_; }

  // Bytes handed to the port, and lines of the program among them.
  void Sent(qint64 bytes) { handed_ += bytes; }
  void LineSent() { ++lines_; }
  // Bytes still queued that a stop or a lost port threw away: they never reached the line.
  void Discarded(qint64 bytes) { discarded_ += bytes; }

  qint64 BytesHanded() const { return handed_; }
  qint64 BytesOnLine(qint64 queued) const { return handed_ - discarded_ - queued; }
  qint64 Lines() const { return lines_; }

  // A reading at this time of day, with so many bytes still queued in the port.
  void Sample(double timeOfDay, qint64 queued);
  // Characters per second over the last readings, never more than the line carries; nothing
  // until there is a measure.
  std::optional<double> CharactersPerSecond() const;
  // Seconds until the last byte is on the line, at the measured rate: never less than the line
  // time of what is left.
  std::optional<double> SecondsLeft() const;

 private:
  struct Reading {
    double seconds;
    qint64 onLine;
  };

  SteadySeconds steady_{0};
  std::deque<Reading> readings_;
  double characterTime_ = 0;
  qint64 total_ = 0;
  qint64 handed_ = 0;
  qint64 discarded_ = 0;
  qint64 lines_ = 0;
};

// The main window's title while a transfer runs: "Quorva – MILL1 – 1,240 char/s – 2:10 left",
// as much of it as is known so far.
QString TransferTitle(const QString& machineName, const TransferMeter& meter);

// A time left as the title shows it: "0:42", "2:10", "1:05:00".
QString TimeLeftText(double seconds);

}  // namespace quorva
