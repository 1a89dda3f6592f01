#include "serve/ServeService.h"

#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <QStandardPaths>
#include <algorithm>

#include "common/Logging.h"
#include "serial/PortDriver.h"
#include "serial/QtSerialComponent.h"
#include "serve/ServeSocket.h"

#ifndef Q_OS_WIN
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace quorva {

namespace {

std::unique_ptr<SerialComponent> RealPort(const ServedLineConfig& line) {
  auto driver = std::make_unique<PortDriver>();
  driver->SetTarget(line.target);
  auto port = std::make_unique<QtSerialComponent>(std::move(driver));
  port->SetBulkVirtualLine(true);
  return port;
}

// Whether a line read again is the one being served: anything else replaces it. The reload waits
// for the transfers of the lines it replaces, so both ask this one question.
bool SameLine(const ServedLineConfig& served, const ServedLineConfig& read) {
  return served.section == read.section && DescribeLine(served) == DescribeLine(read) &&
         served.notFoundReply == read.notFoundReply &&
         served.requestDelaySeconds == read.requestDelaySeconds &&
         served.endSilenceSeconds == read.endSilenceSeconds &&
         served.startSignalTimeoutSeconds == read.startSignalTimeoutSeconds;
}

// A request or an answer on the socket: one line of text, never longer than this.
constexpr qint64 kMostRequestBytes = 4096;

}  // namespace

ServeService::ServeService(Paths paths, PortMaker makePort)
    : paths_(std::move(paths)),
      makePort_(makePort ? std::move(makePort) : PortMaker(RealPort)),
      recorder_(TransferRecorder::Services{paths_.dataFolder, [](const QString& problem) {
                                             qCWarning(lcTransfer).noquote()
                                                 << "the transfer record:" << problem;
                                           }}) {
  ticker_.setInterval(kTickMs);
  ticker_.setTimerType(Qt::PreciseTimer);
  connect(&ticker_, &QTimer::timeout, this, &ServeService::Tick);
  connect(&watcher_, &QFileSystemWatcher::fileChanged, this, [this] { Reload(); });
  connect(&server_, &QLocalServer::newConnection, this, &ServeService::TakeClient);
}

ServeService::~ServeService() {
  if (!stopped_) Stop();
}

bool ServeService::Start() {
  const ServeConfig config = ReadServeConfig(paths_.config, paths_.settings);
  for (const QString& problem : config.problems) qCWarning(lcSerial).noquote() << problem;
  ApplyConfig(config);
  for (const QString& path : {paths_.config, paths_.settings}) {
    if (QFileInfo::exists(path)) watcher_.addPath(path);
  }
  if (!paths_.socket.isEmpty() && !ListenOnSocket()) return false;
  ticker_.start();
  if (lines_.empty()) {
    qCWarning(lcSerial).noquote() << "no line to serve; the service waits for"
                                  << QDir::toNativeSeparators(paths_.config) << "to change";
  }
  return true;
}

void ServeService::Stop() {
  stopped_ = true;
  ticker_.stop();
  for (const auto& line : lines_) line->Stop();
  server_.close();
}

void ServeService::Reload() {
  reloadPending_ = true;
  // An editor saves by replacing the file: the watch goes with the old one.
  for (const QString& path : {paths_.config, paths_.settings}) {
    if (QFileInfo::exists(path) && !watcher_.files().contains(path)) watcher_.addPath(path);
  }
}

ServedLine* ServeService::Line(const QString& section) const {
  for (const auto& line : lines_) {
    if (line->Config().section == section) return line.get();
  }
  return nullptr;
}

QStringList ServeService::Status() const {
  QStringList status;
  for (const auto& line : lines_) {
    status << QStringLiteral("[%1] %2 on %3: %4")
                  .arg(line->Config().section, line->Config().machineName,
                       line->Config().portText, line->StatusText());
  }
  return status;
}

void ServeService::Tick() {
  if (reloadPending_) {
    const ServeConfig config = ReadServeConfig(paths_.config, paths_.settings);
    // A line changes only between transfers: the reload waits for those under way.
    bool busy = false;
    for (const auto& line : lines_) {
      bool same = false;
      for (const ServedLineConfig& next : config.lines) {
        if (SameLine(line->Config(), next)) same = true;
      }
      if (!same && line->InTransfer()) busy = true;
    }
    if (!busy) {
      reloadPending_ = false;
      qCInfo(lcSerial).noquote() << "reading" << QDir::toNativeSeparators(paths_.config)
                                 << "again";
      for (const QString& problem : config.problems) qCWarning(lcSerial).noquote() << problem;
      ApplyConfig(config);
    }
  }
  for (const auto& line : lines_) line->Tick();
}

void ServeService::ApplyConfig(const ServeConfig& config) {
  std::vector<std::unique_ptr<ServedLine>> kept;
  for (const ServedLineConfig& next : config.lines) {
    std::unique_ptr<ServedLine> line;
    for (auto& old : lines_) {
      if (old && SameLine(old->Config(), next)) {
        line = std::move(old);
        break;
      }
    }
    if (!line) {
      line = std::make_unique<ServedLine>(next, makePort_(next), recorder_);
      qCInfo(lcSerial).noquote() << DescribeLine(next);
      kept.push_back(std::move(line));
      kept.back()->Start();
      continue;
    }
    kept.push_back(std::move(line));
  }
  for (auto& old : lines_) {
    if (!old) continue;
    // Lent lines are the window's until it gives them back.
    lent_.erase(std::remove_if(lent_.begin(), lent_.end(),
                               [&](const auto& pair) { return pair.second == old.get(); }),
                lent_.end());
    old->Stop();
  }
  lines_ = std::move(kept);
}

QString ServeService::DefaultSocketPath() {
  QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
#ifndef Q_OS_WIN
  // A system service has no XDG_RUNTIME_DIR of its own: the user's, where the user's window finds
  // it (it stays while the user lingers).
  const QString users = QStringLiteral("/run/user/%1").arg(getuid());
  if (runtime.isEmpty() && QFileInfo(users).isDir()) runtime = users;
  if (runtime.isEmpty()) runtime = QDir::tempPath() + QStringLiteral("/quorva-%1").arg(getuid());
#else
  if (runtime.isEmpty()) runtime = QDir::tempPath();
#endif
  return QDir(runtime).filePath(QStringLiteral("quorva/serve.sock"));
}

bool ServeService::ListenOnSocket() {
  const QString folder = QFileInfo(paths_.socket).absolutePath();
  if (!QDir().mkpath(folder)) {
    qCWarning(lcSerial).noquote() << "cannot make the folder" << folder;
    return false;
  }
#ifndef Q_OS_WIN
  // Only this user may reach the socket: the folder is closed to everyone else.
  if (chmod(QFile::encodeName(folder).constData(), 0700) != 0) {
    qCWarning(lcSerial).noquote() << "cannot close the folder" << folder << "to other users";
    return false;
  }
#endif
  // A socket left by a service that died is taken over; a running service answers and keeps it.
  QString problem;
  if (QFileInfo::exists(paths_.socket)) {
    if (!Ask(paths_.socket, QStringLiteral("status"), problem, 1000).isNull() && problem.isEmpty()) {
      qCWarning(lcSerial).noquote() << "quorva-serve is already running on" << paths_.socket;
      return false;
    }
    QLocalServer::removeServer(paths_.socket);
  }
  server_.setSocketOptions(QLocalServer::UserAccessOption);
  if (!server_.listen(paths_.socket)) {
    qCWarning(lcSerial).noquote() << "cannot listen on" << paths_.socket << "-"
                                  << server_.errorString();
    return false;
  }
  return true;
}

void ServeService::TakeClient() {
  while (QLocalSocket* client = server_.nextPendingConnection()) {
    if (!serve_socket::PeerIsOwnUser(*client)) {
      qCWarning(lcSerial) << "refused a connection on the socket from another user";
      client->abort();
      client->deleteLater();
      continue;
    }
    connect(client, &QLocalSocket::readyRead, this, [this, client] {
      while (client->canReadLine()) {
        const QByteArray line = client->readLine(kMostRequestBytes).trimmed();
        const QString answer = Answer(QString::fromUtf8(line), client);
        client->write(answer.toUtf8() + serve_socket::kAnswerEnd);
      }
      if (client->bytesAvailable() > kMostRequestBytes) {
        qCWarning(lcSerial) << "a peer on the socket sent a request too long; it is dropped";
        client->abort();
      }
    });
    connect(client, &QLocalSocket::disconnected, this, [this, client] {
      ClientGone(client);
      client->deleteLater();
    });
  }
}

QString ServeService::Answer(const QString& request, QLocalSocket* client) {
  const qsizetype space = request.indexOf(u' ');
  const QString verb = space < 0 ? request : request.left(space);
  const QString argument = space < 0 ? QString() : request.mid(space + 1).trimmed();
  if (verb == u"status") return Status().join(u'\n');
  if (verb == u"serves" || verb == u"lend" || verb == u"return") {
    ServedLine* line = LineAt(argument);
    if (line == nullptr) return QStringLiteral("not served");
    if (verb == u"serves") return QStringLiteral("served ") + line->Config().section;
    if (verb == u"return") return GiveBack(client, line);
    return Lend(client, line);
  }
  qCWarning(lcSerial).noquote() << "a peer on the socket asked for something unknown:"
                                << request.left(80);
  return QStringLiteral("unknown request");
}

ServedLine* ServeService::LineAt(const QString& target) const {
  const QString place = PortPlace(ReadPortTarget(target));
  for (const auto& line : lines_) {
    if (PortPlace(line->Config().target) == place) return line.get();
  }
  return nullptr;
}

QString ServeService::Lend(QLocalSocket* client, ServedLine* line) {
  if (line->CurrentState() == ServedLine::State::kLent) {
    const bool ours = std::any_of(lent_.begin(), lent_.end(), [&](const auto& pair) {
      return pair.first == client && pair.second == line;
    });
    if (ours) return QStringLiteral("lent");
    // The device is open in another window: a second one opening it too would share the line.
    return QStringLiteral("busy lent to another Quorva window from %1").arg(line->Config().section);
  }
  if (!line->Lend()) {
    return QStringLiteral("busy %1 from %2").arg(line->ActivityText(), line->Config().section);
  }
  lent_.emplace_back(client, line);
  return QStringLiteral("lent");
}

QString ServeService::GiveBack(QLocalSocket* client, ServedLine* line) {
  const auto held = std::find_if(lent_.begin(), lent_.end(), [&](const auto& pair) {
    return pair.first == client && pair.second == line;
  });
  // Only the client that was lent the line gives it back: another's "return" would take the line
  // from under a window in the middle of its transfer.
  if (held == lent_.end()) return QStringLiteral("not lent");
  lent_.erase(held);
  line->TakeBack();
  return QStringLiteral("ok");
}

void ServeService::ClientGone(QLocalSocket* client) {
  for (auto it = lent_.begin(); it != lent_.end();) {
    if (it->first == client) {
      it->second->TakeBack();
      it = lent_.erase(it);
    } else {
      ++it;
    }
  }
}

QString ServeService::Ask(const QString& path, const QString& request, QString& problem,
                          int timeoutMs) {
  QLocalSocket socket;
  socket.connectToServer(path);
  if (!socket.waitForConnected(timeoutMs)) {
    problem = socket.errorString();
    return {};
  }
  std::optional<QString> answer = serve_socket::Exchange(socket, request, timeoutMs);
  if (!answer) {
    problem = QStringLiteral("quorva-serve did not answer");
    return {};
  }
  problem.clear();
  return *answer;
}

}  // namespace quorva
