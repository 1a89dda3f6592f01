#pragma once

#include <QDateTime>
#include <QString>
#include <array>
#include <optional>

namespace quorva {

// Which way a program went, or what the line was used for.
enum class TransferDirection {
  kSend,
  kSendFromDisk,
  kSendBinary,
  kReceive,
  kPortScan,
  // A line served without an operator: a program punched at the control and saved by its number,
  // a program sent back for a request punched at the control, one fed on a drip-feed request, and
  // a request that could not be answered.
  kAutoReceive,
  kRequest,
  kDripFeed,
  kRefusedRequest,
};

// How a transfer ended.
enum class TransferResult {
  kCompleted,
  kStopped,       // the operator pressed Stop
  kCancelled,     // the operator cancelled the wait for the start signal
  kLostPort,      // the port went away during the transfer
  kOverflow,      // received data was discarded
  kFailedToSave,  // a received program could not be kept in the archive
  kFailedToRead,  // the file being sent from disk could not be read
};

// One line of the transfer log.
struct TransferEntry {
  QDateTime start;
  QDateTime end;
  int machineNumber = 0;
  QString machineName;
  TransferDirection direction = TransferDirection::kSend;
  // The program's file, "buffer" for text typed or moved into the transmit buffer, or the
  // archived copy of a received program.
  QString file;
  qint64 bytes = 0;
  qint64 lines = 0;
  QString port;  // "COM1 9600 7E1 XonXoff"
  TransferResult result = TransferResult::kCompleted;
  QString reason;

  bool operator==(const TransferEntry&) const = default;
};

// The texts the log holds: "send", "send from disk", "send binary", "receive", "port scan",
// "auto-receive", "request", "drip-feed", "refused request";
// "completed", "stopped", "cancelled", "lost port", "overflow", "failed to save", "failed to read".
QString DirectionText(TransferDirection direction);
std::optional<TransferDirection> DirectionOfText(const QString& text);
QString ResultText(TransferResult result);
std::optional<TransferResult> ResultOfText(const QString& text);
// Every result, in the order of the enumeration.
const std::array<TransferResult, 7>& AllResults();

}  // namespace quorva
