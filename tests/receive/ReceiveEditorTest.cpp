/*
 * Runs the receive editor's commands against an in-memory window, scripted dialogs and real files
 * in temporary folders. A test puts text and a file name into rig.editor, queues file choices and
 * answers in rig.dialogs, then calls a command such as Save or Enqueue. The outcome is read back
 * from the files on disk, the dialogs recorded in the order shown, the machine's record and its
 * program buffer. The rig selects machine 1, and the tests of the case without a machine select 0.
 * Choices and answers must be queued before the command, because it asks for them while it runs.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "receive/ReceiveRig.h"
#include "support/FileFaults.h"

namespace quorva {
namespace {

using testing_support::ReceiveRig;

class ReceiveEditorTest : public testing::Test {
 protected:
  ReceiveRig rig{"9600 8N1"};
  // Kept apart from rig.folder, which is the editor's own folder and receives savefile.tmp. Files
  // the operator chooses land here, so a save here leaves the editor's folder and can raise the
  // folder question.
  QTemporaryDir files;

  QString PathOf(const QString& name) const { return QDir(files.path()).filePath(name); }
  // A file that cannot be opened reads as "<missing>", so a comparison tells a file that was not
  // written from one written empty.
  QByteArray Read(const QString& path) const {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
  }
  // Counts over the dialogs recorded since the rig was made, so a later check in the same test
  // compares with the running total: 1 after a second save means that save asked nothing.
  int Questions() const {
    int n = 0;
    for (const auto& s : rig.dialogs.shown) n += s.title == "New folder location";
    return n;
  }
};

// The old text, the visible note and later the scan mode are set beforehand, so the checks show
// that OnShowing resets or follows them and do not merely see a freshly made window.
TEST_F(ReceiveEditorTest, OpeningTheWindowStartsEmptyInTheRightForm) {
  rig.machines.Machine(1)[Field::MCNAME] = "LATHE1";
  rig.editor.text.text = "old";
  rig.editor.overflowNote.visible = true;
  rig.commands.OnShowing();
  EXPECT_TRUE(rig.editor.text.text.isEmpty());
  EXPECT_EQ(rig.editor.machineName.text, "LATHE1");
  EXPECT_FALSE(rig.editor.autoScan.visible);
  EXPECT_TRUE(rig.editor.addressEnabled);
  EXPECT_FALSE(rig.editor.overflowNote.visible);
  EXPECT_EQ(rig.commands.EditorFolder(), rig.folder.path());

  // Number 0 selects no machine. The scan mode is asked through a callback at each showing, so
  // changing the flag is enough to switch the form.
  rig.commands.SetMachine(0);
  rig.scanMode = true;
  rig.commands.OnShowing();
  EXPECT_EQ(rig.editor.machineName.text, "No Current MC");
  EXPECT_TRUE(rig.editor.autoScan.visible);
  EXPECT_FALSE(rig.editor.addressEnabled);
}

TEST_F(ReceiveEditorTest, SaveAddsCncOnlyToANameWithoutADotAnywhere) {
  // The two kinds of line break, CR LF and LF CR, would show up a save that tidied line ends.
  rig.editor.text.text = "N10\r\nN20\n\rN30";
  const struct {
    QString chosen;
    QString written;
  } cases[] = {
      {PathOf("PART1"), PathOf("PART1.cnc")},
      {PathOf("PART2.NC"), PathOf("PART2.NC")},
  };
  for (const auto& c : cases) {
    rig.dialogs.files = {c.chosen};
    rig.commands.Save();
    EXPECT_EQ(Read(c.written), QByteArray("N10\r\nN20\n\rN30")) << "byte for byte";
    EXPECT_EQ(rig.editor.fileName.text, c.chosen) << "as chosen, without the added extension";
  }
  // The search for a dot covers the whole path: in v1.2/PART3 the dot of the folder already
  // counts, so the file is written as PART3 and not as PART3.cnc.
  QTemporaryDir dotted;
  const QString folder = dotted.path() + "/v1.2";
  ASSERT_TRUE(QDir().mkpath(folder));
  rig.dialogs.files = {folder + "/PART3"};
  rig.commands.Save();
  EXPECT_EQ(Read(folder + "/PART3"), QByteArray("N10\r\nN20\n\rN30")) << "a dot in the folder";
}

// The check for an empty text ignores spaces but not line ends. Three spaces stop Save before the
// dialog, while CR LF gets past the check, and saveFolders then holds its single entry.
TEST_F(ReceiveEditorTest, SaveOfOnlySpacesDoesNothingAndCancelChangesNothing) {
  rig.editor.text.text = "   ";
  rig.dialogs.files = {PathOf("X")};
  rig.commands.Save();
  EXPECT_TRUE(rig.dialogs.saveFolders.isEmpty()) << "no dialog";
  rig.editor.text.text = "\r\n";
  rig.dialogs.files = {QString()};
  rig.commands.Save();
  EXPECT_EQ(rig.dialogs.saveFolders.size(), 1) << "a text of line ends is saved";
}

TEST_F(ReceiveEditorTest, AFailingSaveSaysSoAndKeepsTheText) {
  rig.editor.text.text = "N10\r\n";
  rig.dialogs.files = {PathOf("no-such-folder/PART1")};
  // The answer serves the folder question if it comes up. That question precedes the write, so the
  // warning is looked for as the last dialog shown and not as the first.
  rig.dialogs.answers = {Answer::No};
  rig.commands.Save();
  ASSERT_FALSE(rig.dialogs.shown.empty());
  const auto& shown = rig.dialogs.shown.back();
  EXPECT_EQ(shown.icon, MessageIcon::Warning);
  EXPECT_TRUE(shown.text.contains("PART1.cnc")) << shown.text.toStdString();
  EXPECT_EQ(rig.editor.text.text, "N10\r\n");
  EXPECT_TRUE(rig.editor.fileName.text.isEmpty());
}

// A receive goes on while the save dialog and the folder question are open: the file gets the
// whole program as the window shows it when they have closed.
TEST_F(ReceiveEditorTest, SaveWritesTheTextAsItStandsOnceTheDialogsHaveClosed) {
  rig.editor.text.text = "N10\r\n";
  rig.dialogs.files = {PathOf("PART1")};
  rig.dialogs.answers = {Answer::No};
  // Runs once for each dialog that opens. N10 grows by one N20 during the file dialog and another
  // during the folder question, so a copy of the text taken before either closed would lack a line
  // in the file.
  rig.dialogs.whileShown = [this] { rig.editor.text.text += "N20\r\n"; };
  rig.commands.Save();
  EXPECT_EQ(Read(PathOf("PART1.cnc")), "N10\r\nN20\r\nN20\r\n") << "the dialog, then the question";
}

#ifndef Q_OS_WIN

// The disk fills up: the operator is told, the old file and the transfer file stay as they were,
// and the program stays in the window.
TEST_F(ReceiveEditorTest, SaveAndEnqueueOnAFullDiskSaySoAndKeepTheOldFiles) {
  const QByteArray program(20'000, 'N');
  const QString part = PathOf("PART1.nc");
  const QString transfer = QDir(rig.folder.path()).filePath("savefile.tmp");
  // Both targets exist with five bytes before the limit applies. A save that emptied its target on
  // opening it would lose them even though the write then failed.
  for (const QString& path : {part, transfer}) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("old\r\n");
  }
  // With the chosen file already in the machine's folder no folder question comes up, so the two
  // failure messages are the only dialogs to count.
  rig.machines.Machine(1)[Field::MCFOLDER] = files.path();
  rig.editor.shown = true;
  rig.editor.text.text = QString::fromLatin1(program);
  rig.programs.Program(1).SetText("buffer");
  {
    // The 20,000 byte program cannot fit in 1000 bytes, so both writes fail. The inner block ends
    // the limit's lifetime before the checks run.
    testing_support::FileSizeLimit limit(1000);
    rig.dialogs.files = {part};
    rig.commands.Save();
    rig.commands.Enqueue();
  }
  ASSERT_EQ(rig.dialogs.shown.size(), 2u);
  EXPECT_EQ(rig.dialogs.shown[0].title, "Save Failed");
  EXPECT_EQ(rig.dialogs.shown[1].title, "Enqueue Failed");
  EXPECT_EQ(Read(part), "old\r\n");
  EXPECT_EQ(Read(transfer), "old\r\n");
  EXPECT_TRUE(rig.editor.fileName.text.isEmpty());
  EXPECT_EQ(rig.editor.text.text.size(), program.size()) << "the program stays in the window";
  EXPECT_TRUE(rig.editor.shown);
  EXPECT_EQ(rig.programs.Program(1).Text(), "buffer");
}

#endif

// Data was discarded during the receive: Save and Enqueue say the program is incomplete before
// they write, and No leaves everything as it is.
TEST_F(ReceiveEditorTest, AnIncompleteProgramIsSavedOrEnqueuedOnlyWhenTheOperatorSaysSo) {
  bool discarded = true;
  // A separate editor is built so that a local flag answers whether data was discarded, where the
  // rig would ask its receiver. The last two callbacks read the flag and reset it.
  ReceiveEditor commands{rig.editor,
                         rig.machines,
                         rig.control,
                         rig.programs,
                         rig.dialogs,
                         rig.folder.path(),
                         {{}, {}, {}, [&] { return discarded; }, [&] { discarded = false; }}};
  // The rig's own call selected the machine for rig.commands only, so this editor needs its own.
  commands.SetMachine(1);
  rig.machines.Machine(1)[Field::MCFOLDER] = files.path();
  rig.editor.shown = true;
  rig.editor.text.text = "N10\r\n";
  rig.dialogs.files = {PathOf("A.nc"), PathOf("B.nc")};
  // One answer each for Save, Save and Enqueue. The first Save uses up the choice A.nc before No
  // stops it, so the second writes B.nc. Saving does not reset the flag, which is why Enqueue
  // warns again.
  rig.dialogs.answers = {Answer::No, Answer::Yes, Answer::No};
  commands.Save();
  EXPECT_FALSE(QFile::exists(PathOf("A.nc")));
  commands.Save();
  EXPECT_EQ(Read(PathOf("B.nc")), "N10\r\n");
  commands.Enqueue();
  EXPECT_TRUE(rig.editor.shown) << "No keeps the window";
  EXPECT_TRUE(rig.programs.Program(1).Text().isEmpty());
  ASSERT_EQ(rig.dialogs.shown.size(), 3u);
  for (const auto& shown : rig.dialogs.shown) {
    EXPECT_EQ(shown.title, "Incomplete Program");
    EXPECT_EQ(shown.buttons, MessageButtons::YesNo);
  }

  commands.Clear();
  EXPECT_FALSE(discarded) << "an emptied window starts a new program";
  rig.editor.text.text = "N20\r\n";
  commands.Enqueue();
  EXPECT_EQ(rig.dialogs.shown.size(), 3u) << "nothing more to warn about";
  EXPECT_EQ(rig.programs.Program(1).Text(), "N20\r\n");
}

TEST_F(ReceiveEditorTest, TheFolderStepAsksWhenTheFolderIsNotTheMachinesDefault) {
  rig.editor.text.text = "N10\r\n";
  ASSERT_EQ(rig.machines.Machine(1)[Field::MCFOLDER], "Unused");
  rig.dialogs.files = {PathOf("A.nc")};
  // Yes stores the folder of the chosen file in MCFOLDER and has the settings saved once, which is
  // what makes the next save to the same folder silent.
  rig.dialogs.answers = {Answer::Yes};
  rig.commands.Save();
  EXPECT_EQ(Questions(), 1) << "\"Unused\" always differs";
  EXPECT_EQ(rig.machines.Machine(1)[Field::MCFOLDER], files.path());
  EXPECT_EQ(rig.settingsSaves, 1);
  EXPECT_EQ(rig.dialogs.saveFolders.first(), "Unused") << "the dialog starts in MCFOLDER";

  rig.dialogs.files = {PathOf("B.nc")};
  rig.commands.Save();
  EXPECT_EQ(Questions(), 1) << "the default folder asks nothing";
  EXPECT_EQ(rig.commands.EditorFolder(), files.path());

  // Without a machine there is no MCFOLDER to start from or to update, so the dialog opens in the
  // folder the editor remembered from the earlier saves.
  rig.commands.SetMachine(0);
  rig.dialogs.files = {PathOf("C.nc")};
  rig.commands.Save();
  EXPECT_EQ(Questions(), 1) << "no machine, no question";
  EXPECT_EQ(rig.dialogs.saveFolders.last(), files.path()) << "the editor's own folder";
}

TEST_F(ReceiveEditorTest, AFolderWithALineBreakIsNotOfferedAsTheDefault) {
  // The part after the line break has the form of a setting of its own. Yes is queued, yet
  // MCFOLDER must stay "Unused", because the question is left out for such a folder.
  const QString folder = PathOf(QStringLiteral("NC\nMCPORT=6"));
  if (!QDir().mkpath(folder)) GTEST_SKIP() << "no line break in a folder's name here";
  rig.editor.text.text = "N10\r\n";
  rig.dialogs.files = {folder + "/A.nc"};
  rig.dialogs.answers = {Answer::Yes};
  rig.commands.Save();
  EXPECT_EQ(Questions(), 0);
  EXPECT_EQ(rig.machines.Machine(1)[Field::MCFOLDER], "Unused");
  EXPECT_EQ(rig.settingsSaves, 0);
  EXPECT_EQ(Read(folder + "/A.nc"), QByteArray("N10\r\n")) << "the program is saved all the same";
}

TEST_F(ReceiveEditorTest, OpenLoadsAFileOrSaysItCouldNotBeOpened) {
  const QString path = PathOf("P.nc");
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  // The ten bytes end in E9, which is no complete UTF-8 sequence. Read as Latin-1 it becomes one
  // character, so ten bytes give ten characters.
  file.write(QByteArray("N10\r\nN20\n\xE9", 10));
  file.close();
  rig.machines.Machine(1)[Field::MCFOLDER] = files.path();
  rig.dialogs.files = {path};
  rig.commands.Open();
  EXPECT_EQ(rig.editor.text.text, QString::fromLatin1(QByteArray("N10\r\nN20\n\xE9", 10)));
  EXPECT_EQ(rig.editor.fileName.text, path);

  // A failed open does not bring back the previous program: the text area ends up empty, and the
  // busy state has to be lifted on this path too.
  rig.dialogs.files = {PathOf("missing.nc")};
  rig.commands.Open();
  EXPECT_TRUE(rig.editor.text.text.isEmpty());
  ASSERT_FALSE(rig.dialogs.shown.empty());
  EXPECT_EQ(rig.dialogs.shown.back().title, "Open Failed");
  EXPECT_EQ(rig.dialogs.shown.back().icon, MessageIcon::Information);
  EXPECT_FALSE(rig.editor.busy);

  rig.editor.fileName.text = "x";
  rig.dialogs.files = {QString()};
  rig.commands.Open();
  EXPECT_TRUE(rig.editor.fileName.text.isEmpty()) << "cancel with an empty text area";
}

TEST_F(ReceiveEditorTest, EnqueueMovesTheTextIntoTheMachinesBuffer) {
  rig.editor.shown = true;
  rig.editor.text.text = "N10\r\nN20\r\n";
  // The buffer starts with a text, a read-only mark and a chosen queue entry, to show what Enqueue
  // replaces (text, path, chosen index) and what it leaves (the mark and the queue's names).
  rig.programs.Program(1).SetText("old");
  rig.programs.Program(1).SetReadOnly(true);
  rig.programs.Program(1).AddToQueue("/nc/q.nc", "q.nc");
  rig.programs.Program(1).TakeChosenQueueIndex(0);
  rig.commands.Enqueue();
  EXPECT_EQ(rig.programs.Program(1).Text(), "N10\r\nN20\r\n");
  EXPECT_TRUE(rig.programs.Program(1).IsReadOnly()) << "left as it was";
  EXPECT_EQ(rig.programs.Program(1).QueueNames(), QStringList("q.nc"));
  EXPECT_EQ(rig.programs.Program(1).QueueIndex(), -1) << "q.nc is no longer what the buffer holds";
  EXPECT_EQ(rig.programs.Program(1).FilePath(), "Unknown File/Data");
  EXPECT_FALSE(rig.editor.shown);
  EXPECT_EQ(Read(QDir(rig.folder.path()).filePath("savefile.tmp")), QByteArray("N10\r\nN20\r\n"));

  // The first Enqueue left the window without text, so this one moves an empty program. It shows
  // that the path comes from the file name box and that an empty text still replaces the buffer.
  rig.editor.shown = true;
  rig.editor.fileName.text = "/nc/PART1.nc";
  rig.commands.Enqueue();
  EXPECT_EQ(rig.programs.Program(1).FilePath(), "/nc/PART1.nc");
  EXPECT_TRUE(rig.programs.Program(1).Text().isEmpty());
}

TEST_F(ReceiveEditorTest, EnqueueWithoutAMachineSaysSoAndKeepsTheWindow) {
  rig.commands.SetMachine(0);
  rig.editor.shown = true;
  rig.editor.text.text = "N10\r\n";
  rig.commands.Enqueue();
  ASSERT_EQ(rig.dialogs.shown.size(), 1u);
  EXPECT_EQ(rig.dialogs.shown[0].title, "No Current MC");
  EXPECT_TRUE(rig.editor.shown);
  // The machine is checked before the transfer file is written, so a refused Enqueue leaves no
  // savefile.tmp behind.
  EXPECT_FALSE(QFile::exists(QDir(rig.folder.path()).filePath("savefile.tmp")));
}

TEST_F(ReceiveEditorTest, ClearReleasesAHeldControl) {
  // Releasing first and then holding leaves the control held whatever state the pacer began in.
  rig.control.Pacer().SetSenderReleased(true);
  rig.control.Pacer().SetSenderReleased(false);
  rig.bench.RunFor(10);
  // Drops what the control received up to here, so the single byte expected below, the Xon, can
  // only come from Clear.
  rig.Cnc().ClearReceived();
  rig.editor.text.text = "N10";
  rig.editor.fileName.text = "x";
  rig.commands.Clear();
  rig.bench.RunFor(10);
  EXPECT_TRUE(rig.editor.text.text.isEmpty());
  EXPECT_TRUE(rig.editor.fileName.text.isEmpty());
  EXPECT_EQ(rig.Cnc().ReceivedBytes(), QByteArray("\x11"));
  EXPECT_TRUE(rig.Port().RtsLine());
}

}  // namespace
}  // namespace quorva
