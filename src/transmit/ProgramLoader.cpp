/*
 * Fills a machine's transmit buffer from a queued file and shows progress meanwhile.
 * LoadQueuedFile looks at the start of the file and then hands over to the text loader or the hex
 * loader. Both reopen the file by its path, report a failure themselves and signal it with a
 * negative count. They yield as they work, so events can arrive in the middle of a load;
 * loadingFile_ keeps a second load from starting then. Success and failure both pass through
 * EndLoad, which takes the progress panel down and clears that flag.
 */
#include "transmit/ProgramLoader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>

#include "common/Clock.h"
#include "common/Paths.h"
#include "transmit/ProgramText.h"

namespace quorva {

namespace {

constexpr int kLinesPerProgressStep = 11;
constexpr int kBytesPerBinaryStep = 101;
constexpr int kBarLength = 200;
constexpr qsizetype kGatherReserve = 10000;
constexpr qsizetype kGatherHandOver = 1000000;

// Reads lines as the loader sees them: a line ends at CR or CR LF; a lone LF stays inside it.
class LineReader {
 public:
  explicit LineReader(QFile& file) : file_(file) {}

  // Gives one line without its line end. False means nothing was left to read, which covers a read
  // error too, so the caller checks Failed() after the last call. Text without a closing CR still
  // comes out as a line, and a file that ends in CR gives no extra empty line.
  bool Next(QString& line) {
    line.clear();
    bool any = false;
    char c = 0;
    while (Get(c)) {
      any = true;
      if (c == '\r') {
        // Looks one byte past the CR: an LF belongs to it and is dropped, any other byte goes back
        // to start the next line.
        if (Get(c) && c != '\n') Unget();
        return true;
      }
      line += QChar::fromLatin1(c);
    }
    return any;
  }
  bool Failed() const { return failed_; }
  QString Error() const { return file_.errorString(); }

 private:
  bool Get(char& c) {
    if (pos_ == buffer_.size()) {
      buffer_ = file_.read(1 << 16);
      pos_ = 0;
      if (buffer_.isEmpty()) {
        failed_ = file_.error() != QFileDevice::NoError;
        return false;
      }
    }
    c = buffer_[pos_++];
    return true;
  }
  // Valid once after a successful Get: even when that Get refilled the buffer, pos_ is then at
  // least 1.
  void Unget() { --pos_; }

