/*
 * Converts transfer directions and results to the texts of the log and back. Each enumeration has
 * one table, searched by value for writing and by text for reading, so the two ways cannot drift
 * apart.
 */
#include "record/TransferEntry.h"

#include <utility>

namespace quorva {

namespace {

// These texts are matched again when a log is read: after a change to one, rows already written
// with the old text are no longer recognised.
const std::array<std::pair<TransferDirection, const char*>, 9> kDirections{{
    {TransferDirection::kSend, "send"},
    {TransferDirection::kSendFromDisk, "send from disk"},
    {TransferDirection::kSendBinary, "send binary"},
    {TransferDirection::kReceive, "receive"},
    {TransferDirection::kPortScan, "port scan"},
    {TransferDirection::kAutoReceive, "auto-receive"},
    {TransferDirection::kRequest, "request"},
    {TransferDirection::kDripFeed, "drip-feed"},
    {TransferDirection::kRefusedRequest, "refused request"},
}};

// AllResults copies this order, so the rows must stay in the order of the enumeration.
const std::array<std::pair<TransferResult, const char*>, 7> kResults{{
    {TransferResult::kCompleted, "completed"},
    {TransferResult::kStopped, "stopped"},
    {TransferResult::kCancelled, "cancelled"},
    {TransferResult::kLostPort, "lost port"},
    {TransferResult::kOverflow, "overflow"},
    {TransferResult::kFailedToSave, "failed to save"},
    {TransferResult::kFailedToRead, "failed to read"},
}};

// A value without a row in the table gives a null string, which ValueOf would not recognise on
// reading.
template <typename Table, typename Value>
QString TextOf(const Table& table, Value value) {
  for (const auto& [v, text] : table) {
    if (v == value) return QString::fromLatin1(text);
  }
  return {};
}

// The match is exact, case included: "Completed" gives nothing. Value comes first so that callers
// can name it and leave Table to be deduced.
template <typename Value, typename Table>
std::optional<Value> ValueOf(const Table& table, const QString& text) {
  for (const auto& [v, t] : table) {
    if (text == QLatin1String(t)) return v;
  }
  return std::nullopt;
}

}  // namespace

QString DirectionText(TransferDirection direction) {
  return TextOf(kDirections, direction);
}

std::optional<TransferDirection> DirectionOfText(const QString& text) {
  return ValueOf<TransferDirection>(kDirections, text);
}

QString ResultText(TransferResult result) {
  return TextOf(kResults, result);
}

std::optional<TransferResult> ResultOfText(const QString& text) {
  return ValueOf<TransferResult>(kResults, text);
}

const std::array<TransferResult, 7>& AllResults() {
  static const std::array<TransferResult, 7> all = [] {
    std::array<TransferResult, 7> results{};
    for (std::size_t i = 0; i < kResults.size(); ++i) results.at(i) = kResults.at(i).first;
    return results;
  }();
  return all;
}

}  // namespace quorva
