#include "transmit/BlockTransmitter.h"

#include <algorithm>

#include "common/Clock.h"
#include "common/TextNumbers.h"
#include "transmit/ProgramText.h"
#include "transmit/TransferStopped.h"

namespace quorva {

namespace {

constexpr int kStandardNuls = 50;
constexpr int kOkumaNuls = 20;
constexpr char kDc2 = 18;
constexpr char kDc4 = 20;

bool IsLineEnd(QChar c) {
  return c == u'\r' || c == u'\n';
}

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
  const long long ms = RoundHalfEven(LeadingNumber(blockDelay) * 20);
  return ms < 0 ? -1 : static_cast<int>(std::min<long long>(ms, kLongestBlockDelayMs));
}

int BlockTransmitter::PadDelayMs(const QString& blockDelay) {
  const long long ms = RoundHalfEven(LeadingNumber(blockDelay) * 10);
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
  SendNuls(kOkumaNuls);
  port_.SendByte(kDc2);
  port_.SendByte(0);
}

void BlockTransmitter::OkumaTrailer() const {
  SendNuls(kOkumaNuls);
  port_.SendByte(kDc4);
  SendNuls(kOkumaNuls);
}

void BlockTransmitter::PullmaxTrailer() const {
  Drain();
  for (int n = 0; n < 4; ++n) port_.SendByte('\n');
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

QByteArray BlockTransmitter::BlockBytes(QString block) const {
  if (const qsizetype lf = block.indexOf(u'\n'); lf >= 0) block.truncate(lf);
  if (const qsizetype cr = block.indexOf(u'\r'); cr >= 0) block.truncate(cr);
  QByteArray bytes;
  bytes.reserve(block.size() + 8);
  for (const QChar c : block) bytes += static_cast<char>(ByteOf(c));
  bytes += control_.TxBlockEnd();
  if (blockSpace_) bytes += QByteArray(2, '\0');
  return bytes;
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

    // The block runs to the last CR or LF of the run of line ends after the current line.
    qsizetype lineEnd = -1;
    bool seen = false;
    for (qsizetype k = i; k <= length; ++k) {
      const QChar c = k < length ? text[k] : QChar(u' ');
      if (IsLineEnd(c)) {
        seen = true;
      } else if (seen) {
        lineEnd = k - 1;
        break;
      }
    }
    const bool lastBlock = lineEnd < 0;
    const qsizetype start = i;
    if (!lastBlock) i = lineEnd;
    const qsizetype blockLength =
        lastBlock ? std::max<qsizetype>(0, length - start) : i - start + 1;
    buffer.Select(start, blockLength);
    QByteArray bytes = BlockBytes(text.mid(start, blockLength));

    if (transfer_.DrainOutput(0, Now())) throw TransferStopped{};
    view_.WaitingPanel().Hide();
    if (blockDelay_ >= 0) WaitMs(blockDelay_, false);
    if (okuma_) {
      bytes.removeIf([](char c) { return c == 0 || c == kDc2 || c == kDc4; });
      bytes.replace("%", QByteArray("%") + QByteArray(kOkumaNuls, '\0'));
    }
    for (const char b : bytes) port_.SendByte(static_cast<unsigned char>(b));

    view_.ProgressBar().SetValue(static_cast<int>(i));
    // A buffer emptied during a pause leaves no base to count from.
    const long long percent =
        percentBase > 0 ? RoundHalfEven(static_cast<double>(i) / percentBase) : 0;
    view_.Percent().SetText(QString::number(percent) + u'%');
    if (lastBlock) break;
    Yield();
  }
}

}  // namespace quorva