  QFile& file_;
  QByteArray buffer_;
  qsizetype pos_ = 0;
  bool failed_ = false;
};

}  // namespace

ProgramLoader::ProgramLoader(MachinePrograms& programs, TransmitView& view,
                             TransferControl& transfer, Dialogs& dialogs)
    : programs_(programs), view_(view), transfer_(transfer), dialogs_(dialogs) {}

void ProgramLoader::AddToQueue(int machine, const QString& path) {
  programs_.Program(machine).AddToQueue(path, FileNameOf(path));
}

void ProgramLoader::LoadQueuedFile(int machine) {
  if (loadingFile_) return;
  MachineProgram& buffer = programs_.Program(machine);
  buffer.SetReadOnly(false);
  if (transfer_.IsTransferRunning()) return;

  // Set before the first yield and cleared by EndLoad, so each return from here on has to go
  // through EndLoad or ReportUnreadable.
  loadingFile_ = true;
  view_.SetBusyCursor(true);
  view_.PreparingCaption().SetText(QStringLiteral("Preparing File: "));
  view_.PreparingPanel().Show();

  buffer.SetText(QString());
  const int entry = buffer.QueueIndex();
  // An index outside the queue gives an empty path, which QFile cannot open, so the load then ends
  // in ReportUnreadable.
  const QString path = entry >= 0 && entry < buffer.QueueCount() ? buffer.QueuePath(entry) : QString();
  buffer.SetFilePath(path);

  QFile probe(path);
  if (!probe.open(QIODevice::ReadOnly)) {
    ReportUnreadable(machine, path, probe.errorString());
    return;
  }
  const QByteArray head = probe.read(kBinaryProbeBytes);
  const bool readFailed = probe.error() != QFileDevice::NoError;
  const qint64 size = probe.size();
  probe.close();
  if (readFailed) {
    ReportUnreadable(machine, path, probe.errorString());
    return;
  }

  // One byte above 128 among the probed ones is enough for binary: 129 counts, 128 does not. The
  // cast is needed because a signed char would hold such bytes as negative numbers. An empty file
  // has no such byte and loads as text.
  const bool binary = std::any_of(head.begin(), head.end(),
                                  [](char c) { return static_cast<unsigned char>(c) > 128; });
  QString loaded;
  if (binary) {
    const qint64 bytes = LoadBinaryFile(machine, path);
    // ReportUnreadable has already ended the load, so nothing is left to put back here.
    if (bytes < 0) return;
    // The listing is of the file's bytes, and that is what the operator is told.
    loaded = QStringLiteral("Loaded Binary: %1 bytes").arg(bytes);
  } else {
    view_.PreparingCaption().SetText(QStringLiteral("Loading file"));
    Yield();
    const qint64 bytes = LoadTextFile(machine, path, size > kLargeFileBytes);
    if (bytes < 0) return;
    loaded = QStringLiteral("Loaded: %1 bytes").arg(bytes);
  }
  view_.PreparingCaption().SetText(loaded);
  WaitMs(1500, true);
  EndLoad();
}

// Copies the file line by line, each trimmed of outer spaces and closed with CR LF whatever closed
// it in the file. The count takes the untrimmed line plus two: " G1 " before a lone CR adds 6,
// while "G1" and CR LF go into the buffer. A large file is cut after kLargeFileLines lines, and
// its count covers just those.
qint64 ProgramLoader::LoadTextFile(int machine, const QString& path, bool large) {
  MachineProgram& buffer = programs_.Program(machine);
  if (large) {
    // The header has to come first, since IsSpoolBuffer looks for it at the start of the text; the
    // lines read below are appended after it.
    buffer.SetText(kSpoolHeader);
    buffer.SetReadOnly(true);
  }
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    ReportUnreadable(machine, path, file.errorString());
    return -1;
  }
  LineReader reader(file);
  qint64 count = 0;
  int lines = 0;
  QString gathered;
  // Room for the whole program (or the piece handed over at once) from the start: growing the
  // text a little at a time would copy it over and over.
  gathered.reserve(std::min<qint64>(file.size() + file.size() / 8, kGatherHandOver) +
                   kGatherReserve);
  QString line;
  while ((!large || lines < kLargeFileLines) && reader.Next(line)) {
    count += line.size() + 2;
    gathered += TrimSpaces(line);
    gathered += u"\r\n";
    ++lines;
    // The text box takes the program in a few large pieces: appending line by line would make
    // loading a long program crawl.
    if (gathered.size() >= kGatherHandOver) {
      buffer.AppendText(gathered);
      gathered.clear();
    }
    if (lines % kLinesPerProgressStep == 0) {
      MoveBar();
      view_.PreparingCaption().SetText(QStringLiteral("Loading: %1").arg(count));
      Yield();
    }
  }
  // Next ends the loop in the same way at the end of the file and on a read error. This check
  // tells them apart, and a partly loaded program is emptied out of the buffer.
  if (reader.Failed()) {
    buffer.SetText(QString());
    ReportUnreadable(machine, path, reader.Error());
    return -1;
  }
  buffer.AppendText(gathered);
  buffer.SetCaret(1);
  return count;
}

