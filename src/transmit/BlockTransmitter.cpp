#include "transmit/BlockTransmitter.h"

#include <algorithm>

#include "common/Clock.h"
#include "common/TextNumbers.h"
#include "transmit/BlockRules.h"
#include "transmit/ProgramText.h"
#include "transmit/TransferStopped.h"

namespace quorva {

namespace {

constexpr int kStandardNuls = 50;
constexpr char kDc2 = 18;
constexpr char kDc4 = 20;
constexpr int kOkumaLeaderBytes = kOkumaPaddingNuls + 2;
constexpr int kOkumaTrailerBytes = 2 * kOkumaPaddingNuls + 1;

}  // namespace

BlockTransmitter::BlockTransmitter(SerialComponent& port, const MachineTable& machines,
                                   const PortControl& control, TransmitView& view,
                                   TransferControl& transfer, DiskSender& disk)
    : port_(port),
      machines_(machines),
      control_(control),
      view_(view),
      transfer_(transfer),
      disk_(disk) {}

// Both delays hold the window without yielding, so Stop cannot cut them short: a hand-edited
// MCBLKTIC must not stretch them beyond what "9", the slowest setting offered, gives.
int BlockTransmitter::BlockDelayMs(const QString& blockDelay) {
  if (blockDelay == u"Fast") return -1;
  const long long ms = RoundHalfEven(LeadingNumber(blockDelay) * kBlockDelayMsPerStep);
  return ms < 0 ? -1 : static_cast<int>(std::min<long long>(ms, kLongestBlockDelayMs));
}

int BlockTransmitter::PadDelayMs(const QString& blockDelay) {
  const long long ms = RoundHalfEven(LeadingNumber(blockDelay) * kPadDelayMsPerStep);
  return static_cast<int>(std::clamp<long long>(ms, 0, kLongestPadDelayMs));
}

void BlockTransmitter::StopCheck() const {
  if (transfer_.TxStopRequested()) throw TransferStopped{};
}

void BlockTransmitter::Drain() const {
  while (port_.OutCount() > 0) {
    StopCheck();
    TheClock().Idle();
  }
}

void BlockTransmitter::SendNuls(int count) const {
  for (int n = 0; n < count; ++n) {
    port_.SendByte(0);
    transfer_.Meter().Sent(1);
    StopCheck();
    Yield();
  }
}

void BlockTransmitter::StandardLeaderOrTrailer() const {
  Drain();
  WaitMs(PadDelayMs(blockDelayText_), false);
  SendNuls(kStandardNuls);
}

void BlockTransmitter::OkumaLeader() const {
  SendNuls(kOkumaPaddingNuls);
  port_.SendByte(kDc2);
  port_.SendByte(0);
  transfer_.Meter().Sent(2);
}

void BlockTransmitter::OkumaTrailer() const {
  SendNuls(kOkumaPaddingNuls);
  port_.SendByte(kDc4);
  transfer_.Meter().Sent(1);
  SendNuls(kOkumaPaddingNuls);
}

void BlockTransmitter::PullmaxTrailer() const {
  Drain();
  for (int n = 0; n < kPullmaxTrailerLineFeeds; ++n) port_.SendByte('\n');
  transfer_.Meter().Sent(kPullmaxTrailerLineFeeds);
}

void BlockTransmitter::SendBuffer() {
  const int machine = machines_.CurrentMachine();
  const MachineRecord& record = machines_.Machine(machine);
  view_.WaitingPanel().Hide();
  view_.PreparingCaption().SetText(QStringLiteral("Buffering data"));
  view_.SetPreparingBar(1, 200);
  view_.PreparingPanel().Show();
  Yield();
  mode_ = record[Field::MCMODE];
  blockDelayText_ = record[Field::MCBLKTIC];
  blockDelay_ = BlockDelayMs(blockDelayText_);
  blockSpace_ = record[Field::MCBLKNUL] == u"ON";
  okuma_ = mode_ == u"OKUMA";
  const QString text = view_.Buffer(machine).Text();
  view_.SetPreparingBar(500, 700);
  Yield();
  view_.PreparingPanel().Hide();
  if (text.isEmpty()) return;

  view_.ProgressBar().Show();
  view_.Percent().Show();
  const qint64 frameBytes = (okuma_ ? kOkumaLeaderBytes + kOkumaTrailerBytes : kStandardNuls) +
                            (mode_ == u"PULLMAX" ? kPullmaxTrailerLineFeeds
                             : okuma_            ? 0
                                                 : kStandardNuls);
  // A spooled file's body is counted by the spooler as it reads the file.
  const qint64 bodyBytes =
      IsSpoolBuffer(text) ? 0
                          : BlockLoopBytes(text, control_.TxBlockEnd(), blockSpace_, okuma_);
  transfer_.Meter().SetTotal(frameBytes + bodyBytes);
  try {
    if (okuma_) {
      OkumaLeader();
    } else {
      StandardLeaderOrTrailer();
    }
    view_.ProgressBar().SetMaximum(static_cast<int>(text.size()));
    if (IsSpoolBuffer(text)) {
      disk_.SpoolFile();
    } else {
      BlockLoop();
    }
    if (mode_ == u"PULLMAX") {
      PullmaxTrailer();
    } else if (okuma_) {
      OkumaTrailer();
    } else {
      StandardLeaderOrTrailer();
    }
  } catch (const TransferStopped&) {
    // No trailer after a stop.
  }
  transfer_.FinishTransfer();
}

void BlockTransmitter::BlockLoop() {
  const int machine = machines_.CurrentMachine();
  TextControl& buffer = view_.Buffer(machine);
  QString text = buffer.Text();
  qsizetype length = text.size();
  const qsizetype endPosition = length;
  double percentBase = view_.ProgressBar().Maximum() / 100.0;

  for (qsizetype i = 0; i <= endPosition; ++i) {
    bool paused = false;
    while (view_.Pause().IsDown()) {
      TheClock().Idle();
      StopCheck();
      paused = true;
    }
    if (paused) {
      // The operator may have edited the program meanwhile; the loop still ends where it would.
      text = buffer.Text();
      length = text.size();
      view_.ProgressBar().SetMaximum(static_cast<int>(length));
      percentBase = view_.ProgressBar().Maximum() / 100.0;
    }
    StopCheck();

    const Block block = FindBlock(text, i);
    if (!block.isLast) i = block.last;
    buffer.Select(block.start, block.length);
    QByteArray bytes =
        BlockBytes(text.mid(block.start, block.length), control_.TxBlockEnd(), blockSpace_);

    if (transfer_.DrainOutput(0, Now())) throw TransferStopped{};
    view_.WaitingPanel().Hide();
    if (blockDelay_ >= 0) WaitMs(blockDelay_, false);
    if (okuma_) bytes = OkumaBlock(std::move(bytes));
    for (const char b : bytes) port_.SendByte(static_cast<unsigned char>(b));
    transfer_.Meter().Sent(bytes.size());
    if (block.length > 0) transfer_.Meter().LineSent();

    view_.ProgressBar().SetValue(static_cast<int>(i));
    // A buffer emptied during a pause leaves no base to count from.
    const long long percent =
        percentBase > 0 ? RoundHalfEven(static_cast<double>(i) / percentBase) : 0;
    view_.Percent().SetText(QString::number(percent) + u'%');
    if (block.isLast) break;
    Yield();
  }
}

}  // namespace quorva
