/*
 * Follows the opening of an NC program from the file dialog to the program queue, on real files in
 * a temporary folder but with recorded dialogs and a test clock. Open puts a path into the dialogs
 * and calls OpenProgram, which offers the file's folder as the machine's default if it differs,
 * saves on a yes and then queues the file. The first file queued is loaded as well. The outcome is
 * read from the dialogs shown, the save count, the default folder and the queue of machine 2.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "common/Clock.h"
#include "panel/ProgramOpener.h"
#include "support/FakeSerialPort.h"
#include "support/QtPrinters.h"
#include "support/RecordingDialogs.h"
#include "support/StepClock.h"
#include "transmit/MemoryTransmitView.h"
#include "transmit/TransferControl.h"

namespace quorva {
namespace {

using testing_support::MemoryTransmitView;
using testing_support::RecordingDialogs;

// Machine 2 of two is the current machine; its default folder holds three programs.
class ProgramOpenerTest : public testing::Test {
 protected:
  StepClock clock;  // loading shows its byte count for 1.5 s: no time here
  // Members are destroyed in reverse order, so the scope ends before the clock it refers to.
  ClockScope scope{clock};
  QTemporaryDir dir;
  MachineTable machines;
  MachinePrograms programs;
  MemoryTransmitView view;
  FakeSerialPort port;  // closed
  TransferControl transfer{port, view};
  RecordingDialogs dialogs;
  ProgramLoader loader{programs, view, transfer, dialogs};
  int saves = 0;
  bool saveSucceeds = true;
  // The callback takes the place of writing the settings: it counts the call and answers with
  // saveSucceeds, so a test can have the save fail.
  ProgramOpener opener{{machines, dialogs, loader, programs, [this] {
                          ++saves;
                          return saveSucceeds;
                        }}};

  ProgramOpenerTest() {
    machines.SetMachineCount(2);
    machines.SetCurrentMachine(2);
    // The default starts out as the folder the files lie in, so opening them raises no question
    // unless a test changes it.
    Folder() = dir.path();
    for (const char* name : {"A.NC", "B.NC", "C.NC"}) {
      QFile file(Path(name));
      EXPECT_TRUE(file.open(QIODevice::WriteOnly));
      // The file holds its own name, such as N10 (A.NC), so the loaded text tells which file it
      // came from.
      file.write(QByteArray("N10 (") + name + ")\r\n");
    }
  }

  // Returns a reference, so tests can replace the default folder as well as read it.
  QString& Folder() { return machines.Machine(2)[Field::MCFOLDER]; }
  QString Path(const char* name) const { return QDir(dir.path()).filePath(name); }
  void Open(const QString& path) {
    dialogs.files.push_back(path);
    opener.OpenProgram();
  }
};

TEST_F(ProgramOpenerTest, TheFirstFileIsLoadedAtOnceLaterOnesOnlyQueued) {
  Open(Path("A.NC"));
  EXPECT_EQ(dialogs.openFolders, QStringList(dir.path()));
  EXPECT_EQ(programs.Program(2).QueueNames(), QStringList("A.NC"));
  EXPECT_EQ(programs.Program(2).QueueIndex(), 0);
  EXPECT_EQ(programs.Program(2).Text(), "N10 (A.NC)\r\n");
  EXPECT_EQ(programs.Program(2).FilePath(), Path("A.NC"));

  Open(Path("B.NC"));
  EXPECT_EQ(programs.Program(2).Text(), "N10 (A.NC)\r\n");
  // The operator picks the second file; a third one must leave that choice alone.
  programs.Program(2).TakeChosenQueueIndex(1);
  // The 2 is the machine's number, while the 1 above is a queue position counted from 0, that of
  // B.NC.
  loader.LoadQueuedFile(2);
  Open(Path("C.NC"));
  EXPECT_EQ(programs.Program(2).QueueNames(), QStringList({"A.NC", "B.NC", "C.NC"}));
  EXPECT_EQ(programs.Program(2).QueuePaths(), QStringList({Path("A.NC"), Path("B.NC"), Path("C.NC")}));
  EXPECT_EQ(programs.Program(2).QueueIndex(), 1);
  EXPECT_EQ(programs.Program(2).Text(), "N10 (B.NC)\r\n");
  EXPECT_TRUE(dialogs.shown.empty()) << "files from the default folder: no question";
  EXPECT_TRUE(programs.Program(1).QueueNames().isEmpty());
}

TEST_F(ProgramOpenerTest, AFolderOtherThanTheDefaultIsOfferedAsTheNewDefault) {
  // Letter case matters in the comparison: the upper-case form of the very same path still counts
  // as another folder.
  const struct {
    const char* name;
    QString folder;
  } cases[] = {
      {"a new machine", QStringLiteral("Unused")},
      {"differing only in letter case", dir.path().toUpper()},
      {"another folder", dir.path() + QStringLiteral("/sub")},
  };
  for (const auto& c : cases) {
    for (const Answer answer : {Answer::No, Answer::Yes}) {
      // A Yes overwrites the folder with dir.path(), so each round has to set it anew, or the next
      // one would raise no question.
      Folder() = c.folder;
      saves = 0;
      dialogs.shown.clear();
      dialogs.answers = {answer};
      programs.Program(2).ClearQueue();
      programs.Program(2).ClearQueue();
      Open(Path("A.NC"));

      ASSERT_EQ(dialogs.shown.size(), 1u) << c.name;
      EXPECT_EQ(dialogs.shown[0].title, "New folder location");
      EXPECT_EQ(dialogs.shown[0].text,
                "Do you want to make this folder into the default for this CNC?");
      EXPECT_EQ(dialogs.shown[0].icon, MessageIcon::Question);
      EXPECT_EQ(dialogs.shown[0].buttons, MessageButtons::YesNo);
      const bool yes = answer == Answer::Yes;
      EXPECT_EQ(Folder(), yes ? dir.path() : c.folder) << c.name;
      EXPECT_EQ(saves, yes ? 1 : 0) << c.name;
      EXPECT_EQ(programs.Program(2).QueueNames(), QStringList("A.NC")) << c.name << ": queued either way";
    }
  }
}

// A folder named with a line break (possible on Linux) would write a setting line of its own
// into the settings file: it is not offered as the default, and the file opens all the same.
TEST_F(ProgramOpenerTest, AFolderWithALineBreakIsNotOffered) {
  // Both kinds of break are tried: a line feed, after which the rest would read as the setting
  // MCPORT=6, and a lone carriage return.
  for (const char* name : {"NC\nMCPORT=6", "NC\rX"}) {
    const QString folder = QDir(dir.path()).filePath(QString::fromLatin1(name));
    // GTEST_SKIP returns from the whole test, so a system that refuses the first name leaves the
    // second untried too.
    if (!QDir().mkpath(folder)) GTEST_SKIP() << "no line break in a folder's name here";
    QFile file(QDir(folder).filePath("P.NC"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("N10\r\n");
    // The opener reads the file while this QFile is still in scope, so the buffered bytes have to
    // be written out now.
    file.close();
    programs.Program(2).ClearQueue();
    programs.Program(2).ClearQueue();
    // With a Yes at hand, a question asked by mistake would also show in the folder and the save
    // count.
    dialogs.answers = {Answer::Yes};

    Open(QDir(folder).filePath("P.NC"));

    EXPECT_TRUE(dialogs.shown.empty()) << "no question";
    EXPECT_EQ(Folder(), dir.path());
    EXPECT_EQ(saves, 0);
    EXPECT_EQ(programs.Program(2).QueueNames(), QStringList("P.NC"));
    EXPECT_EQ(programs.Program(2).Text(), "N10\r\n");
  }
}

TEST_F(ProgramOpenerTest, CancelChangesNothing) {
  Folder() = QStringLiteral("Unused");
  // A null name is a cancelled dialog. The default folder differs on purpose: if the open went on,
  // the question would appear.
  dialogs.files.push_back(QString());
  opener.OpenProgram();
  EXPECT_EQ(dialogs.openFolders, QStringList("Unused"));
  EXPECT_TRUE(dialogs.shown.empty());
  EXPECT_TRUE(programs.Program(2).QueueNames().isEmpty());
  EXPECT_EQ(saves, 0);
}

TEST_F(ProgramOpenerTest, AFailedSaveEndsTheOpenButKeepsTheNewDefaultInMemory) {
  Folder() = QStringLiteral("Unused");
  saveSucceeds = false;
  dialogs.answers = {Answer::Yes};
  // The folder is changed before the save is tried. When that returns false the open stops short
  // of the queue, so nothing is queued or loaded.
  Open(Path("A.NC"));
  EXPECT_EQ(saves, 1);
  EXPECT_EQ(Folder(), dir.path()) << "written at the next save";
  EXPECT_TRUE(programs.Program(2).QueueNames().isEmpty());
  EXPECT_TRUE(programs.Program(2).Text().isEmpty());
}

TEST_F(ProgramOpenerTest, ABlankNameIsAskedAboutButNotQueued) {
  // The folder of "   " is empty, which differs from the default: the question comes first.
  dialogs.answers = {Answer::No};
  // Three spaces are not the empty name of a cancelled dialog, so the open goes on to the question
  // and drops the name only afterwards.
  Open(QStringLiteral("   "));
  EXPECT_EQ(dialogs.shown.size(), 1u);
  EXPECT_TRUE(programs.Program(2).QueueNames().isEmpty());
  EXPECT_TRUE(programs.Program(2).QueuePaths().isEmpty());
}

}  // namespace
}  // namespace quorva
