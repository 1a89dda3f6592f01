#pragma once

#include <QFileSystemWatcher>
#include <QLocalServer>
#include <QObject>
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

  // Reads the files and opens every line; false when there is no line to serve (the problems have
  // been said).
  bool Start();
  // Ends the service: nothing new starts, receives under way go to the archive, transfers under
  // way are recorded as stopped, ports close.
  void Stop();
  // Reads the files again.
  void Reload();

  const std::vector<std::unique_ptr<ServedLine>>& Lines() const { return lines_; }
  ServedLine* Line(const QString& section) const;
  // One line per served line: its section, port and what it does now.
  QStringList Status() const;

  // The socket's path for this user: $XDG_RUNTIME_DIR/quorva/serve.sock.
  static QString DefaultSocketPath();
  // What the running service at path says to request ("status", "lend COM1", ...); empty with
  // problem set when it cannot be reached.
  static QString Ask(const QString& path, const QString& request, QString& problem,
                     int timeoutMs = 3000);

 private:
  void Tick();
  void ApplyConfig(const ServeConfig& config);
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

  Paths paths_;
  PortMaker makePort_;
  TransferRecorder recorder_;
  std::vector<std::unique_ptr<ServedLine>> lines_;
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
