#pragma once

#include <QFileSystemWatcher>
#include <QLocalServer>
#include <QObject>
#include <QSet>
#include <QTimer>
#include <functional>
#include <memory>
#include <vector>

#include "record/TransferRecorder.h"
#include "serve/ServeConfig.h"
#include "serve/ServedLine.h"

namespace quorva {

// Every line of the service on one event loop: a tick every few milliseconds moves each line on;
// the service's file and the window's settings file are watched and read again when they change
// (or on SIGHUP), a line in a transfer changing only once that transfer has finished; the local
// socket answers the window (lending a line's port) and quorva-serve --status.
class ServeService : public QObject {
  Q_OBJECT

 public:
  // Every line's next step, received or sent, is taken at this tick. A send keeps far more than a
  // tick of the line queued, and a receive is paced as the window's receive editor paces it (at a
  // coarser tick still).
  static constexpr int kTickMs = 20;

  struct Paths {
    QString config;    // quorva-serve.ini
    QString settings;  // the window's Quorva.ini
    QString dataFolder;  // the per-user data folder: the transfer record and the archive
    QString socket;      // the local socket; empty for none
  };
  // Makes the port of a line; tests hand over their own.
  using PortMaker = std::function<std::unique_ptr<SerialComponent>(const ServedLineConfig&)>;

  ServeService(Paths paths, PortMaker makePort = {});
  ~ServeService() override;

  // Reads the files, listens on the socket and opens every line; false, with the reason said and
  // no port touched, when it cannot listen (another service of this user runs, or the socket's
  // folder is not the user's own).
  bool Start();
  // Ends the service: nothing new starts, receives under way go to the archive, transfers under
  // way are recorded as stopped, ports close.
  void Stop();
  // Reads the files again.
  void Reload();

  const std::vector<std::unique_ptr<ServedLine>>& Lines() const { return lines_; }
  ServedLine* Line(const QString& section) const;
  // One line per section of the file: a served line's section, port and what it does now; a
  // section that is not served, with why.
  QStringList Status() const;

  // Where a service started now listens (see serve_socket::ServiceFolder).
  static QString DefaultSocketPath();
  // What this user's running service says to request ("status", "lend COM1", ...), looked for in
  // folders in their order (serve_socket::CandidateFolders()). Empty, with problem set, when none
  // answers: every folder and socket passed over as another user's, then why nothing answered.
  static QString Ask(const QStringList& folders, const QString& request, QString& problem,
                     int timeoutMs = 3000);

 private:
  void Tick();
  // Makes the lines what config says: a line whose port changes closes before its new self
  // opens, a change of its own keys applies on the open port, and a line in a transfer (or lent
  // to the window) changes once that has ended.
  void ApplyConfig(const ServeConfig& config);
  static bool Busy(const ServedLine& line);
  bool ListenOnSocket();
  void TakeClient();
  // The answer to one request of a client: "status", "serves TARGET", "lend TARGET" or
  // "return TARGET".
  QString Answer(const QString& request, QLocalSocket* client);
  // The line on the port target names; none when the service has no line there.
  ServedLine* LineAt(const QString& target) const;
  QString Lend(QLocalSocket* client, ServedLine* line);
  QString GiveBack(QLocalSocket* client, ServedLine* line);
  void ClientGone(QLocalSocket* client);
  // quorva-serve --stop: ends the transfer of the line of that section.
  QString StopLine(const QString& section);

  Paths paths_;
  PortMaker makePort_;
  TransferRecorder recorder_;
  std::vector<std::unique_ptr<ServedLine>> lines_;
  ServeConfig wanted_;                     // the files as last read
  std::vector<ServeConfig::Refused> refused_;
  QSet<QString> waiting_;                  // sections whose change waits for a transfer
  QTimer ticker_;
  QFileSystemWatcher watcher_;
  bool reloadPending_ = false;
  bool stopped_ = false;
  QLocalServer server_;
  // Which window connection has which line lent: only that connection gives it back, and a
  // dropped connection gives back its own.
  std::vector<std::pair<QLocalSocket*, ServedLine*>> lent_;
};

}  // namespace quorva
