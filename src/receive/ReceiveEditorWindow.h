#pragma once

#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <array>
#include <memory>

#include "common/BusyCursor.h"
#include "common/PictureBox.h"
#include "common/PlainTextControl.h"
#include "common/WidgetControls.h"
#include "receive/ReceiveEditorView.h"

namespace quorva {

class ReceiveEditor;

// The receive editor "Editor" (rxedit): the modal window in which received programs arrive and
// a port scan shows its sample and results. It is made once and shown again and again; each
// closing returns it to the state it was made in (text, notes, band and auto-scan panel), as a
// window unloaded and loaded anew. Its commands are signals: ConnectCommands wires them to the
// editor's logic (the close box gives exitRequested, as the Exit picture does); the port scan
// takes the auto-scan panel's helpRequested and saveParametersRequested.
class ReceiveEditorWindow : public QDialog, public ReceiveEditorView {
  Q_OBJECT

 public:
  static constexpr int kWidth = 8535;
  static constexpr int kHeight = 7590;

  explicit ReceiveEditorWindow(QWidget* parent = nullptr);
  ~ReceiveEditorWindow() override;

  // showing/closed to OnShowing/OnClosed, the toolbar to Exit, Clear, Open, Save and Enqueue.
  // The editor must outlive the window.
  void ConnectCommands(ReceiveEditor& editor);

  // Runs exec(): showing is emitted before the window appears, closed once it has gone.
  void ShowModal() override;
  bool IsShown() const override { return shown_; }
  void Close() override;
  int Width() const override;

  TextControl& FileNameBox() override { return fileNameControl_; }
  TextControl& TextArea() override { return *textControl_; }
  LabelControl& MachineName() override { return machineNameControl_; }
  void SetAddressEnabled(bool enabled) override;
  void SetBusyCursor(bool busy) override;

  Control& OverflowNote() override { return overflowNoteControl_; }
  Control& ScanNote() override { return scanNoteControl_; }
  Control& AutoScanPanel() override { return autoScanControl_; }
  ToggleControl& FlowDetected() override { return flowDetected_; }
  ToggleControl& RateDetected() override { return rateDetected_; }
  ToggleControl& WordLengthDetected() override { return wordLengthDetected_; }
  ToggleControl& ParityDetected() override { return parityDetected_; }
  LabelControl& FlowResult() override { return flowResult_; }
  LabelControl& ScanPortNumber() override { return scanPortNumber_; }
  LabelControl& ScanSetting() override { return scanSetting_; }

  void SetBandVisible(bool visible) override;
  int BandLeft(int picture) const override;
  void SetBandLeft(int picture, int left) override;

  // The text area as the program sees it, positions in raw characters.
  PlainTextControl& Text() { return *textControl_; }
  // The read-only texts of the two notes.
  QString OverflowNoteText() const;
  QString ScanNoteText() const;

  // The notes' texts, line by line, each line ended by CR LF.
  static QString OverflowText();
  static QString ScanText();

 signals:
  void showing();
  void closed();
  void exitRequested();
  void clearRequested();
  void openRequested();
  void saveRequested();
  void enqueueRequested();
  void helpRequested();
  void saveParametersRequested();

 public slots:
  void done(int result) override;

 protected:
  // Escape would close the window and lose a program still arriving: only the close box, Exit
  // and Enqueue close it.
  void keyPressEvent(QKeyEvent* event) override;
  // The close box is Exit: the editor decides whether the window may go (it asks before a
  // received program that is nowhere else goes with it).
  void closeEvent(QCloseEvent* event) override;

 private:
  void CreateToolbar();
  void CreateAddress();
  void CreateLeftColumn();
  void CreateTextArea();
  void CreateBand();
  void CreateAutoScanPanel();
  QWidget* CreateOverflowNote();
  QWidget* CreateScanNote();
  PictureBox* AddPicture(QWidget* strip, const QString& picture, const char* name, QRect units,
                         const QString& toolTip);
  // The state the window is made in.
  void Unload();
  void Centre();

  bool shown_ = false;
  BusyCursor busy_;
  std::array<int, 2> bandLeft_{};

  QLineEdit* fileName_ = nullptr;
  QLabel* address_ = nullptr;
  QLineEdit* machineName_ = nullptr;
  QPlainTextEdit* text_ = nullptr;
  std::array<PictureBox*, 2> band_{};
  QWidget* overflowNote_ = nullptr;
  QPlainTextEdit* overflowText_ = nullptr;
  QWidget* scanNote_ = nullptr;
  QPlainTextEdit* scanText_ = nullptr;
  QWidget* autoScan_ = nullptr;
  QCheckBox* stopBits_ = nullptr;
  QLineEdit* portNumber_ = nullptr;
  std::array<PictureBox*, 5> pictures_{};

  LineEditControl fileNameControl_{nullptr};
  std::unique_ptr<PlainTextControl> textControl_;
  LineEditControl machineNameControl_{nullptr};
  WidgetControl overflowNoteControl_{nullptr};
  WidgetControl scanNoteControl_{nullptr};
  WidgetControl autoScanControl_{nullptr};
  ButtonToggleControl flowDetected_{nullptr};
  ButtonToggleControl rateDetected_{nullptr};
  ButtonToggleControl wordLengthDetected_{nullptr};
  ButtonToggleControl parityDetected_{nullptr};
  LineEditControl flowResult_{nullptr};
  LineEditControl scanPortNumber_{nullptr};
  LineEditControl scanSetting_{nullptr};
};

}  // namespace quorva
