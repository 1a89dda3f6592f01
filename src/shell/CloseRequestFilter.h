#pragma once

#include <QAbstractNativeEventFilter>
#include <QtGlobal>
#include <functional>
#include <memory>

class QWidget;

namespace quorva {

// Ends the program on a window manager's close request for the main window that Qt would drop.
// While a modal window is open (the receive editor, the setup dialog, a message), Qt's X11
// platform answers WM_DELETE_WINDOW for the main window by activating the modal window, so its
// close box would do nothing; the main window's close box ends the program wherever it is.
class CloseRequestFilter : public QAbstractNativeEventFilter {
 public:
  struct Atoms {
    quint32 protocols = 0;     // WM_PROTOCOLS
    quint32 deleteWindow = 0;  // WM_DELETE_WINDOW
  };

  // blocked tells whether a modal window would swallow the request; close closes the window.
  CloseRequestFilter(quint32 window, Atoms atoms, std::function<bool()> blocked,
                     std::function<void()> close);

  bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

  // Watches the close requests for window when the program runs on X11; none elsewhere, where
  // nothing is dropped. The filter stays installed while the returned object lives.
  static std::unique_ptr<CloseRequestFilter> InstallFor(QWidget* window,
                                                        std::function<void()> close);
  ~CloseRequestFilter() override;

 private:
  quint32 window_;
  Atoms atoms_;
  std::function<bool()> blocked_;
  std::function<void()> close_;
  bool installed_ = false;
};

}  // namespace quorva
