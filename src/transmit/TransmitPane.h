#pragma once

#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <array>

#include "config/MachineTable.h"
#include "transmit/FileNameBox.h"
#include "transmit/TransferState.h"
#include "transmit/TransmitView.h"

namespace quorva {

class PaneLayout;

// The transmit pane and the transmit controls of the main window: per machine (0 to 14, 0 being
// the placeholder set shown while no machine is selected) a file name box, a buffer, a queue and
// a hidden list of the queued files' full paths; the Send, Pause and Stop buttons, the waiting
// and repeat panels, the progress bar and percentage and the file preparation notice. The pane
// itself holds the file name boxes, buffers, buttons and panels; the queues, the progress bar,
// the percentage and the notice belong to the window, the path lists to its hidden store.
class TransmitPane : public QFrame {
  Q_OBJECT

 public:
  static constexpr int kCount = MachineTable::MaxMachines + 1;
  static constexpr int kLeft = 2595;
  static constexpr int kWidth = 6855;

  TransmitPane(QWidget* window, QWidget* hiddenStore);

  FileNameBox* FileName(int n) const { return fileNames_.at(n); }
  QPlainTextEdit* Buffer(int n) const { return buffers_.at(n); }
  QListWidget* Queue(int n) const { return queues_.at(n); }
  QListWidget* Paths(int n) const { return paths_.at(n); }
  QPushButton* SendButton() const { return send_; }
  QPushButton* PauseButton() const { return pause_; }
  QPushButton* StopButton() const { return stop_; }
  QFrame* WaitingPanel() const { return waiting_; }
  QFrame* RepeatPanel() const { return repeat_; }
  QProgressBar* Progress() const { return progress_; }
  QLineEdit* Percent() const { return percent_; }
  QFrame* PreparingNotice() const { return preparing_; }

  // The controls of the window in front of each other, front first, for the window's stacking.
  QList<QWidget*> WindowControlsFrontToBack() const;

  void SetMachineControlsVisible(int n, bool visible);
  // The text size of the buffers and queues; the placeholders' too when asked.
  void ApplyFontSize(int points, bool placeholders);
  void ApplyLayout(const PaneLayout& layout);

  // Places the "Waiting for CNC" panel for a use, so that as much of it shows as that use needs.
  void SetWaitingPanelForm(WaitingPanelForm form);
  // The "Waiting for CNC" panel or the repeat panel is shown.
  bool WaitPanelShown() const;

 signals:
  // A release in a file name box: move the pane's top by dy layout units.
  void paneDragged(int dy);

 private:
  void CreatePaneControls();
  void CreateWaitingPanel();
  void CreateRepeatPanel();
  void CreateWindowControls(QWidget* window, QWidget* hiddenStore);
  void FileNameBoxFocused();

  std::array<FileNameBox*, kCount> fileNames_{};
  std::array<QPlainTextEdit*, kCount> buffers_{};
  std::array<QListWidget*, kCount> queues_{};
  std::array<QListWidget*, kCount> paths_{};
  QPushButton* send_ = nullptr;
  QPushButton* pause_ = nullptr;
  QPushButton* stop_ = nullptr;
  QFrame* waiting_ = nullptr;
  QFrame* repeat_ = nullptr;
  QProgressBar* progress_ = nullptr;
  QLineEdit* percent_ = nullptr;
  QFrame* preparing_ = nullptr;
  bool hintShown_ = true;
};

}  // namespace quorva
