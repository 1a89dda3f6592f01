/*
 * Runs the served lines from one timer and one configuration. Start() reads the files, claims the
 * socket and opens the lines; after that Tick() drives them and takes up a changed file.
 * ApplyConfig() brings lines_ into step with wanted_, leaving busy lines as they are and naming
 * them in waiting_ so that later ticks try again. Clients on the socket send one-line requests,
 * which Answer() turns into a status, a stopped transfer or a lent line; lent_ remembers which
 * client has which line.
 */
#include "serve/ServeService.h"

#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <QStandardPaths>
#include <algorithm>

#include "common/Logging.h"
#include "serial/PortDriver.h"
#include "serial/QtSerialComponent.h"
#include "serve/ServeRendezvous.h"
#include "serve/ServeSocket.h"

namespace quorva {

namespace {

std::unique_ptr<SerialComponent> RealPort(const ServedLineConfig& line) {
  auto driver = std::make_unique<PortDriver>();
  driver->SetTarget(line.target);
  auto port = std::make_unique<QtSerialComponent>(std::move(driver));
  port->SetBulkVirtualLine(true);
  // A benchmark's pseudo-terminals stand for real lines (bench_serve_feed).
  port->SetPaceVirtualLine(qEnvironmentVariableIntValue("QUORVA_PACE_PSEUDO_TERMINALS") == 1);
  port->SetLogName(QStringLiteral("[%1]").arg(line.section));
  return port;
}

// A request or an answer on the socket: one line of text, never longer than this.
constexpr qint64 kMostRequestBytes = 4096;

}  // namespace

// One recorder is shared: each ServedLine is given the same one, so it has to outlive them. An
// empty makePort falls back to RealPort; passing one lets the lines run on other ports.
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

// Fails only when the socket cannot be claimed; with an empty paths_.socket there is none to claim
// and the lines are served without one. A configuration without lines is no failure either, since
// a reload may bring some.
bool ServeService::Start() {
  wanted_ = ReadServeConfig(paths_.config, paths_.settings);
  for (const QString& problem : wanted_.problems) qCWarning(lcSerial).noquote() << problem;
  // A service that does not start (another one runs, the socket's folder is planted) touches no
  // port.
  if (!paths_.socket.isEmpty() && !ListenOnSocket()) return false;
  ApplyConfig(wanted_);
  for (const QString& path : {paths_.config, paths_.settings}) {
    if (QFileInfo::exists(path)) watcher_.addPath(path);
  }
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
  // Only noted here and read at the next tick, so several signals from one save can end in one
  // reading.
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
    QString text = QStringLiteral("[%1] %2 on %3: %4")
                       .arg(line->Config().section, line->Config().machineName,
                            line->Config().portText, line->StatusText());
    // Until the change is applied, the text above shows the settings the line still runs with.
    if (waiting_.contains(line->Config().section)) {
      text += QStringLiteral(" (a change of quorva-serve.ini waits for the transfer to end)");
    }
    status << text;
  }
  for (const ServeConfig::Refused& refused : refused_) {
    status << QStringLiteral("[%1] not served: %2").arg(refused.section, refused.problem);
  }
  return status;
}

void ServeService::Tick() {
  if (reloadPending_) {
    reloadPending_ = false;
    qCInfo(lcSerial).noquote() << "reading" << QDir::toNativeSeparators(paths_.config) << "again";
    wanted_ = ReadServeConfig(paths_.config, paths_.settings);
    for (const QString& problem : wanted_.problems) qCWarning(lcSerial).noquote() << problem;
    ApplyConfig(wanted_);
  } else if (!waiting_.isEmpty()) {
    // The file is not read again here: the last reading is tried at each tick until no line is
    // waiting any more. Lines that already match come through untouched.
    ApplyConfig(wanted_);
  }
  for (const auto& line : lines_) line->Tick();
}

bool ServeService::Busy(const ServedLine& line) {
  // A lent line is the window's until it gives it back.
  return line.InTransfer() || line.CurrentState() == ServedLine::State::kLent;
}

