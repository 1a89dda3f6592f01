#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "common/FileWriter.h"
#include "support/FileFaults.h"

namespace quorva {
namespace {

class FileWriterTest : public testing::Test {
 protected:
  QTemporaryDir dir;

  QString PathOf(const QString& name) const { return QDir(dir.path()).filePath(name); }
  static QByteArray Read(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
  }
  static void Write(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
  }
  // Everything in the folder: no temporary file may be left behind.
  QStringList Entries() const {
    return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
  }
};

TEST_F(FileWriterTest, WritesANewFileOrReplacesAnOldOneWhole) {
  static constexpr char kProgram[] = "%\r\nO1234\r\nN10 G0 X0\r\n\xD6\x00\xFF%\r\n";
  const QByteArray program(kProgram, sizeof kProgram - 1);
  EXPECT_EQ(WriteWholeFile(PathOf("P1.nc"), program), std::nullopt);
  EXPECT_EQ(Read(PathOf("P1.nc")), program);

  Write(PathOf("P2.nc"), QByteArray(5000, 'x'));
  QFile::setPermissions(PathOf("P2.nc"), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  EXPECT_EQ(WriteWholeFile(PathOf("P2.nc"), "N10\r\n"), std::nullopt);
  EXPECT_EQ(Read(PathOf("P2.nc")), "N10\r\n") << "a shorter file leaves nothing of the old one";
  EXPECT_EQ(QFile::permissions(PathOf("P2.nc")),
            QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser |
                QFileDevice::WriteUser)
      << "the old file's permissions are kept";

  EXPECT_EQ(WriteWholeFile(PathOf("EMPTY"), QByteArray()), std::nullopt);
  EXPECT_EQ(Read(PathOf("EMPTY")), QByteArray());
  EXPECT_EQ(Entries(), (QStringList{"EMPTY", "P1.nc", "P2.nc"}));
}

TEST_F(FileWriterTest, WritesThroughALinkToTheFileItNames) {
  Write(PathOf("real.ini"), "old");
  ASSERT_TRUE(QFile::link(PathOf("real.ini"), PathOf("link.ini")));
  EXPECT_EQ(WriteWholeFile(PathOf("link.ini"), "new"), std::nullopt);
  EXPECT_TRUE(QFileInfo(PathOf("link.ini")).isSymLink()) << "the link stays a link";
  EXPECT_EQ(Read(PathOf("real.ini")), "new");
}

TEST_F(FileWriterTest, AFolderOfThatNameIsAFailure) {
  ASSERT_TRUE(QDir(dir.path()).mkdir("PART1"));
  EXPECT_NE(WriteWholeFile(PathOf("PART1"), "N10\r\n"), std::nullopt);
}

#ifndef Q_OS_WIN

// The disk fills up part-way: the old file stays exactly as it was and nothing is left over.
TEST_F(FileWriterTest, AWriteCutShortLeavesTheOldFileUntouched) {
  const QByteArray old(3000, 'o');
  const QByteArray larger(100'000, 'n');
  for (const InPlaceWrite mode : {InPlaceWrite::kNever, InPlaceWrite::kWhenFolderRefuses}) {
    Write(PathOf("PROG.nc"), old);
    std::optional<QString> failure;
    {
      testing_support::FileSizeLimit limit(old.size() + 100);
      failure = WriteWholeFile(PathOf("PROG.nc"), larger, mode);
    }
    ASSERT_NE(failure, std::nullopt);
    EXPECT_FALSE(failure->isEmpty());
    EXPECT_EQ(Read(PathOf("PROG.nc")), old);
    EXPECT_EQ(Entries(), QStringList{"PROG.nc"}) << "no temporary file left";
  }
}

// An append goes on whole or not at all: a new file begins with its header, and an append that the
// disk cuts short (here a file size limit) is reported and leaves no half record behind.
TEST_F(FileWriterTest, AnAppendCutShortLeavesTheFileAsItWas) {
  const QString log = PathOf("transfers.csv");
  EXPECT_EQ(AppendToFile(log, "a,1\r\n", "head\r\n"), std::nullopt);
  EXPECT_EQ(AppendToFile(log, "b,2\r\n", "head\r\n"), std::nullopt);
  EXPECT_EQ(Read(log), "head\r\na,1\r\nb,2\r\n");
  std::optional<QString> failure;
  {
    testing_support::FileSizeLimit limit(Read(log).size() + 10);
    failure = AppendToFile(log, QByteArray(100, 'x') + "\r\n", "head\r\n");
  }
  ASSERT_NE(failure, std::nullopt);
  EXPECT_FALSE(failure->isEmpty());
  EXPECT_EQ(Read(log), "head\r\na,1\r\nb,2\r\n");
  EXPECT_EQ(AppendToFile(log, "c,3\r\n", "head\r\n"), std::nullopt) << "and the next one goes on";
  EXPECT_EQ(Read(log), "head\r\na,1\r\nb,2\r\nc,3\r\n");

  Write(PathOf("file"), "x");
  EXPECT_TRUE(MakeFolder(PathOf("file/sub"))->contains(u"is a file, where a folder should be"));
  EXPECT_EQ(MakeFolder(PathOf("a/b/c")), std::nullopt);
  EXPECT_TRUE(QFileInfo(PathOf("a/b/c")).isDir());
}

// A folder the operator may not create files in, holding a file they may write: a Save there
// replaces the file in place; the settings, which must never be half written, are refused.
TEST_F(FileWriterTest, AFolderThatTakesNoNewFileIsWrittenInPlaceOnlyWhenAsked) {
  const QString folder = PathOf("readonly");
  ASSERT_TRUE(QDir().mkpath(folder));
  const QString file = QDir(folder).filePath("PART1.cnc");
  Write(file, "old program, longer than the new one\r\n");
  testing_support::OpenToEveryone(dir.path());
  testing_support::OpenToEveryone(file);
  testing_support::MakeFolderReadOnly(folder);

  EXPECT_TRUE(testing_support::RunUnprivileged(
      [&] { return WriteWholeFile(file, "new\r\n", InPlaceWrite::kNever).has_value(); }))
      << "refused without in-place writing";
  EXPECT_EQ(Read(file), "old program, longer than the new one\r\n");
  EXPECT_TRUE(testing_support::RunUnprivileged([&] {
    return !WriteWholeFile(file, "new\r\n", InPlaceWrite::kWhenFolderRefuses).has_value();
  }));
  EXPECT_EQ(Read(file), "new\r\n");
  EXPECT_TRUE(testing_support::RunUnprivileged([&] {
    return WriteWholeFile(QDir(folder).filePath("NEW.cnc"), "x", InPlaceWrite::kWhenFolderRefuses)
        .has_value();
  })) << "a new file still cannot be made there";

  // In place, a write cut short puts the old content back.
  EXPECT_TRUE(testing_support::RunUnprivileged([&] {
    testing_support::FileSizeLimit limit(100);
    return WriteWholeFile(file, QByteArray(1000, 'n'), InPlaceWrite::kWhenFolderRefuses)
        .has_value();
  }));
  EXPECT_EQ(Read(file), "new\r\n");
  testing_support::OpenToEveryone(folder);
}

#endif

}  // namespace
}  // namespace quorva
