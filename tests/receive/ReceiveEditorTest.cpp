#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "receive/ReceiveRig.h"

namespace quorva {
namespace {

using testing_support::ReceiveRig;

class ReceiveEditorTest : public testing::Test {
 protected:
  ReceiveRig rig{"9600 8N1"};
  QTemporaryDir files;

  QString PathOf(const QString& name) const { return QDir(files.path()).filePath(name); }
  QByteArray Read(const QString& path) const {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
  }
  int Questions() const {
    int n = 0;
    for (const auto& s : rig.dialogs.shown) n += s.title == "New folder location";
    return n;
  }
};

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

  rig.machines.SetCurrentMachine(0);
  rig.receiver.SetScanMode(true);
  rig.commands.OnShowing();
  EXPECT_EQ(rig.editor.machineName.text, "No Current MC");
  EXPECT_TRUE(rig.editor.autoScan.visible);
  EXPECT_FALSE(rig.editor.addressEnabled);
}

TEST_F(ReceiveEditorTest, SaveAddsCncOnlyToANameWithoutADotAnywhere) {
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
  QTemporaryDir dotted;
  const QString folder = dotted.path() + "/v1.2";
  ASSERT_TRUE(QDir().mkpath(folder));
  rig.dialogs.files = {folder + "/PART3"};
  rig.commands.Save();
  EXPECT_EQ(Read(folder + "/PART3"), QByteArray("N10\r\nN20\n\rN30")) << "a dot in the folder";
}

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
  rig.dialogs.answers = {Answer::No};
  rig.commands.Save();
  ASSERT_FALSE(rig.dialogs.shown.empty());
  const auto& shown = rig.dialogs.shown.back();
  EXPECT_EQ(shown.icon, MessageIcon::Warning);
  EXPECT_TRUE(shown.text.contains("PART1.cnc")) << shown.text.toStdString();
  EXPECT_EQ(rig.editor.text.text, "N10\r\n");
  EXPECT_TRUE(rig.editor.fileName.text.isEmpty());
}

TEST_F(ReceiveEditorTest, TheFolderStepAsksWhenTheFolderIsNotTheMachinesDefault) {
  rig.editor.text.text = "N10\r\n";
  ASSERT_EQ(rig.machines.Machine(1)[Field::MCFOLDER], "Unused");
  rig.dialogs.files = {PathOf("A.nc")};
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

  rig.machines.SetCurrentMachine(0);
  rig.dialogs.files = {PathOf("C.nc")};
  rig.commands.Save();
  EXPECT_EQ(Questions(), 1) << "no machine, no question";
  EXPECT_EQ(rig.dialogs.saveFolders.last(), files.path()) << "the editor's own folder";
}

TEST_F(ReceiveEditorTest, OpenLoadsAFileOrSaysItCouldNotBeOpened) {
  const QString path = PathOf("P.nc");
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(QByteArray("N10\r\nN20\n\xE9", 10));
  file.close();
  rig.machines.Machine(1)[Field::MCFOLDER] = files.path();
  rig.dialogs.files = {path};
  rig.commands.Open();
  EXPECT_EQ(rig.editor.text.text, QString::fromLatin1(QByteArray("N10\r\nN20\n\xE9", 10)));
  EXPECT_EQ(rig.editor.fileName.text, path);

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
  rig.view.buffers[1].text = "old";
  rig.view.buffers[1].readOnly = true;
  rig.view.queues[1].items = {"q.nc"};
  rig.commands.Enqueue();
  EXPECT_EQ(rig.view.buffers[1].text, "N10\r\nN20\r\n");
  EXPECT_TRUE(rig.view.buffers[1].readOnly) << "left as it was";
  EXPECT_EQ(rig.view.queues[1].items, QStringList("q.nc"));
  EXPECT_EQ(rig.view.fileNames[1].text, "Unknown File/Data");
  EXPECT_FALSE(rig.editor.shown);
  EXPECT_EQ(Read(QDir(rig.folder.path()).filePath("savefile.tmp")), QByteArray("N10\r\nN20\r\n"));

  rig.editor.shown = true;
  rig.editor.fileName.text = "/nc/PART1.nc";
  rig.commands.Enqueue();
  EXPECT_EQ(rig.view.fileNames[1].text, "/nc/PART1.nc");
  EXPECT_TRUE(rig.view.buffers[1].text.isEmpty());
}

TEST_F(ReceiveEditorTest, EnqueueWithoutAMachineSaysSoAndKeepsTheWindow) {
  rig.machines.SetCurrentMachine(0);
  rig.editor.shown = true;
  rig.editor.text.text = "N10\r\n";
  rig.commands.Enqueue();
  ASSERT_EQ(rig.dialogs.shown.size(), 1u);
  EXPECT_EQ(rig.dialogs.shown[0].title, "No Current MC");
  EXPECT_TRUE(rig.editor.shown);
  EXPECT_FALSE(QFile::exists(QDir(rig.folder.path()).filePath("savefile.tmp")));
}

TEST_F(ReceiveEditorTest, ClearReleasesAHeldControl) {
  rig.control.SetSenderReleased(true);
  rig.control.SetSenderReleased(false);
  rig.bench.RunFor(10);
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
