#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "common/Paths.h"
#include "config/SettingsLock.h"
#include "support/ScriptedDialogs.h"

#ifndef Q_OS_WIN
#include "support/FileFaults.h"
#endif

namespace quorva {
namespace {

// A settings file with one machine, as a first copy would have left it.
const QByteArray kSettings =
    "[MC1]\r\nMCNAME=LATHE\r\nMCPORT=2\r\nMCMODE=FANUC\r\n\r\n[SCREEN]\r\nPAGEHEIGHT=7200\r\n"
    "DRAGBARYPOS=3000\r\nFONTSIZE=10\r\n\r\n";

// Every file in a folder, with its bytes.
std::map<QString, QByteArray> FilesIn(const QString& folder) {
  std::map<QString, QByteArray> files;
  for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden)) {
    QFile file(QDir(folder).filePath(name));
    files[name] = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
  }
  return files;
}

QByteArray Read(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Another copy holding the lock on a folder, in a process of its own.
class OtherCopy {
 public:
  explicit OtherCopy(const QString& folder) {
    process_.start(QStringLiteral(QUORVA_LOCK_HOLDER_PATH), {folder});
    QByteArray said;
    while (!said.contains('\n') && process_.waitForReadyRead(30000)) said += process_.readAll();
    held_ = said.startsWith("held");
  }
  ~OtherCopy() {
    if (process_.state() == QProcess::NotRunning) return;
    process_.kill();
    process_.waitForFinished(30000);
  }
  OtherCopy(const OtherCopy&) = delete;
  OtherCopy& operator=(const OtherCopy&) = delete;

  bool Held() const { return held_; }
  qint64 Pid() const { return process_.processId(); }
  // Ends as the program ends, giving the lock up.
  bool End() {
    process_.closeWriteChannel();
    return process_.waitForFinished(30000) && process_.exitCode() == 0;
  }
  // Dies without giving anything up (SIGKILL on POSIX).
  void Kill() {
    process_.kill();
    process_.waitForFinished(30000);
  }

 private:
  QProcess process_;
  bool held_ = false;
};

class SettingsLockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder_.isValid());
    QFile file(SettingsPath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(kSettings);
  }
  QString Folder() const { return folder_.path(); }
  QString SettingsPath() const { return folder_.filePath(QStringLiteral("Quorva.ini")); }
  QString LockPath() const { return folder_.filePath(QStringLiteral("Quorva.ini.lock")); }

  // A new start on the folder: whether it may run, and it must have said nothing.
  void ExpectAStartThatRuns() {
    ScriptedDialogs dialogs;
    SettingsLock lock(Folder());
    EXPECT_TRUE(lock.Claim(dialogs));
    EXPECT_TRUE(lock.Held());
    EXPECT_TRUE(dialogs.shown.empty()) << dialogs.shown.front().text.toStdString();
    EXPECT_EQ(Read(LockPath()).split('\n').value(0).toLongLong(),
              QCoreApplication::applicationPid())
        << "the lock names this copy now";
  }

  QTemporaryDir folder_;
};

TEST_F(SettingsLockTest, ASecondCopyIsToldWhichOneRunsAndEndsWithoutWritingAnything) {
  OtherCopy first(Folder());
  ASSERT_TRUE(first.Held());
  // The first copy has run for days: a lock is not given up for its age.
  QFile held(LockPath());
  ASSERT_TRUE(held.open(QIODevice::ReadWrite));
  ASSERT_TRUE(held.setFileTime(QDateTime::currentDateTime().addDays(-3),
                               QFileDevice::FileModificationTime));
  held.close();
  const auto before = FilesIn(Folder());
  ASSERT_EQ(before.size(), 2U) << "the settings and the first copy's lock";

  ScriptedDialogs dialogs;
  SettingsLock second(Folder());
  EXPECT_FALSE(second.Claim(dialogs)) << "the second copy must end";
  EXPECT_FALSE(second.Held());
  ASSERT_EQ(dialogs.shown.size(), 1U);
  EXPECT_EQ(dialogs.shown[0].title, "Quorva");
  EXPECT_EQ(dialogs.shown[0].icon, MessageIcon::Warning);
  EXPECT_EQ(dialogs.shown[0].buttons, MessageButtons::Ok);
  const QString text = dialogs.shown[0].text;
  EXPECT_TRUE(
      text.startsWith(QStringLiteral("Quorva is already running with these settings (process %1).")
                          .arg(first.Pid())))
      << text.toStdString();
  EXPECT_TRUE(text.contains(QDir::toNativeSeparators(SettingsPath()))) << text.toStdString();
  EXPECT_EQ(FilesIn(Folder()), before) << "byte for byte, and no X_Quorva.ini";

  // Once the first copy has ended, the next start is the only copy.
  ASSERT_TRUE(first.End());
  EXPECT_FALSE(QFile::exists(LockPath())) << "an ended copy leaves no lock";
  ExpectAStartThatRuns();
}

