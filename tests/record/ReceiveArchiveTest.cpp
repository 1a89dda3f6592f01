/*
 * Exercises the archive of received programs on real files in temporary folders. A machine name
 * becomes a folder name, the start time and the program's own name become a file name, and Write
 * joins the two. The path Write returns is handed back to continue the same receive, while an
 * empty path begins a new one. Sweep deletes by age, with the days to keep read by KeepDays. Dates
 * are fixed and passed in, so that no result depends on the day the tests run.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "record/ReceiveArchive.h"
#include "support/QtPrinters.h"

namespace quorva {
namespace {

// A file that can't be opened gives a text that no test writes, so that it is not taken for an
// empty file.
QByteArray ReadFile(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Machine names are the operator's: whatever they hold, the folder made of one is a single plain
// folder inside the archive, and names that had to change stay apart from each other.
TEST(ReceiveArchiveTest, AMachineNameNeverLeavesTheArchive) {
  QTemporaryDir data;
  const ReceiveArchive archive(data.path());
  const QDateTime start(QDate(2026, 12, 15), QTime(9, 30));
  // A/B, A\B and A_B are here together because putting an underscore for each forbidden character
  // would give all three the same folder; the set of folders below catches that.
  const QString names[] = {
      QStringLiteral(".."),
      QStringLiteral("."),
      QStringLiteral("../../etc"),
      QStringLiteral("/"),
      QStringLiteral("A/B"),
      QStringLiteral("A\\B"),
      QString(QChar(0)) + QStringLiteral("NUL"),
      QStringLiteral("TAB\there"),
      QStringLiteral("LF\nhere"),
      QStringLiteral(".hidden"),
      QStringLiteral("trailing. "),
      QStringLiteral("CON"),
      QStringLiteral("com1.txt"),
      QString(),
      QStringLiteral("   "),
      QStringLiteral("A:B*C?\"<>|"),
      QString(200, u'M'),
      QStringLiteral("MILL1"),
      QStringLiteral("A_B"),
      QString(QChar(0xDC80)) + QStringLiteral("byte"),
  };
  QSet<QString> folders;
  for (const QString& name : names) {
    SCOPED_TRACE(name.toStdString());
    const QString safe = ReceiveArchive::SafeFolderName(name);
    EXPECT_FALSE(safe.isEmpty());
    EXPECT_FALSE(safe == u"." || safe == u"..");
    EXPECT_FALSE(safe.startsWith(u'.'));
    EXPECT_FALSE(safe.endsWith(u'.') || safe.endsWith(u' '));
    // The name of 200 letters is the one that puts this limit to the test.
    EXPECT_LE(safe.size(), 70);
    for (const QChar c : safe) {
      EXPECT_TRUE(c.unicode() >= 0x20 && !QStringView(u"/\\:*?\"<>|").contains(c))
          << safe.toStdString();
    }
    EXPECT_FALSE(folders.contains(safe)) << "two names share " << safe.toStdString();
    folders.insert(safe);

    const ReceiveArchive::Written written = archive.Write(name, start, "N10 G0\r\n", {});
    ASSERT_FALSE(written.failure) << written.failure->toStdString();
    // The file must lie directly in the machine's folder: a name that kept a separator would put
    // it a level deeper or outside.
    EXPECT_EQ(QFileInfo(written.path).dir().absolutePath(),
              QDir(archive.Folder()).absoluteFilePath(safe));
    EXPECT_EQ(ReadFile(written.path), "N10 G0\r\n");
  }
  EXPECT_EQ(ReceiveArchive::SafeFolderName(QStringLiteral("MILL1")), "MILL1")
      << "a plain name stays";
  // Nothing was written anywhere but under the archive.
  EXPECT_EQ(QDir(data.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
            QStringList{QStringLiteral("received")});
}

TEST(ReceiveArchiveTest, AFileIsNamedByItsTimeAndTheProgramsOwnName) {
  // An O-number counts only where it begins a line: in N10 G0 X5 O1234 it is ignored and the time
  // stands alone. A leading colon is read as O, and ../../x/y loses its dots and slashes to become
  // xy.
  const struct {
    const char* program;
    const char* name;
  } cases[] = {
      {"%\r\nO1234\r\nN10 G0 X5\r\n%\r\n", "2026-12-15_0930_O1234.nc"},
      {"%\r\nO0002 (SHAFT)\r\nM30\r\n", "2026-12-15_0930_O0002.nc"},
      {":1234\r\nN10 G0\r\n", "2026-12-15_0930_O1234.nc"},
      {"0 BEGIN PGM FLANGE MM\r\n", "2026-12-15_0930_FLANGE.nc"},
      {"%_N_SHAFT_2_MPF\r\n", "2026-12-15_0930_SHAFT_2.nc"},
      {"0 BEGIN PGM ../../x/y MM\r\n", "2026-12-15_0930_xy.nc"},
      {"N10 G0 X5\r\nN20 M30\r\n", "2026-12-15_0930.nc"},
      {"N10 G0 X5 O1234\r\n", "2026-12-15_0930.nc"},
  };
  // The 17 seconds do not show in the expected names, which stop at the minute.
  const QDateTime start(QDate(2026, 12, 15), QTime(9, 30, 17));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.program);
    EXPECT_EQ(ReceiveArchive::FileName(start, ReceiveArchive::ProgramName(c.program)), c.name);
  }
}

// One receive always leaves one file: written again as more arrives, renamed when its O-number
// came late; a second receive in the same minute gets a file of its own.
TEST(ReceiveArchiveTest, OneReceiveOneFile) {
  QTemporaryDir data;
  const ReceiveArchive archive(data.path());
  const QDateTime start(QDate(2026, 12, 15), QTime(9, 30));
  // No O-number has arrived yet. The next call hands this path back, which is what makes it rename
  // the file instead of leaving a second one.
  auto first = archive.Write("MILL1", start, "%\r\n", {});
  first = archive.Write("MILL1", start, "%\r\nO1234\r\nM30\r\n", first.path);
  ASSERT_FALSE(first.failure);
  // The empty path makes this a receive of its own. Its name is already taken, so -2 goes in right
  // after the time.
  const auto second = archive.Write("MILL1", start, "%\r\nO1234\r\nM30\r\n", {});
  const QDir folder(QDir(archive.Folder()).filePath("MILL1"));
  EXPECT_EQ(folder.entryList(QDir::Files),
            (QStringList{"2026-12-15_0930-2_O1234.nc", "2026-12-15_0930_O1234.nc"}));
  EXPECT_EQ(QFileInfo(first.path).fileName(), "2026-12-15_0930_O1234.nc");
  EXPECT_EQ(QFileInfo(second.path).fileName(), "2026-12-15_0930-2_O1234.nc");
  EXPECT_EQ(ReadFile(first.path), "%\r\nO1234\r\nM30\r\n");
}

TEST(ReceiveArchiveTest, TheSweepRemovesOnlyArchivedProgramsOlderThanTheDaysToKeep) {
  QTemporaryDir data;
  const ReceiveArchive archive(data.path());
  const QDate today(2026, 12, 15);
  const QString folder = QDir(archive.Folder()).filePath("LATHE");
  ASSERT_TRUE(QDir().mkpath(folder));
  const QStringList names{"2026-09-15_0800.nc",     // 91 days old: goes
                          "2026-09-16_0800_O1.nc",  // 90 days: stays
                          "2026-12-15_0700.nc",     // today
                          "notes.nc",               // not the archive's own
                          "2026-01-01_0800.txt"};   // nor this
  // The files are all created now, so a sweep that went by file times would remove none of them:
  // the age has to come from the date in the name.
  for (const QString& name : names) {
    QFile file(QDir(folder).filePath(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  }
  EXPECT_EQ(archive.Sweep(90, today), 1);
  EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), 4);
  EXPECT_FALSE(QFile::exists(QDir(folder).filePath("2026-09-15_0800.nc")));
  // Seven days back from 15 December is the 8th, so the file of 16 September goes as well, while
  // the two foreign names still stay.
  EXPECT_EQ(archive.Sweep(7, today), 1) << "a shorter keep";

  EXPECT_EQ(ReceiveArchive::KeepDays(""), 90);
  EXPECT_EQ(ReceiveArchive::KeepDays(" 30 "), 30);
  // A refused value falls back to 90 days. Taken as it stands, -5 would put the limit five days
  // ahead of today, and today's programs would go too.
  for (const char* refused : {"0", "-5", "ten", "1.5", "999999"}) {
    EXPECT_EQ(ReceiveArchive::KeepDays(refused), 90) << refused;
  }
}

}  // namespace
}  // namespace quorva
