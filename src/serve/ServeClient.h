#pragma once

#include <QLocalSocket>
#include <QString>
#include <QStringList>
#include <optional>

#include "serial/PortControl.h"

namespace quorva {

// The window's side of the service's socket: before the window opens a machine's port it asks a
// running quorva-serve to lend that line, and gives it back when it closes the port. The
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
  QString lent_;  // the target lent to the window now
};

}  // namespace quorva
