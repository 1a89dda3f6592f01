// The window, quorva-serve --status and the service meet on the service's socket whichever starts
// first, and none of them trusts a folder or a listener another user put in the way.

#include <QtGlobal>

#ifndef Q_OS_WIN

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <csignal>
#include <cstring>
#include <functional>

#include "serve/ServeClient.h"
#include "serve/ServeRendezvous.h"
#include "serve/ServeService.h"
#include "support/PtyPeer.h"
#include "support/QtPrinters.h"
#include "support/ScopedEnvironmentVariable.h"
#include "support/ServeProcess.h"
#include "support/WaitUntil.h"

namespace quorva {
namespace {

using testing_support::ScopedEnvironmentVariable;
using testing_support::WaitUntil;

constexpr uid_t kOtherUser = 65534;

// A listener on a socket that another user runs, answering every request as a busy service would:
// an answer nobody may believe. It binds as root and listens as the other user, so the socket's
// credentials are that user's even in a folder of this user's own.
class ForeignListener {
 public:
  explicit ForeignListener(const QString& path) {
    int ready[2];
    if (pipe(ready) != 0) return;
    const QByteArray name = QFile::encodeName(path);
    child_ = fork();
    if (child_ == 0) {
      close(ready[0]);
      std::signal(SIGPIPE, SIG_IGN);
      const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      std::strncpy(address.sun_path, name.constData(), sizeof address.sun_path - 1);
      if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
          setgid(kOtherUser) != 0 || setuid(kOtherUser) != 0 || listen(listener, 8) != 0) {
        _exit(1);
      }
      [[maybe_unused]] const ssize_t told = write(ready[1], "!", 1);
      for (;;) {
        const int client = accept(listener, nullptr, nullptr);
        if (client < 0) continue;
        char request[256];
        [[maybe_unused]] const ssize_t got = read(client, request, sizeof request);
        static const char kAnswer[] = "busy receiving O1 from FAKE\n.\n";
        [[maybe_unused]] const ssize_t sent = write(client, kAnswer, sizeof kAnswer - 1);
        close(client);
      }
    }
    close(ready[1]);
    char byte = 0;
    listening_ = child_ > 0 && read(ready[0], &byte, 1) == 1;
    close(ready[0]);
  }
  ~ForeignListener() {
    if (child_ <= 0) return;
    kill(child_, SIGKILL);
    waitpid(child_, nullptr, 0);
  }
  ForeignListener(const ForeignListener&) = delete;
  ForeignListener& operator=(const ForeignListener&) = delete;

  bool IsListening() const { return listening_; }

