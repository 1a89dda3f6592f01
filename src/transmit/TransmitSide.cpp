/*
 * Joins the transmit logic to the pane's widgets and keeps the two in step. A change in a
 * machine's program reaches ShowChange through the watcher that Show installs, and from there goes
 * to that machine's controls; typed edits and queue choices travel the other way, through TakeEdit
 * and the row handler set up in Connect. Both directions share showing_, which marks widget
 * signals caused by the program itself. Button clicks go to send_ or transfer_, and those objects
 * act on the window through the TransmitView and TransferState overrides.
 */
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

// The search goes through all descendants and matches both object name and type, so it gives null
// when either differs.
template <typename T>
T* Child(QWidget* parent, const char* name) {
  return parent->findChild<T*>(QString::fromLatin1(name));
}

}  // namespace

// Members are built in the order the header declares them, whatever the order of this list.
// transfer_ has to come before disk_, blocks_, send_ and loader_, which take references to it, and
// inputGuard_ before send_, because *inputGuard_ is dereferenced here.
TransmitSide::TransmitSide(TransmitPane& pane, SerialComponent& port, MachineTable& machines,
                           MachinePrograms& programs, Dialogs& dialogs,
                           std::function<int()> selected)
    : pane_(pane),
      programs_(programs),
      selected_(std::move(selected)),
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
      disk_(port, machines, programs, *this, transfer_),
      blocks_(port, machines, programs, *this, transfer_, disk_),
      inputGuard_(TheClock().CreateTicker(kInputGuardMs, [this] { transfer_.GuardInput(); })),
      send_(port, machines, programs, *this, transfer_, blocks_, disk_, dialogs, *inputGuard_),
      loader_(programs, *this, transfer_, dialogs) {
  // Show(n) uses all four controls of the set, so it can run only after they have been made.
  for (int n = 0; n < TransmitPane::kCount; ++n) {
    buffers_.at(n) = std::make_unique<PlainTextControl>(pane.Buffer(n));
    queues_.at(n) = std::make_unique<ListWidgetControl>(pane.Queue(n));
    paths_.at(n) = std::make_unique<ListWidgetControl>(pane.Paths(n));
    fileNames_.at(n) = std::make_unique<LineEditControl>(pane.FileName(n));
    Show(n);
  }
  inputGuard_->SetEnabled(true);
  // Wired last, so that filling the widgets in Show reaches neither TakeEdit nor the loader.
  Connect();
}

void TransmitSide::Show(int machine) {
  // The pane may have made a set with something in it (the placeholder's resize hint, its
  // read-only buffer): the program starts as the pane shows it.
  MachineProgram& program = programs_.Program(machine);
  // Only a program with no text, path or queue takes over what the pane holds; any other
  // overwrites the pane below.
  if (program.Text().isEmpty() && program.FilePath().isEmpty() && program.QueueCount() == 0) {
    program.SetReadOnly(buffers_.at(machine)->IsReadOnly());
    program.SetText(buffers_.at(machine)->Text());
    program.SetFilePath(fileNames_.at(machine)->Text());
  }
  // These four cover the whole starting state: kText brings in anything appended so far, and
  // kQueue also sets the current row.
  for (const auto change : {MachineProgram::Change::kReadOnly, MachineProgram::Change::kText,
                            MachineProgram::Change::kQueue, MachineProgram::Change::kFilePath}) {
    ShowChange(machine, change, QString());
  }
  programs_.Program(machine).Watch(
      [this, machine](MachineProgram::Change change, const QString& appended) {
        ShowChange(machine, change, appended);
      });
}

