#include "transmit/TransmitSide.h"

#include <QApplication>
#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <algorithm>

#include "common/LayoutUnits.h"

namespace quorva {

namespace {

constexpr int kInputGuardMs = 100;
constexpr int kPreparingWidth = 2895;
constexpr int kBarTop = 360;
constexpr int kBarHeight = 30;

template <typename T>
T* Child(QWidget* parent, const char* name) {
  return parent->findChild<T*>(QString::fromLatin1(name));
}

}  // namespace

TransmitSide::TransmitSide(TransmitPane& pane, SerialComponent& port, MachineTable& machines,
                           PortControl& control, Dialogs& dialogs)
    : pane_(pane),
      preparing_(pane.PreparingNotice()),
      preparingCaption_(Child<QLabel>(pane.PreparingNotice(), "Label7")),
      progress_(pane.Progress()),
      percent_(pane.Percent()),
      sendButton_(pane.SendButton()),
      pause_(pane.PauseButton()),
      stop_(pane.StopButton()),
      waiting_(pane.WaitingPanel()),
      repeat_(pane.RepeatPanel()),
      repeatCaption_(Child<QLabel>(pane.RepeatPanel(), "Label11")),
      repeatCancel_(Child<QPushButton>(pane.RepeatPanel(), "Check1")),
      transfer_(port, *this),
      disk_(port, machines, control, *this, transfer_),
      blocks_(port, machines, control, *this, transfer_, disk_),
      timer2_(TheClock().CreateTicker(kInputGuardMs, [this] { transfer_.GuardInput(); })),
      send_(port, machines, *this, transfer_, blocks_, disk_, dialogs, *timer2_),
      loader_(machines, *this, transfer_, dialogs) {
  for (int n = 0; n < TransmitPane::kCount; ++n) {
    buffers_.at(n) = std::make_unique<PlainTextControl>(pane.Buffer(n));
    queues_.at(n) = std::make_unique<ListWidgetControl>(pane.Queue(n));
    paths_.at(n) = std::make_unique<ListWidgetControl>(pane.Paths(n));
    fileNames_.at(n) = std::make_unique<LineEditControl>(pane.FileName(n));
  }
  timer2_->SetEnabled(true);
  Connect();
}

TransmitSide::~TransmitSide() = default;

void TransmitSide::Connect() {
  connect(pane_.SendButton(), &QPushButton::clicked, this, [this] { send_.Send(); });
  pane_.SendButton()->installEventFilter(this);
  connect(pane_.PauseButton(), &QPushButton::clicked, this,
          [this](bool down) { transfer_.OnPauseToggled(down); });
  connect(pane_.StopButton(), &QPushButton::clicked, this, [this] { transfer_.StopTransfer(); });
  QFrame* waiting = pane_.WaitingPanel();
  connect(Child<QPushButton>(waiting, "Command1"), &QPushButton::clicked, this,
          [this] { send_.DontWait(); });
  connect(Child<QPushButton>(waiting, "Command2"), &QPushButton::clicked, this,
          [this] { send_.ExplainWait(); });
  connect(Child<QPushButton>(waiting, "Command3"), &QPushButton::clicked, this,
          [this] { send_.CancelWait(); });
  for (int n = 0; n < TransmitPane::kCount; ++n) {
    // The operator's choice of a queued file loads it; the program's own selections do not
    // signal (see ListWidgetControl).
    connect(pane_.Queue(n), &QListWidget::currentRowChanged, this, [this, n](int row) {
      if (row >= 0) loader_.LoadQueuedFile(n);
    });
    pane_.Buffer(n)->viewport()->installEventFilter(this);
  }
}

bool TransmitSide::TransferRunning() const {
  return transfer_.IsTransferRunning();
}

void TransmitSide::SetWaitingPanelForm(WaitingPanelForm form) {
  pane_.SetWaitingPanelForm(form);
}

bool TransmitSide::WaitPanelShown() const {
  return pane_.WaitPanelShown();
}

bool TransmitSide::eventFilter(QObject* watched, QEvent* event) {
  const bool press = event->type() == QEvent::MouseButtonPress ||
                     event->type() == QEvent::MouseButtonDblClick;
  // A press on Send that cannot start anything (a late press meant for Stop, which stood there a
  // moment ago) never makes the button go down, so its release, however late, clicks nothing.
  if (press && watched == pane_.SendButton() && !send_.TakesClicks()) return true;
  if (event->type() == QEvent::MouseButtonPress) {
    for (int n = 0; n < TransmitPane::kCount; ++n) {
      if (watched == pane_.Buffer(n)->viewport()) {
        loader_.ShowLargeFileNote(n);
        break;
      }
    }
  }
  return QObject::eventFilter(watched, event);
}

void TransmitSide::MoveMachineControlsDown(int deleted) {
  const auto copyList = [](ListControl& to, const ListControl& from) {
    to.Clear();
    for (int row = 0; row < from.Count(); ++row) to.Add(from.Item(row));
    to.SetCurrentIndex(from.CurrentIndex());
  };
  for (int n = std::max(deleted, 1); n < TransmitPane::kCount; ++n) {
    if (n + 1 == TransmitPane::kCount) {
      Buffer(n).SetReadOnly(false);
      Buffer(n).SetText(QString());
      Queue(n).Clear();
      Paths(n).Clear();
      FileNameBox(n).SetText(QString());
      continue;
    }
    // Read-only first: a large listing stays a listing in its new place.
    Buffer(n).SetReadOnly(Buffer(n + 1).IsReadOnly());
    Buffer(n).SetText(Buffer(n + 1).Text());
    copyList(Queue(n), Queue(n + 1));
    copyList(Paths(n), Paths(n + 1));
    FileNameBox(n).SetText(FileNameBox(n + 1).Text());
  }
}

void TransmitSide::SetPreparingBar(int left, int right) {
  if (QFrame* bar = Child<QFrame>(pane_.PreparingNotice(), "Line26")) {
    bar->setGeometry(UnitsToPixels(left, kBarTop, std::max(right - left, 1), kBarHeight));
  }
}

int TransmitSide::PreparingPanelWidth() const {
  return kPreparingWidth;
}

void TransmitSide::SetBusyCursor(bool busy) {
  busy_.Set(busy);
}

}  // namespace quorva
