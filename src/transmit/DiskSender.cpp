#include "transmit/DiskSender.h"

#include <QDir>
#include <QFile>
#include <algorithm>
#include <climits>

#include "common/Clock.h"
#include "common/TextNumbers.h"
#include "serial/PortControl.h"
#include "transmit/ProgramText.h"

namespace quorva {

namespace {

constexpr qint64 kReadAhead = 1 << 16;

SendFileError Unreadable(const QFile& file) {
  return {QStringLiteral("The file \"%1\" could not be read: %2")
              .arg(QDir::toNativeSeparators(file.fileName()), file.errorString())};
}

// Reads a file one byte at a time through a buffer of its own, so a huge file is never in memory.
class ByteReader {
 public:
  explicit ByteReader(QFile& file) : file_(file) {}
  bool Next(char& c) {
    if (pos_ == buffer_.size()) {
      buffer_ = file_.read(kReadAhead);
      pos_ = 0;
      if (buffer_.isEmpty()) {
        if (file_.error() != QFileDevice::NoError) throw Unreadable(file_);
        return false;
      }
    }
    c = buffer_[pos_++];
    return true;
  }

 private:
  QFile& file_;
  QByteArray buffer_;
  qsizetype pos_ = 0;
};

QString LineForDisplay(const QByteArray& line) {
  return TrimSpaces(QString::fromLatin1(line));
}

}  // namespace

DiskSender::DiskSender(SerialComponent& port, const MachineTable& machines,
                       MachinePrograms& programs, TransmitView& view, TransferControl& transfer)
    : port_(port), machines_(machines), programs_(programs), view_(view), transfer_(transfer) {}

bool DiskSender::WaitWhilePaused() const {
  while (transfer_.Paused()) {
    TheClock().Idle();
    if (transfer_.TxStopRequested()) return false;
  }
  return true;
}

void DiskSender::SpoolFile(int machine) {
  MachineProgram& program = programs_.Program(machine);
  blockEnd_ = BlockEndOf(machines_.Machine(machine)[Field::MCEOB]).value_or(QByteArray());
  QFile file(program.FilePath());
  ProgressControl& bar = view_.ProgressBar();
  bar.SetMinimum(0);
  if (!file.open(QIODevice::ReadOnly)) throw Unreadable(file);
  const qint64 maximum = file.size();
  progressMaximum_ = static_cast<int>(std::min<qint64>(maximum, INT_MAX));
  bar.SetMaximum(progressMaximum_);

  // The spooled body's share of the line: the file's bytes as the lines sent so far turn them
  // into bytes on the line (block ends for line ends), worked out again after every line.
  TransferMeter& meter = transfer_.Meter();
  const qint64 frameBytes = meter.Total();
  meter.SetTotal(frameBytes + maximum);
  qint64 consumed = 0;
  ByteReader reader(file);
  QByteArray line;
  bool afterLineEnd = false;
  qint64 sent = 0;
  int linesShown = 0;
  char c = 0;
  for (;;) {
    if (reader.Next(c)) {
      ++consumed;
      const bool lineEnd = c == '\r' || c == '\n';
      if (lineEnd && afterLineEnd) continue;
      if (!lineEnd) {
        line += c;
        afterLineEnd = false;
        continue;
      }
      afterLineEnd = true;
    } else if (line.isEmpty()) {
      return;
    }
    if (!SendSpooledLine(program, line, sent, linesShown, maximum)) return;
    if (consumed > 0) {
      meter.SetTotal(frameBytes + sent + (maximum - consumed) * sent / consumed);
    }
  }
}

bool DiskSender::SendSpooledLine(MachineProgram& program, QByteArray& line, qint64& sent,
                                 int& linesShown, qint64 maximum) {
  line += blockEnd_;
  sent += line.size();
  if (transfer_.DrainOutput(0, Now())) return false;
  if (!WaitWhilePaused()) return false;
  for (const char b : line) port_.SendByte(static_cast<unsigned char>(b));
  transfer_.Meter().Sent(line.size());
  if (line.size() > blockEnd_.size()) transfer_.Meter().LineSent();

  ProgressControl& bar = view_.ProgressBar();
  if (progressMaximum_ > sent) bar.SetValue(static_cast<int>(sent));
  // Line ends added on the way can take the count past the file's size: the end is only
  // announced when the transfer has really ended.
  const long long percent = maximum > 0 ? RoundHalfEven(sent / (maximum / 100.0)) : 99;
  view_.Percent().SetText(QString::number(std::min<long long>(percent, 99)) + u'%');

  if (++linesShown == kLinesShown) {
    program.SetText(kSpoolHeader);
    linesShown = 0;
  }
  program.AppendText(LineForDisplay(line));
  line.clear();
  return true;
}

void DiskSender::SendBinaryFile(int machine) {
  MachineProgram& buffer = programs_.Program(machine);
  const qsizetype listingLength = buffer.Text().size();
  ProgressControl& bar = view_.ProgressBar();
  progressMaximum_ = static_cast<int>(std::min<qsizetype>(listingLength, INT_MAX));
  bar.SetMaximum(progressMaximum_);
  bar.Show();
  view_.Percent().Show();

  QFile file(buffer.FilePath());
  if (!file.open(QIODevice::ReadOnly)) throw Unreadable(file);
  const qint64 fileSize = file.size();
  transfer_.Meter().SetTotal(fileSize);
  double since = 0;
  qint64 chunks = 0;
  qint64 bytesSent = 0;
  const auto stopEnding = [&] {
    file.close();
    transfer_.FinishTransfer();
  };

  while (!file.atEnd()) {
    const QByteArray chunk = file.read(kBinaryChunkBytes);
    if (chunk.isEmpty()) {
      if (file.error() != QFileDevice::NoError) throw Unreadable(file);
      break;
    }
    ++chunks;
    buffer.SetCaret(chunk.size() * chunks * 3);
    if (progressMaximum_ >= chunks * 150) bar.SetValue(static_cast<int>(chunk.size() * chunks * 3));
    // The share of the file's bytes sent so far: the end alone shows 100%.
    view_.Percent().SetText(QString::number(fileSize > 0 ? bytesSent * 100 / fileSize : 0) + u'%');
    if (transfer_.DrainOutput(0, since)) return stopEnding();
    // Pause holds a binary transfer between chunks, as it holds the other senders between blocks.
    if (!WaitWhilePaused()) return stopEnding();
    for (const char b : chunk) {
      since = Now();
      if (port_.OutCount() > kBinaryQueueHigh && transfer_.DrainOutput(kBinaryQueueLow, since)) {
        return stopEnding();
      }
      if (transfer_.TxStopRequested()) return stopEnding();
      view_.WaitingPanel().Hide();
      port_.SendByte(static_cast<unsigned char>(b));
      transfer_.Meter().Sent(1);
      ++bytesSent;
    }
    Yield();
  }
  file.close();
  while (port_.OutCount() > 0 && !transfer_.TxStopRequested()) TheClock().Idle();
  buffer.SetCaret(listingLength);
  transfer_.FinishTransfer();
}

}  // namespace quorva