void TransmitSide::ShowChange(int machine, MachineProgram::Change change, const QString& appended) {
  const MachineProgram& program = programs_.Program(machine);
  // The former value is put back at the end rather than false, so a change shown from within
  // another leaves the flag up until the outer one is done.
  const bool wasShowing = showing_;
  showing_ = true;
  switch (change) {
    case MachineProgram::Change::kText:
      buffers_.at(machine)->SetText(program.Text());
      break;
    case MachineProgram::Change::kAppended:
      buffers_.at(machine)->AppendText(appended);
      break;
    case MachineProgram::Change::kMark:
      // A mark without length is only a position, so the caret moves there and nothing is
      // selected.
      if (program.MarkLength() > 0) {
        buffers_.at(machine)->Select(program.MarkStart(), program.MarkLength());
      } else {
        buffers_.at(machine)->SetCaret(program.MarkStart());
      }
      break;
    case MachineProgram::Change::kReadOnly:
      buffers_.at(machine)->SetReadOnly(program.IsReadOnly());
      break;
    case MachineProgram::Change::kQueue: {
      ListControl& queue = *queues_.at(machine);
      ListControl& paths = *paths_.at(machine);
      // Both lists are refilled in one loop, so a row number means the same file in each. The
      // index is set last because its row must exist first.
      queue.Clear();
      paths.Clear();
      for (int row = 0; row < program.QueueCount(); ++row) {
        queue.Add(program.QueueName(row));
        paths.Add(program.QueuePath(row));
      }
      queue.SetCurrentIndex(program.QueueIndex());
      paths.SetCurrentIndex(program.QueueIndex());
      break;
    }
    case MachineProgram::Change::kQueueIndex:
      queues_.at(machine)->SetCurrentIndex(program.QueueIndex());
      paths_.at(machine)->SetCurrentIndex(program.QueueIndex());
      break;
    case MachineProgram::Change::kFilePath:
      fileNames_.at(machine)->SetText(program.FilePath());
      break;
  }
  showing_ = wasShowing;
}

void TransmitSide::TakeEdit(int machine) {
  // Text that ShowChange is writing came from the program, and handing it back would count it as
  // an edit by the operator.
  if (showing_) return;
  MachineProgram& program = programs_.Program(machine);
  QString text = buffers_.at(machine)->Text();
  // The widget also reports the program's own appends as it takes them in: nothing new then.
  if (text != program.Text()) program.TakeEditedText(std::move(text));
}

// Members are destroyed in reverse order of declaration, so loader_, send_ and the ticker, whose
// callback uses transfer_, go before transfer_ does.
TransmitSide::~TransmitSide() = default;

void TransmitSide::Connect() {
  // selected_ is asked at each click, so Send acts on the machine selected at that moment.
  connect(pane_.SendButton(), &QPushButton::clicked, this, [this] { send_.Send(selected_()); });
  pane_.SendButton()->installEventFilter(this);
  // clicked comes from a user's click but not from setChecked, so the logic can move the button by
  // that without being called back.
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
  // The repeat panel's Cancel stays down once pressed, until the wait it cancels has ended.
  connect(Child<QPushButton>(pane_.RepeatPanel(), "Check1"), &QPushButton::toggled, this,
          [this](bool down) {
            // Only going down cancels; the button coming up again passes here without effect.
            if (down) send_.CancelWait();
          });
  for (int n = 0; n < TransmitPane::kCount; ++n) {
    // The operator's choice of a queued file loads it; the program's own selections do not
    // signal (see ListWidgetControl).
    connect(pane_.Queue(n), &QListWidget::currentRowChanged, this, [this, n](int row) {
      // Row -1 means that the list has no current row, as after it is cleared, so there is nothing
      // to load.
      if (showing_ || row < 0) return;
      // The index goes into the program before the load, since the loader is told only the
      // machine. The path list is moved by hand to keep its row equal to the queue's.
      programs_.Program(n).TakeChosenQueueIndex(row);
      paths_.at(n)->SetCurrentIndex(row);
      loader_.LoadQueuedFile(n);
    });
    connect(pane_.Buffer(n), &QPlainTextEdit::textChanged, this, [this, n] { TakeEdit(n); });
    // A text edit receives its mouse events on the viewport, so the filter has to sit there.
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
  // Qt delivers the second press of a quick pair as a double click, which a button also takes as a
  // press, so both types must be caught.
  const bool press =
      event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick;
  // A press on Send that cannot start anything (a late press meant for Stop, which stood there a
  // moment ago) never makes the button go down, so its release, however late, clicks nothing.
  if (press && watched == pane_.SendButton() && !send_.TakesClicks()) return true;
  // The note is shown and the press still goes on to the buffer, since only the Send case above
  // returns true.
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

void TransmitSide::ResetTransferProgress() {
  progress_.SetValue(0);
  progress_.Hide();
  percent_.SetText(QStringLiteral("0%"));
  percent_.Hide();
}

void TransmitSide::SetPreparingBar(int left, int right) {
  // Left and right are layout units: 300 and 1200 give a bar 900 wide. When they are equal or
  // reversed, the width stays at 1 unit.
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
