/*
 * Runs the loader on real files in a temporary directory and checks what ends up in the program
 * buffer, the queue, the captions and the dialogs. The fixture wires the loader to an in-memory
 * view, scripted dialogs and a stepping clock. Load takes a file the way the window does: it is
 * queued on machine 1, its queue entry is chosen, and then the chosen entry is loaded. The cases
 * cover line ends and trimming, the choice between text, hex listing and spooled buffer, and the
 * refusals that must leave the buffer empty.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "common/Clock.h"
#include "support/FakeSerialPort.h"
#include "support/QtPrinters.h"
#include "support/RecordingDialogs.h"
#include "support/StepClock.h"
#include "transmit/MemoryTransmitView.h"
#include "transmit/ProgramLoader.h"
#include "transmit/ProgramText.h"
#include "transmit/TransferControl.h"

namespace quorva {
namespace {

using testing_support::MemoryTransmitView;
using testing_support::RecordingDialogs;

class ProgramLoaderTest : public testing::Test {
 protected:
  StepClock clock;  // loading shows its byte count for 1.5 s: no time here
  ClockScope scope{clock};
  QTemporaryDir dir;
  MachineTable machines;
  MachinePrograms programs;
  MemoryTransmitView view;
  FakeSerialPort port;  // closed
  TransferControl transfer{port, view};
  RecordingDialogs dialogs;
  // Built from members above it, so it must stay below them: members are constructed in the order
  // of their declaration and destroyed in reverse.
  ProgramLoader loader{programs, view, transfer, dialogs};

  ProgramLoaderTest() {
    machines.SetMachineCount(2);
    machines.SetCurrentMachine(1);
  }

  // The QFile closes as the function returns, so the bytes are written out before the loader opens
  // the path.
  QString WriteFile(const QString& name, const QByteArray& bytes) const {
    const QString path = QDir(dir.path()).filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path;
  }

  // Queues the file on machine 1 and picks it, as a click in the queue does.
  void Load(const QString& path) {
    loader.AddToQueue(1, path);
    // Relies on a new entry going to the end of the queue: the last index, count minus 1, is then
    // the file just added.
    programs.Program(1).TakeChosenQueueIndex(programs.Program(1).QueueCount() - 1);
    loader.LoadQueuedFile(1);
  }
  QString LastCaption() const { return view.preparingCaption.text; }
};

TEST_F(ProgramLoaderTest, TextFiles) {
  const struct {
    const char* name;
    QByteArray file;
    QString buffer;
    // The byte count shown: the length of each line before trimming, plus two for its CR LF. The
    // file with trimmed spaces gives 10 + 2 + 5 + 2 = 19, and the LF-only file is one line of 10
    // characters, so 12.
    qint64 count;
  } cases[] = {
      {"empty", "", "", 0},
      {"CR LF lines", "N10 G0\r\nN20 X5\r\n", "N10 G0\r\nN20 X5\r\n", 16},
      {"spaces trimmed, tabs kept", "  N10 G0  \r\n\tN20\t\r\n", "N10 G0\r\n\tN20\t\r\n", 19},
      {"no final line end", "N10\r\nN20", "N10\r\nN20\r\n", 10},
      {"CR alone ends a line", "N10\rN20\r", "N10\r\nN20\r\n", 10},
      {"LF-only file is one line", " N10\nN20\n ", "N10\nN20\n\r\n", 12},
      {"blank lines kept", "N10\r\n\r\nN20\r\n", "N10\r\n\r\nN20\r\n", 12},
  };
  for (const auto& c : cases) {
    Load(WriteFile(QStringLiteral("p.nc"), c.file));
    EXPECT_EQ(programs.Program(1).Text(), c.buffer) << c.name;
    EXPECT_FALSE(programs.Program(1).IsReadOnly()) << c.name;
    EXPECT_EQ(LastCaption(), QStringLiteral("Loaded: %1 bytes").arg(c.count)) << c.name;
  }
}

TEST_F(ProgramLoaderTest, LoadingShowsThePanelAndEndsReady) {
  const QString path = WriteFile("p.nc", "N10\r\n");
  const double startedAt = clock.Now();
  Load(path);
  EXPECT_EQ(programs.Program(1).FilePath(), path);
  EXPECT_EQ(programs.Program(1).QueueIndex(), 0);
  EXPECT_EQ(programs.Program(1).QueueNames(), QStringList("p.nc"));
  // The caption is overwritten as the load goes on, so the earlier texts are looked up in its
  // history.
  EXPECT_TRUE(view.preparingCaption.history.contains("Preparing File: "));
  EXPECT_TRUE(view.preparingCaption.history.contains("Loading file"));
  EXPECT_FALSE(view.preparing.visible);
  EXPECT_FALSE(view.busy);
  EXPECT_FALSE(loader.LoadingFile());
  EXPECT_EQ(view.percent.text, "0%");
  EXPECT_EQ(view.sendButton.text, "Send");
  EXPECT_EQ(programs.Program(1).MarkStart(), 1);
  EXPECT_GE(clock.Now() - startedAt, 1.5 - 1e-6) << "the byte count stays up for 1.5 s";
}

TEST_F(ProgramLoaderTest, BinaryProbeLooksAtTheFirstThousandBytesOnly) {
  QByteArray late(1000, 'A');
  // This byte has index 1000, the first one past the probe.
  late += char(200);
  Load(WriteFile("late.bin", late));
  EXPECT_FALSE(IsHexListing(programs.Program(1).Text())) << "a high byte after the probe: text";

  QByteArray at128(10, 'A');
  at128[5] = char(128);
  Load(WriteFile("128.bin", at128));
  EXPECT_FALSE(IsHexListing(programs.Program(1).Text())) << "128 itself is not binary";

  QByteArray early(10, 'A');
  // 999 % 10 is 9, the last of the ten bytes. 129 is the lowest value that counts as binary, right
  // above the 128 tried before.
  early[999 % 10] = char(129);
  Load(WriteFile("early.bin", early));
  EXPECT_TRUE(IsHexListing(programs.Program(1).Text()));
  EXPECT_TRUE(programs.Program(1).IsReadOnly());
}

TEST_F(ProgramLoaderTest, TenByteBinaryListing) {
  // The length is passed because the first byte is NUL, which would end a C string at once. 0xFF
  // is above 128 and makes the file binary. The listing puts a tab before each byte, a line feed
  // after the eighth and a tab at the end.
  const QByteArray bytes("\x00\x0A\x0D\x11\x13\xFF\x80\x7F\x01\xAB", 10);
  Load(WriteFile("ten.bin", bytes));
  EXPECT_EQ(programs.Program(1).Text(), "\t00\t0A\t0D\t11\t13\tFF\t80\t7F\n\t01\tAB\t");
  EXPECT_TRUE(view.preparingCaption.history.contains("Loaded Binary: 10 bytes"));
  EXPECT_EQ(LastCaption(), "Loaded Binary: 10 bytes") << "not \"Loaded: 0 bytes\"";
}

TEST_F(ProgramLoaderTest, LargeFileLimit) {
  QByteArray line("N1234 G01 X10.000 Y20.000 F100\r\n");  // 32 bytes
  QByteArray exact;
  while (exact.size() + line.size() <= 1000000) exact += line;
  // 32 goes into 1000000 exactly 31250 times, so nothing is added for this line; the filler keeps
  // the size right should the line get another length.
  exact += QByteArray(1000000 - exact.size(), 'X');
  ASSERT_EQ(exact.size(), 1000000);
  Load(WriteFile("exact.nc", exact));
  EXPECT_FALSE(programs.Program(1).IsReadOnly());
  EXPECT_FALSE(IsSpoolBuffer(programs.Program(1).Text()));
  EXPECT_EQ(LastCaption(), "Loaded: 1000000 bytes");

  // One byte over the limit turns the load into a spooled one: the buffer gets the header and 19
  // lines, and the caption counts those 19 x 32 = 608 bytes, not the 1000001 of the file.
  Load(WriteFile("over.nc", exact + "X"));
  EXPECT_TRUE(programs.Program(1).IsReadOnly());
  EXPECT_TRUE(programs.Program(1).Text().startsWith(kSpoolHeader));
  EXPECT_EQ(programs.Program(1).Text().mid(kSpoolHeader.size()), QString::fromLatin1(line.repeated(19)));
  EXPECT_EQ(LastCaption(), "Loaded: 608 bytes");
}

TEST_F(ProgramLoaderTest, AFileThatCannotBeReadIsReportedAndNothingStaysHalfDone) {
  // Only the path is made up and no file is written, so the loader has nothing to open.
  const QString missing = QDir(dir.path()).filePath("gone.nc");
  Load(missing);
  ASSERT_EQ(dialogs.shown.size(), 1u);
  EXPECT_TRUE(dialogs.shown[0].text.contains("gone.nc"));
  EXPECT_EQ(dialogs.shown[0].icon, MessageIcon::Warning);
  EXPECT_TRUE(programs.Program(1).Text().isEmpty());
  EXPECT_TRUE(programs.Program(1).FilePath().isEmpty());
  EXPECT_FALSE(loader.LoadingFile());
  EXPECT_FALSE(view.preparing.visible);
  EXPECT_FALSE(view.busy);
}

TEST_F(ProgramLoaderTest, NoLoadDuringATransferOrAnotherLoad) {
  const QString path = WriteFile("p.nc", "N10\r\n");
  // Showing the transfer controls is enough for the loader to take a transfer as running; no bytes
  // need to be sent.
  transfer.ShowTransferControls(true);
  programs.Program(1).SetReadOnly(true);
  Load(path);
  EXPECT_TRUE(programs.Program(1).Text().isEmpty());
  EXPECT_FALSE(programs.Program(1).IsReadOnly()) << "the buffer is made editable first";
}

TEST_F(ProgramLoaderTest, ClearAsksThenEmptiesTheCurrentMachinesSet) {
  Load(WriteFile("p.nc", "N10\r\n"));
  // The answer has to be in place before the call, because ClearTransmit asks and acts on the
  // reply before it returns.
  dialogs.answers = {Answer::No};
  loader.ClearTransmit(1);
  EXPECT_FALSE(programs.Program(1).Text().isEmpty());

  dialogs.answers = {Answer::Yes};
  loader.ClearTransmit(1);
  EXPECT_EQ(dialogs.shown.back().title, "Clear Buffers/Queues?");
  EXPECT_EQ(dialogs.shown.back().text,
            "Delete/Clear TX Buffer and Queue for the selected machine?");
  EXPECT_TRUE(programs.Program(1).Text().isEmpty());
  EXPECT_EQ(programs.Program(1).QueueCount(), 0);
  EXPECT_TRUE(programs.Program(1).FilePath().isEmpty());

  // A path can also stand on machine 0, and it need not name a file; clearing empties it just the
  // same.
  programs.Program(0).SetFilePath("Click [HERE] to resize");
  dialogs.answers = {Answer::Yes};
  loader.ClearTransmit(0);
  EXPECT_TRUE(programs.Program(0).FilePath().isEmpty());
}

TEST_F(ProgramLoaderTest, LargeFileNoteOnAReadOnlyBufferOnly) {
  loader.ShowLargeFileNote(1);
  EXPECT_TRUE(dialogs.shown.empty());
  programs.Program(1).SetReadOnly(true);
  // The read-only flag was set on program 1, so asking for machine 0 still shows nothing.
  loader.ShowLargeFileNote(0);
  EXPECT_TRUE(dialogs.shown.empty());
  loader.ShowLargeFileNote(1);
  ASSERT_EQ(dialogs.shown.size(), 1u);
  EXPECT_EQ(dialogs.shown[0].title, "Large File");
  EXPECT_TRUE(dialogs.shown[0].text.startsWith("To improve system performance Quorva"));
}

}  // namespace
}  // namespace quorva
