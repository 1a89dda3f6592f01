#include "transmit/TransferControl.h"

#include <algorithm>
#include <limits>

#include "common/Clock.h"
#include "common/Logging.h"
#include "record/TransferRecorder.h"

namespace quorva {

namespace {

constexpr double kWaitingIndicatorDelay = 2.0;  // seconds a held line goes unremarked
constexpr int kInputGuardLimit = 6001;

void DiscardPilingInput(SerialComponent& port) {
  try {
    const int waiting = port.InCount();
    if (waiting < kInputGuardLimit) return;
    qCInfo(lcSerial) << "input guard: discarding" << waiting << "unread bytes on port index"
                     << port.PortIndex();
    port.FlushInput();
  } catch (const SerialError&) {
    // A closed port has nothing to discard.
  }
}

}  // namespace

TransferControl::TransferControl(SerialComponent& port, TransmitView& view)
    : port_(port), view_(view) {}

bool TransferControl::IsTransferRunning() const {
  return sendRunning_ || controlsShown_;
}

void TransferControl::ShowTransferControls(bool shown) {
  controlsShown_ = shown;
  if (shown) {
    view_.StopButton().Show();
    view_.Pause().Show();
  } else {
    view_.StopButton().Hide();
    view_.Pause().Hide();
  }
}

void TransferControl::SetSendRunning(bool running) {
  if (sendRunning_ && !running) sendEndedAt_ = Now();
  sendRunning_ = running;
}

double TransferControl::SecondsSinceSendEnded() const {
  if (!sendEndedAt_) return std::numeric_limits<double>::infinity();
  const double since = Now() - *sendEndedAt_;
  // The clock of seconds since midnight went back: a day has turned since.
  return since < 0 ? std::numeric_limits<double>::infinity() : since;
}

void TransferControl::StopTransfer() {
  qCInfo(lcTransfer) << "transfer: stop requested";
  txStopRequested_ = true;
  if (stopReceive_) stopReceive_();
  ShowTransferControls(false);
  view_.SendButton().Show();
}

bool TransferControl::DrainOutput(int level, double since) {
  while (port_.OutCount() > level) {
    if (Now() > since + kWaitingIndicatorDelay) view_.WaitingPanel().Show();
    TheClock().Idle();
    if (txStopRequested_) return true;
  }
  view_.WaitingPanel().Hide();
  return false;
}

void TransferControl::FinishTransfer() {
  // The trailer's last characters are still queued, and a control may hold them with an Xoff as
  // it held any block: the transfer is over only once they are on the line, or Stop ends it. An
  // end before that would let the next closing of the port (another machine selected, Open)
  // throw them away after the transfer had been counted complete.
  if (!txStopRequested_) DrainOutput(0, Now());
  WaitMs(500, true);
  view_.WaitingPanel().Hide();
  ProgressControl& bar = view_.ProgressBar();
  bar.SetValue(bar.Maximum());
  view_.Percent().SetText(QStringLiteral("100%"));
  view_.Pause().SetDown(false);
  OnPauseToggled(false);
  qCInfo(lcTransfer) << "transfer: ended" << (txStopRequested_ ? "by a stop" : "complete");
  endedByStop_ = txStopRequested_;
  if (!txStopRequested_) return;
  // Closing the port throws away whatever is still queued for the CNC: what it threw away never
  // left the program, and is not counted as sent.
  try {
    port_.SetOpen(false);
    meter_.Discarded(port_.OutputThrownAwayAtClose());
    port_.SetOpen(true);
  } catch (const SerialError& error) {
    // A port that does not open again is reported by the next Send.
    qCInfo(lcTransfer) << "transfer: the port did not open again after the stop:" << error.what();
  }
  txStopRequested_ = false;
  bar.SetValue(bar.Minimum());
  view_.Percent().SetText(QStringLiteral("0%"));
}

void TransferControl::BeginTransfer(TransferEntry entry) {
  entry.start = TheClock().CurrentDateTime();
  running_ = std::move(entry);
  endedByStop_ = false;
  meter_.Start(Now());
  meter_.SetCharacterTime(CharacterSeconds(port_));
  if (watch_) watch_(true);
}

void TransferControl::SampleMeter() {
  try {
    meter_.Sample(Now(), port_.OutCount());
  } catch (const SerialError&) {
    // A port gone away counts nothing more onto the line.
  }
}

void TransferControl::EndTransfer(TransferResult result, const QString& reason) {
  if (!running_) return;
  TransferEntry entry = std::move(*running_);
  running_.reset();
  // A stop has counted what its close threw away, and what the port kept after it (a network
  // socket's unsent bytes) still goes out. A transfer that ends otherwise has drained, unless the
  // program is closing under it: what is queued then is thrown away with the port.
  qint64 queued = 0;
  try {
    queued = !endedByStop_ && port_.IsOpen() ? port_.OutCount() : 0;
  } catch (const SerialError&) {
    // What a lost port still held is unknown; it is counted as sent.
  }
  entry.bytes = std::max<qint64>(meter_.BytesOnLine(queued), 0);
  entry.lines = meter_.Lines();
  if (watch_) watch_(false);
  RecordUnsent(std::move(entry), result, reason);
}

void TransferControl::RecordUnsent(TransferEntry entry, TransferResult result,
                                   const QString& reason) {
  entry.end = TheClock().CurrentDateTime();
  if (!entry.start.isValid()) entry.start = entry.end;
  entry.result = result;
  entry.reason = reason;
  if (recorder_ != nullptr) recorder_->Record(entry);
}

void TransferControl::EndTransferAtExit() {
  EndTransfer(TransferResult::kStopped, QStringLiteral("Quorva was closed during the transfer"));
}

void TransferControl::OnPauseToggled(bool down) {
  paused_ = down;
  if (down) {
    view_.Pause().SetCaption(QStringLiteral("Resume"));
    return;
  }
  view_.Pause().SetCaption(QStringLiteral("Pause"));
  view_.ProgressBar().Show();
  view_.Percent().Show();
}

void TransferControl::GuardInput() {
  if (!receiving_ || !receiving_()) DiscardPilingInput(port_);
  if (scanMode_ && scanMode_()) {
    for (SerialComponent* scanPort : scanPorts_) DiscardPilingInput(*scanPort);
  }
}

void TransferControl::SetScanPorts(std::function<bool()> scanMode,
                                   std::vector<SerialComponent*> ports) {
  scanMode_ = std::move(scanMode);
  scanPorts_ = std::move(ports);
}

}  // namespace quorva
