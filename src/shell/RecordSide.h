#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <memory>

#include "common/Clock.h"
#include "common/Dialogs.h"
#include "config/MachineTable.h"
#include "portscan/ScanSide.h"
#include "receive/ReceiveSide.h"
#include "record/TransferRecordWindow.h"
#include "record/TransferRecorder.h"
#include "transmit/TransmitSide.h"

namespace quorva {

// The transfer record's side of the main window: the recorder behind the senders and the
// receive, the rate and time left in the window's title while a transfer runs, and the record
// window that Ctrl+L opens from the main window and from the receive editor.
class RecordSide : public QObject {
  Q_OBJECT

 public:
  static constexpr int kTitleRefreshMs = 500;
  static const QString kNoticeTitle;

  // The record window is never narrower than this where it opens over the main window.
  static constexpr int kMinimumRecordWidth = 480;

  // stopButton: the main window's Stop, which the record window leaves in sight where it opens.
  // dataFolder: the per-user data folder; empty keeps no record.
  RecordSide(QWidget* window, QWidget* stopButton, const MachineTable& machines,
             TransmitSide& transmit, ReceiveSide& receive, ScanSide& scan, Dialogs& dialogs,
             const QString& dataFolder);
  ~RecordSide() override;

  TransferRecorder& Recorder() { return *recorder_; }

  // Ctrl+L in the main window: the record window beside it, a window of its own that is not kept
  // above the main window, so that the main window comes to the front when it is activated and
  // stays usable, Stop included.
  void ShowRecordWindow();
  // Ctrl+L in the receive editor: the record window over it, opening programs into it.
  void ShowRecordWindowOverEditor();
  TransferRecordWindow* RecordWindow() const { return window_; }

  // The program is closing: what runs is recorded, and a receive's program kept.
  void EndAtExit();

 private:
  void OnTransfer(bool running);
  void RefreshTitle();
  QString OpenRefusal() const;
  void OpenInEditor(const QString& path);
  void PlaceRecordWindow();

  QWidget* mainWindow_;
  QWidget* stopButton_;
  const MachineTable& machines_;
  TransmitSide& transmit_;
  ReceiveSide& receive_;
  ScanSide& scan_;
  Dialogs& dialogs_;
  std::unique_ptr<TransferRecorder> recorder_;
  std::unique_ptr<Ticker> titleTimer_;
  QPointer<TransferRecordWindow> window_;
};

}  // namespace quorva
