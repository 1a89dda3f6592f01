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
// archive opens from here in the receive editor, to be saved or enqueued as any other.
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

  TransferRecordWindow(Services services, QWidget* parent);
  ~TransferRecordWindow() override;

  // Reads the log again and shows it under the filters chosen.
  void Reload();

  // Opens the program of the selected transfer, when it is a receive whose program is kept.
  void OpenSelected();

  QTableView* Table() const { return table_; }
  QComboBox* MachineFilter() const { return machines_; }
  QComboBox* ResultFilter() const { return results_; }
  QPushButton* OpenButton() const { return open_; }
  QLabel* Status() const { return status_; }
  // The transfers shown, top row first.
  const std::vector<TransferEntry>& Shown() const;

 private:
  void ApplyFilters();
  void FillMachineFilter();
  void UpdateOpenButton();
  // The archived program of the selected row, if it has one that exists.
  QString SelectedProgram() const;

  Services services_;
  std::vector<TransferEntry> all_;  // oldest first, as the log holds them
  QString readProblem_;
  int unreadable_ = 0;
  std::unique_ptr<TransferTableModel> model_;
  QComboBox* machines_ = nullptr;
  QComboBox* results_ = nullptr;
  QTableView* table_ = nullptr;
  QPushButton* open_ = nullptr;
  QLabel* status_ = nullptr;
};

}  // namespace quorva