 private:
  pid_t child_ = -1;
  bool listening_ = false;
};

class ServeRendezvousTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(mill.IsOpen());
    const QByteArray line = "[MILL1]\nPort=" + QFile::encodeName(mill.DeviceName()) +
                            "\nFolder=" + QFile::encodeName(dir.path()) + "\n";
    QFile file(Path("quorva-serve.ini"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(line);
  }

  QString Path(const QString& name) const { return QDir(dir.path()).filePath(name); }

  struct Run {
    int exitCode = -1;
    QString out;
    QString err;
  };
  // quorva-serve with arguments (after --config and --settings), its runtime folder runtime;
  // waits for it to end, as a refused service or --status does.
  Run Serve(const QStringList& arguments, const QString& runtime) const {
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    environment.insert(QStringLiteral("XDG_DATA_HOME"), Path("data"));
    process.setProcessEnvironment(environment);
    process.start(
        QStringLiteral(QUORVA_SERVE_PATH),
        QStringList{"--config", Path("quorva-serve.ini"), "--settings", Path("Quorva.ini")} +
            arguments);
    Run run;
    if (!process.waitForFinished(30'000)) {
      process.kill();
      process.waitForFinished();
      return run;
    }
    run.exitCode = process.exitCode();
    run.out = QString::fromLocal8Bit(process.readAllStandardOutput());
    run.err = QString::fromLocal8Bit(process.readAllStandardError());
    return run;
  }

  QTemporaryDir dir;
  PtyPeer mill;
};

// Another user can make /tmp/quorva-<uid> before the service does: to keep the service out, or to
// listen in its place. Each way of planting the folder is refused by the service, which then
// touches no port, and by --status, which believes no answer from inside it.
TEST_F(ServeRendezvousTest, APlantedSocketFolderIsRefused) {
  const bool root = geteuid() == 0;
  struct Plant {
    const char* name;
    std::function<void(const QByteArray& folder)> make;
    bool needsRoot;
    bool listener;     // another user listens inside it
    const char* says;  // a part of the refusal
  };
  const Plant plants[] = {
      {"AnotherUsersFolder",
       [](const QByteArray& folder) {
         mkdir(folder.constData(), 0700);
         [[maybe_unused]] const int given = chown(folder.constData(), kOtherUser, kOtherUser);
       },
       true, true, "belongs to user"},
      {"OpenToEveryone",
       [](const QByteArray& folder) {
         mkdir(folder.constData(), 0700);
         chmod(folder.constData(), 0777);
       },
       false, true, "is open to other users (mode 0777)"},
      {"ALinkToAFolderOfOurOwn",
       [](const QByteArray& folder) {
         const QByteArray own = folder + "-own";
         mkdir(own.constData(), 0700);
         [[maybe_unused]] const int linked = symlink(own.constData(), folder.constData());
       },
       false, false, "is a symbolic link"},
      {"AFile",
       [](const QByteArray& folder) {
         QFile file(QFile::decodeName(folder));
         [[maybe_unused]] const bool made = file.open(QIODevice::WriteOnly);
       },
       false, false, "is not a folder"},
  };
  for (const Plant& plant : plants) {
    SCOPED_TRACE(plant.name);
    if (plant.needsRoot && !root) continue;
    const QString runtime = Path(plant.name);
    ASSERT_TRUE(QDir().mkpath(runtime));
    const QString folder = QDir(runtime).filePath("quorva");
    plant.make(QFile::encodeName(folder));
    std::unique_ptr<ForeignListener> listener;
    if (plant.listener && root) {
      listener = std::make_unique<ForeignListener>(QDir(folder).filePath("serve.sock"));
      ASSERT_TRUE(listener->IsListening());
    }

    const Run service = Serve({}, runtime);
    EXPECT_EQ(service.exitCode, 1);
    EXPECT_TRUE(service.err.contains(folder) && service.err.contains(plant.says) &&
                service.err.contains("does not start"))
        << service.err.toStdString();
    EXPECT_TRUE(mill.ReadAvailable().isEmpty()) << "the refused service opened no line";

    const Run status = Serve({"--status"}, runtime);
    EXPECT_EQ(status.exitCode, 1);
    EXPECT_TRUE(status.err.contains(folder) && status.err.contains(plant.says) &&
                status.err.contains("quorva-serve is not running for this user"))
        << status.err.toStdString();
    EXPECT_FALSE(status.out.contains("FAKE")) << status.out.toStdString();
  }
}

// A listener of another user inside the user's own folder (only root could put it there) is
// asked nothing by the window or --status; a service started there takes the socket over.
TEST_F(ServeRendezvousTest, AnotherUsersListenerIsNotAsked) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to listen as another user";
  const QString runtime = Path("run");
  const QString folder = QDir(runtime).filePath("quorva");
  ASSERT_TRUE(QDir().mkpath(folder));
  ASSERT_EQ(chmod(QFile::encodeName(folder).constData(), 0700), 0);
  ForeignListener listener(QDir(folder).filePath("serve.sock"));
  ASSERT_TRUE(listener.IsListening());

  const Run status = Serve({"--status"}, runtime);
  EXPECT_EQ(status.exitCode, 1);
  EXPECT_TRUE(status.err.contains("is held by a process of user")) << status.err.toStdString();
  EXPECT_FALSE(status.out.contains("FAKE")) << status.out.toStdString();
  ServeClient window({folder});
  EXPECT_EQ(window.Borrow(0), std::nullopt) << "the window believed the other user's answer";

  testing_support::ServeProcess serve(runtime, Path("data"));
  ASSERT_TRUE(
      serve.Start(QStringLiteral(QUORVA_SERVE_PATH), Path("quorva-serve.ini"), Path("Quorva.ini")));
  EXPECT_TRUE(WaitUntil([&] { return serve.Status().contains("listening"); }));
}

// systemd makes /run/<RuntimeDirectory> of the unit for the user and names it in
// $RUNTIME_DIRECTORY: the service listens there, and it is the first folder the window looks in.
TEST_F(ServeRendezvousTest, TheUnitsFolderIsWhereTheServiceListensAndTheWindowLooksFirst) {
  QFile unit(QStringLiteral(QUORVA_SERVE_UNIT));
  ASSERT_TRUE(unit.open(QIODevice::ReadOnly | QIODevice::Text));
  QString folder;
  QString mode;
  for (const QString& line : QString::fromUtf8(unit.readAll()).split(u'\n')) {
    if (line.startsWith("RuntimeDirectory=")) folder = line.section(u'=', 1);
    if (line.startsWith("RuntimeDirectoryMode=")) mode = line.section(u'=', 1);
  }
  EXPECT_EQ(mode, "0700");
  const passwd* user = getpwuid(getuid());
  ASSERT_NE(user, nullptr);
  const ScopedEnvironmentVariable noSession("XDG_RUNTIME_DIR", nullptr);
  EXPECT_EQ("/run/" + folder.replace("%i", QString::fromLocal8Bit(user->pw_name)),
            serve_socket::CandidateFolders().value(0));

  const QString made = Path("made-by-systemd");
  ASSERT_EQ(mkdir(QFile::encodeName(made).constData(), 0700), 0);
  const ScopedEnvironmentVariable systemd("RUNTIME_DIRECTORY", QFile::encodeName(made));
  testing_support::ServeProcess serve(Path("run"), Path("data"));
  ASSERT_TRUE(
      serve.Start(QStringLiteral(QUORVA_SERVE_PATH), Path("quorva-serve.ini"), Path("Quorva.ini")));
  QString problem;
  EXPECT_TRUE(WaitUntil([&] {
    return ServeService::Ask({made}, "status", problem, 1000).contains("listening");
  })) << problem.toStdString();
}

// The window and --status look for the service each time they need it: one started after them
// is found, and so is one started again.
TEST_F(ServeRendezvousTest, TheWindowAndStatusFindAServiceThatStartedAfterThem) {
  const QString runtime = Path("run");
  const ScopedEnvironmentVariable session("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
  const ScopedEnvironmentVariable com1("QUORVA_COM1", QFile::encodeName(mill.DeviceName()));
  ServeClient window(serve_socket::CandidateFolders());
  EXPECT_EQ(window.Borrow(0), std::nullopt);

  const Run none = Serve({"--status"}, runtime);
  EXPECT_EQ(none.exitCode, 1);
  EXPECT_TRUE(
      none.err.contains("quorva-serve is not running for this user (no service listens in") &&
      none.err.contains(QDir(runtime).filePath("quorva")))
      << none.err.toStdString();

  testing_support::ServeProcess serve(runtime, Path("data"));
  const auto start = [&] {
    ASSERT_TRUE(serve.Start(QStringLiteral(QUORVA_SERVE_PATH), Path("quorva-serve.ini"),
                            Path("Quorva.ini")));
    ASSERT_TRUE(WaitUntil([&] { return serve.Status().contains("listening"); }));
  };
  start();
  const Run status = Serve({"--status"}, runtime);
  EXPECT_EQ(status.exitCode, 0) << status.err.toStdString();
  EXPECT_TRUE(status.out.contains("[MILL1] MILL1 on " + mill.DeviceName() + ": listening"))
      << status.out.toStdString();

  EXPECT_EQ(window.Borrow(0), std::nullopt);
  EXPECT_TRUE(serve.Status().contains("lent to the window")) << serve.Status().toStdString();
  window.GiveBack();
  ASSERT_TRUE(WaitUntil([&] { return serve.Status().contains("listening"); }));

  serve.Stop();
  start();
  EXPECT_EQ(window.Borrow(0), std::nullopt);
  EXPECT_TRUE(serve.Status().contains("lent to the window")) << serve.Status().toStdString();
  window.GiveBack();
}

}  // namespace
}  // namespace quorva

#endif
