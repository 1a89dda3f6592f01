/*
 * Checks how a path is cut into folder and file name, and how the program picks the folder it
 * keeps its files in. The folder tests hand ChooseProgramFolder the executable's folder first and
 * a per-user fallback second, using temporary directories wherever a writable place is needed.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include "common/Paths.h"

namespace quorva {
namespace {

TEST(Paths, SplitsAtTheLastSeparator) {
  EXPECT_EQ(FileNameOf("/home/nc/PART1.NC"), "PART1.NC");
  EXPECT_EQ(FolderOf("/home/nc/PART1.NC"), "/home/nc");
  EXPECT_EQ(FileNameOf("PART1.NC"), "PART1.NC");
  EXPECT_EQ(FolderOf("PART1.NC"), "");
}

// A folder comes back here only when the separator's index is at least 2: in "a/PART1.cnc" it is 1
// and the result is empty, in "ab/PART1.cnc" it is 2.
TEST(Paths, ASeparatorAmongTheFirstTwoCharactersGivesNoFolder) {
  EXPECT_EQ(FolderOf("/PART1.cnc"), "");
  EXPECT_EQ(FolderOf("a/PART1.cnc"), "");
  EXPECT_EQ(FolderOf("ab/PART1.cnc"), "ab");
}

#ifdef Q_OS_WIN
TEST(Paths, WindowsDrivesAndBackslashes) {
  EXPECT_EQ(FileNameOf("C:\\NC\\PART1.NC"), "PART1.NC");
  EXPECT_EQ(FolderOf("C:\\PART1.cnc"), "C:");
  EXPECT_EQ(FileNameOf("C:PART1.NC"), "PART1.NC");
}
#endif

}  // namespace
}  // namespace quorva

namespace quorva {
namespace {

TEST(ProgramFolder, TheExecutablesFolderWhenItCanBeWritten) {
  QTemporaryDir exe;
  QTemporaryDir user;
  EXPECT_EQ(ChooseProgramFolder(exe.path(), user.path() + "/Quorva"), exe.path());
  // Taking the first choice must not create the fallback as a side effect.
  EXPECT_FALSE(QDir(user.path() + "/Quorva").exists());
}

TEST(ProgramFolder, APerUserFolderWhenTheExecutablesFolderIsReadOnly) {
  QTemporaryDir user;
  // Neither "config" nor "Quorva" exists yet, so the fallback has to create the parent as well.
  const QString perUser = user.path() + "/config/Quorva";
  QString readOnly = "/proc";  // not even root can create a file there
#ifdef Q_OS_WIN
  GTEST_SKIP() << "no read-only system folder to borrow";
#endif
  EXPECT_EQ(ChooseProgramFolder(readOnly, perUser), perUser);
  EXPECT_TRUE(QDir(perUser).exists());
}

// Installed from the package and run as root, the program still keeps nothing beside itself.
TEST(ProgramFolder, APerUserFolderForAProgramInstalledInASystemFolderEvenWhenItCouldWriteThere) {
#ifdef Q_OS_WIN
  GTEST_SKIP() << "no system program folders to check";
#endif
  QTemporaryDir user;
  const QString perUser = user.path() + "/Quorva";
  for (const char* folder : {"/usr/bin", "/usr/bin/", "/bin"}) {
    EXPECT_EQ(ChooseProgramFolder(folder, perUser), perUser) << folder;
  }
}

}  // namespace
}  // namespace quorva
