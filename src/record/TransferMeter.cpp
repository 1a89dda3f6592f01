/*
 * Turns the byte counts of a transfer into a rate, a time left and a window title. Sample adds
 * readings to a deque that spans the rate window, CharactersPerSecond divides the difference
 * between its two ends by the time between them, and SecondsLeft and TransferTitle build on that
 * rate. Start has to come before the setters and the counts, since it replaces the whole meter.
 */
#include "record/TransferMeter.h"

#include <QLocale>
#include <algorithm>
#include <cmath>

namespace quorva {

void TransferMeter::Start(double timeOfDay) {
  *this = TransferMeter();
  steady_ = SteadySeconds(timeOfDay);
  readings_.push_back({steady_.At(timeOfDay), 0});
}

void TransferMeter::Sample(double timeOfDay, qint64 queued) {
  const double seconds = steady_.At(timeOfDay);
  readings_.push_back({seconds, std::max<qint64>(BytesOnLine(queued), 0)});
  // The oldest reading kept is the last one at or before the window's start.
  while (readings_.size() > 2 && readings_[1].seconds <= seconds - kWindowSeconds) {
    // With readings at 0, 3, 9 and 12 s the window starts at 4: the one at 0 goes and the one at 3
    // stays, so the rate still covers 9 s.
    readings_.pop_front();
  }
}

std::optional<double> TransferMeter::CharactersPerSecond() const {
  if (readings_.size() < 2) return std::nullopt;
  const Reading& first = readings_.front();
  const Reading& last = readings_.back();
  const double span = last.seconds - first.seconds;
  if (span < kFirstRateAfter) return std::nullopt;
  const double measured = static_cast<double>(last.onLine - first.onLine) / span;
  return characterTime_ > 0 ? std::min(measured, 1.0 / characterTime_) : measured;
}

std::optional<double> TransferMeter::SecondsLeft() const {
  const std::optional<double> rate = CharactersPerSecond();
  // A line held for the whole window measures 0, which would divide by zero below.
  if (!rate || *rate <= 0 || total_ <= 0 || readings_.empty()) return std::nullopt;
  const qint64 left = std::max<qint64>(total_ - readings_.back().onLine, 0);
  return static_cast<double>(left) / *rate;
}

QString TimeLeftText(double seconds) {
  // Rounded before the split, so that 59.6 s becomes 1:00 and not 0:60.
  const auto whole = static_cast<qint64>(std::llround(std::max(seconds, 0.0)));
  const qint64 minutes = whole / 60;
  const QString secondsText = QStringLiteral("%1").arg(whole % 60, 2, 10, QLatin1Char('0'));
  if (minutes < 60) return QStringLiteral("%1:%2").arg(minutes).arg(secondsText);
  return QStringLiteral("%1:%2:%3")
      .arg(minutes / 60)
      .arg(minutes % 60, 2, 10, QLatin1Char('0'))
      .arg(secondsText);
}

QString TransferTitle(const QString& machineName, const TransferMeter& meter) {
  static const QString kDash = QStringLiteral(" \u2013 ");
  QString title = QStringLiteral("Quorva") + kDash + machineName;
  const std::optional<double> rate = meter.CharactersPerSecond();
  if (!rate) return title;
  QLocale locale;
  locale.setNumberOptions(locale.numberOptions() & ~QLocale::OmitGroupSeparator);
  title +=
      kDash + locale.toString(static_cast<qint64>(std::llround(*rate))) + QStringLiteral(" char/s");
  if (const std::optional<double> left = meter.SecondsLeft()) {
    title += kDash + TimeLeftText(*left) + QStringLiteral(" left");
  }
  return title;
}

}  // namespace quorva