// Works in three passes: match the file's lines to running ones by section, end what the file no
// longer has, then open what is still empty in kept. Until the end waiting_ holds the previous
// round's names, which is how a wait is logged once and not at each tick. Lent lines count as busy
// and are carried over, so the pointers in lent_ stay valid.
void ServeService::ApplyConfig(const ServeConfig& config) {
  refused_ = config.refused;
  QSet<QString> waiting;
  // The lines in the file's order; an empty place is a line to open once the old ones are closed,
  // so that a line's new self never opens while its old self holds the port.
  std::vector<std::unique_ptr<ServedLine>> kept(config.lines.size());
  // Moves a running line out of lines_ and leaves a null there, which later searches and the pass
  // over the remaining lines have to skip.
  const auto take = [&](const QString& section) -> std::unique_ptr<ServedLine> {
    for (auto& old : lines_) {
      if (old && old->Config().section == section) return std::move(old);
    }
    return nullptr;
  };
  for (std::size_t i = 0; i < config.lines.size(); ++i) {
    const ServedLineConfig& next = config.lines[i];
    std::unique_ptr<ServedLine> line = take(next.section);
    if (!line) continue;
    if (line->Config() == next) {
      kept[i] = std::move(line);
    } else if (Busy(*line)) {
      if (!waiting_.contains(next.section)) {
        qCInfo(lcSerial).noquote() << QStringLiteral("[%1] changed; the change waits for %2 to end")
                                          .arg(next.section, line->ActivityText());
      }
      waiting.insert(next.section);
      kept[i] = std::move(line);
    } else if (!NeedsNewPort(line->Config(), next)) {
      qCInfo(lcSerial).noquote() << DescribeLine(next);
      line->Apply(next);
      kept[i] = std::move(line);
    } else {
      qCInfo(lcSerial).noquote() << QStringLiteral("[%1] changed; its port opens again")
                                        .arg(next.section);
      // kept[i] stays empty, and line is destroyed at the end of this round, before the last pass
      // opens the port again.
      line->Stop();
    }
  }
  // What is left in lines_ has no place in config.lines: its section was deleted, renamed or
  // refused for a problem.
  for (auto& old : lines_) {
    if (!old) continue;
    if (Busy(*old)) {
      // A line taken out of the file ends once its transfer has.
      if (!waiting_.contains(old->Config().section)) {
        qCInfo(lcSerial).noquote()
            << QStringLiteral("[%1] is no longer in the file; it ends once %2 has ended")
                   .arg(old->Config().section, old->ActivityText());
      }
      waiting.insert(old->Config().section);
      // Goes behind the places of config.lines, so kept[i] still belongs to config.lines[i] below.
      // With two lines in the file and one ending, the ending one is kept[2].
      kept.push_back(std::move(old));
      continue;
    }
    qCInfo(lcSerial).noquote() << QStringLiteral("[%1] is no longer served").arg(old->Config().section);
    old->Stop();
  }
  for (std::size_t i = 0; i < config.lines.size(); ++i) {
    if (kept[i]) continue;
    qCInfo(lcSerial).noquote() << DescribeLine(config.lines[i]);
    kept[i] = std::make_unique<ServedLine>(config.lines[i], makePort_(config.lines[i]), recorder_);
    kept[i]->Start();
  }
  lines_ = std::move(kept);
  waiting_ = std::move(waiting);
}

QString ServeService::DefaultSocketPath() {
  return QDir(serve_socket::ServiceFolder())
      .filePath(QString::fromLatin1(serve_socket::kSocketName));
}

// The order matters: the folder is made and checked, a running service is looked for, and only
// then is the old socket removed. Removing it sooner would cut a running service off from new
// clients.
bool ServeService::ListenOnSocket() {
  const QString folder = QFileInfo(paths_.socket).absolutePath();
  if (const QString problem = serve_socket::PrepareServiceFolder(folder); !problem.isEmpty()) {
    qCWarning(lcSerial).noquote() << problem << "quorva-serve does not start.";
    return false;
  }
  QStringList folders = serve_socket::CandidateFolders();
  if (!folders.contains(folder)) {
    qCWarning(lcSerial).noquote() << "the window does not look for the socket in" << folder
                                  << "- it looks in" << folders.join(QStringLiteral(", "));
    // Added so that a service on this very socket is found as well, before the socket is removed
    // below.
    folders << folder;
  }
  // One service per user: another, wherever a window would find it, holds the lines already. A
  // socket left by a service that died is taken over.
  QLocalSocket running;
  QStringList refused;
  const QString found = serve_socket::ConnectToService(running, folders, refused, 1000);
  for (const QString& problem : refused) qCWarning(lcSerial).noquote() << problem;
  // Connecting is not enough: a service counts as running once it has answered "status" in time.
  if (!found.isEmpty() &&
      serve_socket::Exchange(running, QStringLiteral("status"), 1000).has_value()) {
    qCWarning(lcSerial).noquote() << "quorva-serve is already running for this user on" << found;
    return false;
  }
  running.abort();
  // Where sockets are files, listen() fails on a name that exists, even if nobody accepts there
  // any more.
  QLocalServer::removeServer(paths_.socket);
  server_.setSocketOptions(QLocalServer::UserAccessOption);
  if (!server_.listen(paths_.socket)) {
    qCWarning(lcSerial).noquote() << "cannot listen on" << paths_.socket << "-"
                                  << server_.errorString();
    return false;
  }
  qCInfo(lcSerial).noquote() << "the window and quorva-serve --status find the service on"
                             << paths_.socket;
  return true;
}

