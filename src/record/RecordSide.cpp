/*
 * Ties one transfer recorder to the sending side, the receiving side and the main window. The
 * recorder is built at construction and lent to both sides; a watch on transfers switches the
 * ticker that keeps the main window's title current. Ctrl+L opens the record window, modeless from
 * the main window and modal over the editor. The destructor takes back what was lent.
 */
#include "record/RecordSide.h"

#include <QShortcut>

#include "record/TransferMeter.h"

namespace quorva {

const QString RecordSide::kNoticeTitle = QStringLiteral("Transfer Record");

namespace {

const QKeySequence kRecordKey(Qt::CTRL | Qt::Key_L);

}  // namespace

RecordSide::RecordSide(QWidget* window, TransmitSide& transmit, ReceiveSide& receive,
                       Dialogs& dialogs, const QString& dataFolder)
    : mainWindow_(window), transmit_(transmit), receive_(receive), dialogs_(dialogs) {
  recorder_ = std::make_unique<TransferRecorder>(
      TransferRecorder::Services{dataFolder,
                                 [this](const QString& problem) {
                                   // Not waited for: a transfer repeating on its start signal goes
                                   // on meanwhile.
                                   dialogs_.ShowNotice(kNoticeTitle, problem, MessageIcon::Warning);
                                 },
                                 ReceiveArchive::KeepDays(qgetenv("QUORVA_KEEP_DAYS"))});
  // A hidden window is left alone, since ShowRecordWindow reloads an existing one before showing
  // it.
  recorder_->SetRecorded([this] {
    if (window_ && window_->isVisible()) window_->Reload();
  });
  transmit_.Transfer().SetRecorder(recorder_.get());
  transmit_.Transfer().SetTransferWatch([this](bool running) { OnTransfer(running); });
  receive_.Receive().SetRecorder(recorder_.get());
  titleTimer_ = TheClock().CreateTicker(kTitleRefreshMs, [this] { RefreshTitle(); });

  auto* mainKey = new QShortcut(kRecordKey, window);
  connect(mainKey, &QShortcut::activated, this, [this] { ShowRecordWindow(); });
  auto* editorKey = new QShortcut(kRecordKey, &receive_.Window());
  connect(editorKey, &QShortcut::activated, this, [this] { ShowRecordWindowOverEditor(); });
}

// Both sides were given a bare pointer to recorder_, and the watch captures this, so they are
// cleared while the recorder still exists. transmit_ and receive_ must therefore outlive this
// object.
RecordSide::~RecordSide() {
  transmit_.Transfer().SetRecorder(nullptr);
  transmit_.Transfer().SetTransferWatch({});
  receive_.Receive().SetRecorder(nullptr);
}

void RecordSide::OnTransfer(bool running) {
  titleTimer_->SetEnabled(running);
  if (running) {
    RefreshTitle();
  } else {
    mainWindow_->setWindowTitle(QStringLiteral("Quorva"));
  }
}

// A tick with no transfer running changes nothing. The meter is sampled first so that the title
// shows current figures.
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

// Asks again, as a transfer may have begun or the editor opened since the record window last
// asked.
void RecordSide::OpenInEditor(const QString& path) {
  if (!OpenRefusal().isEmpty()) return;
  receive_.ShowEditorWith(path);
}

void RecordSide::ShowRecordWindow() {
  if (!window_) {
    window_ = new TransferRecordWindow(
        TransferRecordWindow::Services{*recorder_,
                                       [this](const QString& path) { OpenInEditor(path); },
                                       [this] { return OpenRefusal(); }},
        mainWindow_);
    // Closing deletes the window, so window_ has to read as null afterwards for the next call to
    // build a new one.
    window_->setAttribute(Qt::WA_DeleteOnClose);
  } else {
    window_->Reload();
  }
  window_->show();
  window_->raise();
  window_->activateWindow();
}

void RecordSide::ShowRecordWindowOverEditor() {
  // The editor is modal: the record window goes over it, and a program chosen goes into it as
  // its own Open would put one.
  TransferRecordWindow* self = nullptr;
  // No refusal is supplied, because OpenRefusal would turn every program down while the editor is
  // shown. exec blocks until the window closes, so self stays valid for the callback; a load that
  // fails leaves the window open for another choice.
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
