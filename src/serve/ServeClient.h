#pragma once

#include <QLocalSocket>
#include <QString>
#include <QStringList>
#include <optional>

#include "serial/PortControl.h"

namespace quorva {

// The window's side of the service's socket. At a machine's selection the window asks a running
// quorva-serve whether it serves the machine's line; a served line stays the service's, and the
// window borrows it for each transfer of its own and gives it back when the transfer ends. The
// connection stays open while the window runs, so a window that ends or dies gives every line
// back. Without a running service nothing is asked and the window opens its ports as always.
// The service is looked for afresh whenever the window has no connection, so one started (or
// started again) after the window is found the next time a port opens.
class ServeClient : public PortLender {
 public:
  static constexpr int kAnswerMs = 2000;

  // folders: where the service's socket may be, looked at in their order
  // (serve_socket::CandidateFolders()).
  explicit ServeClient(QStringList folders);

  std::optional<QString> ServedBy(int portIndex) override;
  std::optional<QString> Borrow(int portIndex) override;
  void GiveBack() override;

 private:
  // The service's answer to request; nothing when no service answers.
  std::optional<QString> Ask(const QString& request);

  // Connects to this user's running service; false when there is none.
  bool Connect();

  QStringList folders_;
  QStringList refusedSaid_;  // each refused folder or socket is said once
  QLocalSocket socket_;
  QStringList lent_;  // the targets lent to the window now
};

}  // namespace quorva