void ServeService::TakeClient() {
  // One signal may stand for several waiting connections, so the queue is emptied.
  while (QLocalSocket* client = server_.nextPendingConnection()) {
    if (!serve_socket::PeerIsOwnUser(*client)) {
      qCWarning(lcSerial) << "refused a connection on the socket from another user";
      client->abort();
      client->deleteLater();
      continue;
    }
    connect(client, &QLocalSocket::readyRead, this, [this, client] {
      // A read may bring half a request or several: whole lines are answered in order, and half a
      // line stays buffered for the next signal. A status can span several lines, so kAnswerEnd
      // marks where an answer ends.
      while (client->canReadLine()) {
        const QByteArray line = client->readLine(kMostRequestBytes).trimmed();
        const QString answer = Answer(QString::fromUtf8(line), client);
        client->write(answer.toUtf8() + serve_socket::kAnswerEnd);
      }
      // What is left has no line end yet; the limit keeps a peer that never ends its line from
      // filling memory.
      if (client->bytesAvailable() > kMostRequestBytes) {
        qCWarning(lcSerial) << "a peer on the socket sent a request too long; it is dropped";
        client->abort();
      }
    });
    connect(client, &QLocalSocket::disconnected, this, [this, client] {
      // Also covers a window that crashed: its lines go back to the service when the connection
      // drops.
      ClientGone(client);
      client->deleteLater();
    });
  }
}

// "stop" takes a section name, while "serves", "lend" and "return" take a port as text. Only the
// first space splits, so "stop lathe 1" names the section "lathe 1".
QString ServeService::Answer(const QString& request, QLocalSocket* client) {
  const qsizetype space = request.indexOf(u' ');
  const QString verb = space < 0 ? request : request.left(space);
  const QString argument = space < 0 ? QString() : request.mid(space + 1).trimmed();
  if (verb == u"status") return Status().join(u'\n');
  if (verb == u"stop") return StopLine(argument);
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

QString ServeService::StopLine(const QString& section) {
  ServedLine* line = Line(section);
  if (!line) return QStringLiteral("no line [%1] is served").arg(section);
  // Read before stopping, since the answer tells what the line was doing until then.
  const QString activity = line->ActivityText();
  if (!line->StopTransfer(QStringLiteral("stopped with quorva-serve --stop"))) {
    return QStringLiteral("[%1] is in no transfer: %2").arg(section, line->StatusText());
  }
  qCInfo(lcTransfer).noquote() << QStringLiteral("[%1] %2: stopped with quorva-serve --stop")
                                      .arg(section, activity);
  return QStringLiteral("stopped: [%1] was %2").arg(section, activity);
}

ServedLine* ServeService::LineAt(const QString& target) const {
  // Places are compared and not the texts, so a link to a device finds the line configured with
  // the device itself.
  const QString place = PortPlace(ReadPortTarget(target));
  for (const auto& line : lines_) {
    if (PortPlace(line->Config().target) == place) return line.get();
  }
  return nullptr;
}

QString ServeService::Lend(QLocalSocket* client, ServedLine* line) {
  if (line->CurrentState() == ServedLine::State::kLent) {
    // A client that asks twice gets "lent" again without a second entry in lent_, so one "return"
    // is enough.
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

// A client may hold several lines, so the whole list is walked; erase() gives the next entry,
// which is why the iterator moves on only in the other branch.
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

// The client's side: it opens its own connection and uses no member of a service. An empty problem
// marks success, so callers should test that and not the answer. timeoutMs holds for each
// connection and again for the exchange, so the call can take longer than that.
QString ServeService::Ask(const QStringList& folders, const QString& request, QString& problem,
                          int timeoutMs) {
  QLocalSocket socket;
  QStringList refused;
  const QString path = serve_socket::ConnectToService(socket, folders, refused, timeoutMs);
  if (path.isEmpty()) {
    refused << QStringLiteral(
                   "quorva-serve is not running for this user (no service listens in %1)")
                   .arg(folders.join(QStringLiteral(", ")));
    problem = refused.join(u'\n');
    return {};
  }
  std::optional<QString> answer = serve_socket::Exchange(socket, request, timeoutMs);
  if (!answer) {
    problem = QStringLiteral("quorva-serve on %1 did not answer").arg(path);
    return {};
  }
  problem.clear();
  return *answer;
}

}  // namespace quorva
