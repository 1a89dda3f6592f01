#include "shell/RecordSide.h"

#include <QScreen>
#include <QShortcut>

#include "record/RecordPlacement.h"
#include "record/TransferMeter.h"

namespace quorva {

const QString RecordSide::kNoticeTitle = QStringLiteral("Transfer Record");

namespace {

const QKeySequence kRecordKey(Qt::CTRL | Qt::Key_L);

}  // namespace

RecordSide::RecordSide(QWidget* window, QWidget* stopButton, const MachineTable& machines,
                       TransmitSide& transmit, ReceiveSide& receive, ScanSide& scan,
                       Dialogs& dialogs, const QString& dataFolder)
    : mainWindow_(window),
      stopButton_(stopButton),
      machines_(machines),
      transmit_(transmit),
      receive_(receive),
      scan_(scan),
      dialogs_(dialogs) {
  recorder_ = std::make_unique<TransferRecorder>(
      TransferRecorder::Services{dataFolder,
                                 [this](const QString& problem) {
                                   // Not waited for: a transfer repeating on its start signal goes
                                   // on meanwhile.
                                   dialogs_.ShowNotice(kNoticeTitle, problem, MessageIcon::Warning);
                                 },
                                 ReceiveArchive::KeepDays(qgetenv("QUORVA_KEEP_DAYS"))});
  recorder_->SetRecorded([this] {
    if (window_ && window_->isVisible()) window_->Reload();
  });
  transmit_.Transfer().SetRecorder(recorder_.get());
  transmit_.Transfer().SetTransferWatch([this](bool running) { OnTransfer(running); });
  receive_.Receive().SetRecorder(recorder_.get());
  scan_.Scanner().SetRecorder(recorder_.get());
  titleTimer_ = TheClock().CreateTicker(kTitleRefreshMs, [this] { RefreshTitle(); });

  auto* mainKey = new QShortcut(kRecordKey, window);
  connect(mainKey, &QShortcut::activated, this, [this] { ShowRecordWindow(); });
  auto* editorKey = new QShortcut(kRecordKey, &receive_.Window());
  connect(editorKey, &QShortcut::activated, this, [this] { ShowRecordWindowOverEditor(); });
}

RecordSide::~RecordSide() {
  // A window of its own, owned here: it uses the recorder.
  delete window_;
  transmit_.Transfer().SetRecorder(nullptr);
  transmit_.Transfer().SetTransferWatch({});
  receive_.Receive().SetRecorder(nullptr);
  scan_.Scanner().SetRecorder(nullptr);
}

void RecordSide::OnTransfer(bool running) {
  titleTimer_->SetEnabled(running);
  if (running) {
    RefreshTitle();
  } else {
    mainWindow_->setWindowTitle(QStringLiteral("Quorva"));
  }
}

void RecordSide::RefreshTitle() {
  TransferControl& transfer = transmit_.Transfer();
  if (!transfer.Running()) return;
  transfer.SampleMeter();
  mainWindow_->setWindowTitle(TransferTitle(transfer.Running()->machineName, transfer.Meter()));
}

QString RecordSide::OpenRefusal() const {
  if (transmit_.TransferRunning()) {
    return QStringLiteral("A transfer is running: programs open in the editor once it has ended.");
  }
  if (receive_.Window().IsShown()) return QStringLiteral("The editor is open already.");
  return {};
}

void RecordSide::OpenInEditor(const QString& path) {
  if (!OpenRefusal().isEmpty()) return;
  receive_.ShowEditorWith(machines_.CurrentMachine(), path);
}

void RecordSide::ShowRecordWindow() {
  if (!window_) {
    // No parent and no dialog: a window manager keeps a dialog (or any window owned by another)
    // above its main window, where it would hide Stop.
    window_ = new TransferRecordWindow(
        TransferRecordWindow::Services{*recorder_,
                                       [this](const QString& path) { OpenInEditor(path); },
                                       [this] { return OpenRefusal(); }},
        nullptr);
    window_->setWindowFlags(Qt::Window);
    window_->setAttribute(Qt::WA_DeleteOnClose);
    PlaceRecordWindow();
  } else {
    window_->Reload();
  }
  window_->show();
  window_->raise();
  window_->activateWindow();
}

void RecordSide::PlaceRecordWindow() {
  const QScreen* screen = mainWindow_->screen();
  if (screen == nullptr) return;
  // The record window's frame is not known before it is shown: it is taken to be the main
  // window's.
  const QRect mainFrame = mainWindow_->frameGeometry();
  const QSize frame = mainFrame.size() - mainWindow_->geometry().size();
  const QRect stop(stopButton_->mapToGlobal(QPoint(0, 0)), stopButton_->size());
  const QRect place = RecordWindowPlace(screen->availableGeometry(), mainFrame, stop,
                                        window_->size() + frame, kMinimumRecordWidth);
  window_->resize(place.size() - frame);
  window_->move(place.topLeft());
}

void RecordSide::ShowRecordWindowOverEditor() {
  // The editor is modal: the record window goes over it, and a program chosen goes into it as
  // its own Open would put one.
  TransferRecordWindow* self = nullptr;
  TransferRecordWindow over(
      TransferRecordWindow::Services{*recorder_,
                                     [this, &self](const QString& path) {
                                       if (receive_.Editor().LoadProgram(path)) {
                                         self->accept();
                                       }
                                     },
                                     {}},
      &receive_.Window());
  self = &over;
  over.exec();
}

void RecordSide::EndAtExit() {
  transmit_.Transfer().EndTransferAtExit();
  receive_.Receive().EndReceiveAtExit();
}

}  // namespace quorva
