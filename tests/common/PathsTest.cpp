#include <gtest/gtest.h>

#include "common/Paths.h"

namespace quorva {
namespace {

TEST(Paths, SplitsAtTheLastSeparator) {
  EXPECT_EQ(FileNameOf("/home/nc/PART1.NC"), "PART1.NC");
  EXPECT_EQ(FolderOf("/home/nc/PART1.NC"), "/home/nc");
  EXPECT_EQ(FileNameOf("PART1.NC"), "PART1.NC");
  EXPECT_EQ(FolderOf("PART1.NC"), "");
}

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
