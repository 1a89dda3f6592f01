/*
 * Watches the application's native X11 events for a request to close one window, and runs the
 * close callback itself when the blocked callback says a modal window is in the way. InstallFor
 * looks up the two atoms, builds the filter and installs it; from then on nativeEventFilter lets
 * every other event through to Qt. The destructor takes the filter out again. Built without XCB,
 * InstallFor returns null and the filter passes everything on.
 */
#include "shell/CloseRequestFilter.h"

#include <QApplication>
#include <QByteArray>
#include <QWidget>
#include <cstdlib>
#include <utility>

#ifdef QUORVA_HAVE_XCB
#include <xcb/xcb.h>
#endif

namespace quorva {

CloseRequestFilter::CloseRequestFilter(quint32 window, Atoms atoms, std::function<bool()> blocked,
                                       std::function<void()> close)
    : window_(window), atoms_(atoms), blocked_(std::move(blocked)), close_(std::move(close)) {}

CloseRequestFilter::~CloseRequestFilter() {
  // Only InstallFor sets installed_, so a filter built directly is not removed here. The
  // application object may already be gone when the filter is destroyed.
  if (installed_ && QCoreApplication::instance() != nullptr) {
    QCoreApplication::instance()->removeNativeEventFilter(this);
  }
}

bool CloseRequestFilter::nativeEventFilter(const QByteArray& eventType, void* message,
                                           qintptr* /*result*/) {
#ifdef QUORVA_HAVE_XCB
  if (eventType != QByteArrayLiteral("xcb_generic_event_t") || message == nullptr) return false;
  const auto* event = static_cast<const xcb_generic_event_t*>(message);
  // The top bit marks an event sent by another client, so it is masked off: a sent client message
  // arrives as 161, which is 33 + 128, and must still match 33.
  if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE) return false;
  const auto* request = static_cast<const xcb_client_message_event_t*>(message);
  if (request->format != 32 || request->window != window_ || request->type != atoms_.protocols ||
      request->data.data32[0] != atoms_.deleteWindow) {
    return false;
  }
  // Unblocked, Qt delivers it as it should.
  if (!blocked_()) return false;
  // Returning true after this tells Qt the event is dealt with, so it is not handled a second
  // time.
  close_();
  return true;
#else
  Q_UNUSED(eventType);
  Q_UNUSED(message);
  return false;
#endif
}

std::unique_ptr<CloseRequestFilter> CloseRequestFilter::InstallFor(QWidget* window,
                                                                   std::function<void()> close) {
#ifdef QUORVA_HAVE_XCB
  auto* x11 = qApp != nullptr ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  if (x11 == nullptr || x11->connection() == nullptr) return nullptr;
  xcb_connection_t* connection = x11->connection();
  const auto intern = [connection](const char* name) -> quint32 {
    // The 0 asks the server to create the atom if it does not exist yet. The reply belongs to the
    // caller and is freed below; a result of 0 means the lookup failed.
    const xcb_intern_atom_cookie_t cookie =
        xcb_intern_atom(connection, 0, static_cast<uint16_t>(qstrlen(name)), name);
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    if (reply == nullptr) return 0;
    const quint32 atom = reply->atom;
    std::free(reply);
    return atom;
  };
  const Atoms atoms{intern("WM_PROTOCOLS"), intern("WM_DELETE_WINDOW")};
  if (atoms.protocols == 0 || atoms.deleteWindow == 0) return nullptr;
  auto filter = std::make_unique<CloseRequestFilter>(
      static_cast<quint32>(window->winId()), atoms,
      [window] {
        // Asked anew at each request. The window is held as a plain pointer, so it must outlive
        // the filter.
        QWidget* modal = QApplication::activeModalWidget();
        return modal != nullptr && modal != window;
      },
      std::move(close));
  qApp->installNativeEventFilter(filter.get());
  filter->installed_ = true;
  return filter;
#else
  Q_UNUSED(window);
  Q_UNUSED(close);
  return nullptr;
#endif
}

}  // namespace quorva