// Builds the text that IsHexListing recognises: the Tab set first and the Tab after the first
// byte's two digits land at positions 0 and 3. A file that begins with the bytes 41 8D (hex) gives
// Tab, 41, Tab, 8D, Tab. The count in done runs on across the pieces read, so the groups of eight
// do not restart with each piece.
qint64 ProgramLoader::LoadBinaryFile(int machine, const QString& path) {
  MachineProgram& buffer = programs_.Program(machine);
  buffer.SetReadOnly(true);
  buffer.SetText(QStringLiteral("\t"));
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    ReportUnreadable(machine, path, file.errorString());
    return -1;
  }
  qint64 done = 0;
  for (;;) {
    Yield();
    const QByteArray piece = file.read(kBinaryPieceBytes);
    // An empty read means the end of the file or an error; file.error() after the loop decides
    // which.
    if (piece.isEmpty()) break;
    QString listing;
    listing.reserve(piece.size() * 3 + piece.size() / 8 + 1);
    // Small steps keep the bar moving and yield often. The last step may be short: a full piece of
    // 500000 bytes takes 4950 steps of 101 bytes and one of 50.
    for (qsizetype at = 0; at < piece.size(); at += kBytesPerBinaryStep) {
      AppendHexListing(listing, piece.mid(at, kBytesPerBinaryStep), done);
      MoveBar();
      view_.PreparingCaption().SetText(QStringLiteral("Detected Binary Data: %1").arg(done));
      Yield();
    }
    buffer.AppendText(listing);
  }
  if (file.error() != QFileDevice::NoError) {
    buffer.SetText(QString());
    ReportUnreadable(machine, path, file.errorString());
    return -1;
  }
  view_.PreparingCaption().SetText(QStringLiteral("Loaded Binary: %1 bytes").arg(file.size()));
  WaitMs(2000, true);
  return file.size();
}

// Moves the bar one unit to the right and, once its left edge has passed the panel's width, brings
// it back in from the left. In a panel 300 wide, 300 is followed by -100, where the bar covers
// -100 to 100.
void ProgramLoader::MoveBar() {
  ++barLeft_;
  if (barLeft_ > view_.PreparingPanelWidth()) barLeft_ = -100;
  view_.SetPreparingBar(barLeft_, barLeft_ + kBarLength);
}

void ProgramLoader::EndLoad() {
  view_.SendButton().SetText(QStringLiteral("Send"));
  view_.SendButton().Show();
  view_.Percent().SetText(QStringLiteral("0%"));
  view_.ProgressBar().SetValue(0);
  barLeft_ = 0;
  view_.SetPreparingBar(0, view_.PreparingPanelWidth());
  view_.PreparingPanel().Hide();
  view_.SetBusyCursor(false);
  loadingFile_ = false;
}

void ProgramLoader::ReportUnreadable(int machine, const QString& path, const QString& reason) {
  // The buffer stays empty, and the path box names no file it does not hold.
  programs_.Program(machine).SetFilePath(QString());
  // The load ends before the message opens, so the busy cursor and the progress panel are not left
  // up while the operator reads it.
  EndLoad();
  dialogs_.ShowMessage(kProgramTitle,
                       QStringLiteral("The file \"%1\" could not be loaded: %2")
                           .arg(QDir::toNativeSeparators(path), reason),
                       MessageIcon::Warning, MessageButtons::Ok);
}

void ProgramLoader::ClearTransmit(int machine) {
  if (transfer_.IsTransferRunning()) return;
  const Answer answer = dialogs_.ShowMessage(
      QStringLiteral("Clear Buffers/Queues?"),
      QStringLiteral("Delete/Clear TX Buffer and Queue for the selected machine?"),
      MessageIcon::Question, MessageButtons::YesNo);
  if (answer != Answer::Yes) return;
  MachineProgram& program = programs_.Program(machine);
  program.SetText(QString());
  program.ClearQueue();
  program.SetFilePath(QString());
}

void ProgramLoader::ShowLargeFileNote(int machine) {
  if (machine == 0 || !programs_.Program(machine).IsReadOnly() || transfer_.IsTransferRunning()) {
    return;
  }
  dialogs_.ShowMessage(
      QStringLiteral("Large File"),
      QStringLiteral("To improve system performance Quorva has only loaded a few blocks of your "
                     "program.\r\n\r\nPrepare the CNC and SEND file as normal. Quorva will spool "
                     "the rest from disk under CNC flow control."),
      MessageIcon::Information, MessageButtons::Ok);
}

}  // namespace quorva
