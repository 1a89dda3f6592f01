#pragma once

#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <functional>
#include <memory>
#include <vector>

#include "record/TransferEntry.h"
#include "record/TransferRecorder.h"

namespace quorva {

class TransferTableModel;

// "Transfer Record" (Ctrl+L): the last transfers, newest first, with their machine, way, file,
// size, port and result, filtered by machine and by result; a received program kept in the
// archive opens from here in the receive editor, to be saved or enqueued as any other. It reads
// the newest kPageSize transfers of the log and more on Older Transfers, so that a log of years
// opens as fast as a new one.
class TransferRecordWindow : public QDialog {
  Q_OBJECT

 public:
  struct Services {
    const TransferRecorder& recorder;
    // Opens an archived program in the receive editor.
    std::function<void(const QString& path)> openProgram;
    // Why no program can be opened now (a transfer runs); empty when one can.
    std::function<QString()> openRefusal;
  };

  static constexpr int kPageSize = 2000;
  // The widest a column grows to fit its texts, in pixels. The last, the reason, grows to
  // kMaxReasonWidth, and further to fill the table; a text cut in its cell is whole in its tool
  // tip.
  static constexpr int kMaxColumnWidth = 320;
  static constexpr int kMaxReasonWidth = 720;

  TransferRecordWindow(Services services, QWidget* parent);
  ~TransferRecordWindow() override;

  // Reads the log again (its newest transfers, as many as are shown, at least a page) and shows
  // it under the filters chosen.
  void Reload();

  // Reads the page of transfers before the oldest shown, when there are any.
  void ShowOlder();

  // Opens the program of the selected transfer, when it is a receive whose program is kept.
  void OpenSelected();

  QTableView* Table() const { return table_; }
  QComboBox* MachineFilter() const { return machines_; }
  QComboBox* ResultFilter() const { return results_; }
  QPushButton* OpenButton() const { return open_; }
  QPushButton* OlderButton() const { return older_; }
  QLabel* Status() const { return status_; }
  // The transfers shown, top row first.
  const std::vector<TransferEntry>& Shown() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void ApplyFilters();
  // The reason as wide as its texts (up to kMaxReasonWidth) or as the room left, the wider.
  void FitReasonColumn();
  QString StatusText(qint64 shown) const;
  void FillMachineFilter();
  void UpdateOpenButton();
  // The archived program of the selected row, if it has one that exists.
  QString SelectedProgram() const;

  Services services_;
  std::vector<TransferEntry> all_;  // oldest first, as the log holds them
  QString readProblem_;
  int unreadable_ = 0;   // records that are no transfer in the part of the log read
  qint64 olderEnd_ = 0;  // the transfers not read yet lie before this byte of the log
  int reasonWidth_ = 0;  // what the reasons shown need, up to kMaxReasonWidth
  std::unique_ptr<TransferTableModel> model_;
  QComboBox* machines_ = nullptr;
  QComboBox* results_ = nullptr;
  QTableView* table_ = nullptr;
  QPushButton* open_ = nullptr;
  QPushButton* older_ = nullptr;
  QLabel* status_ = nullptr;
};

}  // namespace quorva