TEST_F(SettingsLockTest, ALockLeftByAKilledCopyDoesNotStopTheNextStart) {
  OtherCopy killed(Folder());
  ASSERT_TRUE(killed.Held());
  killed.Kill();
  ASSERT_TRUE(QFile::exists(LockPath())) << "a killed copy leaves its lock file behind";
  ExpectAStartThatRuns();
}

// A power cut between the lock file's making and its writing leaves it empty.
TEST_F(SettingsLockTest, ALockFileCutShortDoesNotStopTheNextStart) {
  QFile empty(LockPath());
  ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
  empty.close();
  ExpectAStartThatRuns();
}

// Settings in a folder shared between computers: a copy on another one cannot be seen from
// here, so the lock stays and the operator is told whose it is and how to free it.
TEST_F(SettingsLockTest, ACopyOnAnotherComputerIsNamedWithTheWayToFreeItsLock) {
  QFile lock(LockPath());
  ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
  lock.write("4711\nquorva\nMILLING-PC\nforeign-machine-id\nforeign-boot-id\n");
  lock.close();
  const auto before = FilesIn(Folder());

  ScriptedDialogs dialogs;
  SettingsLock second(Folder());
  EXPECT_FALSE(second.Claim(dialogs));
  ASSERT_EQ(dialogs.shown.size(), 1U);
  const QString text = dialogs.shown[0].text;
  EXPECT_TRUE(
      text.startsWith(QStringLiteral("Quorva is already running with these settings on "
                                     "the computer \"MILLING-PC\" (process 4711).")))
      << text.toStdString();
  EXPECT_TRUE(
      text.contains(QStringLiteral("delete \"%1\"").arg(QDir::toNativeSeparators(LockPath()))))
      << text.toStdString();
  EXPECT_EQ(FilesIn(Folder()), before);
}

#ifndef Q_OS_WIN
using testing_support::FileSizeLimit;
using testing_support::MakeFolderReadOnly;
using testing_support::OpenToEveryone;
using testing_support::RunUnprivileged;

// The settings leave a program folder that takes no files for the per-user folder, and the lock
// goes with them; where no folder takes files, no copy can write settings, and the program runs
// without a lock and without a word (each save says itself that it failed).
TEST(SettingsLockFolders, TheLockIsBesideTheSettingsWhereverTheyGo) {
  QTemporaryDir root;
  const QString program = root.filePath(QStringLiteral("program"));
  const QString perUser = root.filePath(QStringLiteral("config/Quorva"));
  ASSERT_TRUE(QDir().mkpath(program));
  OpenToEveryone(root.path());
  OpenToEveryone(program);
  MakeFolderReadOnly(program);

  EXPECT_TRUE(RunUnprivileged([&] {
    const QString folder = ChooseProgramFolder(program, perUser);
    ScriptedDialogs dialogs;
    SettingsLock lock(folder);
    const bool ran = lock.Claim(dialogs) && lock.Held() && dialogs.shown.empty();
    const bool beside = folder == perUser && QFile::exists(perUser + "/Quorva.ini.lock");
    lock.Release();
    return ran && beside && QDir(program).isEmpty();
  })) << "held in the per-user folder, nothing in the program's";

  EXPECT_TRUE(RunUnprivileged([&] {
    ScriptedDialogs dialogs;
    SettingsLock lock(program);
    return lock.Claim(dialogs) && !lock.Held() && dialogs.shown.empty() && QDir(program).isEmpty();
  })) << "a folder that takes no files runs on without a lock";
}

// A folder that takes files but not the lock: the program runs, since refusing would keep the
// operator from the machines, and says that a second copy would not be stopped.
TEST_F(SettingsLockTest, ALockThatCannotBeMadeIsReportedAndTheProgramRuns) {
  struct Case {
    const char* what;
    std::function<std::unique_ptr<FileSizeLimit>()> arrange;
    const char* reason;
  };
  const std::vector<Case> cases{
      {"a full disk", [] { return std::make_unique<FileSizeLimit>(0); },
       "(it could not be written; the disk may be full)"},
      {"a folder under the lock's name",
       [this] {
         QDir().mkdir(LockPath());
         return std::unique_ptr<FileSizeLimit>();
       },
       "(something else is in the way under that name)"},
  };
  for (const Case& c : cases) {
    ScriptedDialogs dialogs;
    SettingsLock lock(Folder());
    bool ran = false;
    {
      const auto fault = c.arrange();
      ran = lock.Claim(dialogs);
    }
    EXPECT_TRUE(ran) << c.what;
    EXPECT_FALSE(lock.Held()) << c.what;
    ASSERT_EQ(dialogs.shown.size(), 1U) << c.what;
    EXPECT_EQ(dialogs.shown[0].icon, MessageIcon::Warning) << c.what;
    const QString text = dialogs.shown[0].text;
    EXPECT_TRUE(text.startsWith(QStringLiteral(
        "Quorva cannot make sure that it is the only copy running with these settings")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QString::fromLatin1(c.reason))) << text.toStdString();
    EXPECT_EQ(Read(SettingsPath()), kSettings) << c.what;
  }
}
#endif

}  // namespace
}  // namespace quorva
