#pragma once

#include <QFrame>
#include <QLabel>
#include <array>

#include "common/KeyFilterEdit.h"
#include "common/PictureBox.h"
#include "config/MachineTable.h"

namespace quorva {

// The icon area: Add Machine, one icon with its name per machine, the rename box and the port
// marker. It shows what the machine panel tells it and reports what the operator does.
class MachineIconArea : public QFrame {
  Q_OBJECT

 public:
  static constexpr int kWidth = 6615;
  static constexpr int kHeight = 10335;

  explicit MachineIconArea(QWidget* parent = nullptr);

  PictureBox* Icon(int machine) const { return icons_.at(machine); }
  QLabel* NameLabel(int machine) const { return labels_.at(machine); }
  PictureBox* AddMachineIcon() const { return addIcon_; }
  QLabel* AddMachineLabel() const { return addLabel_; }
  KeyFilterEdit* RenameBox() const { return rename_; }
  PictureBox* BadPortMarker() const { return badPort_; }

  void ShowIcon(int machine, const QString& name);
  void HideIcon(int machine);
  void PlaceBadPortMarker(int machine);
  void ShowRenameBox(int machine, const QString& text);

 signals:
  void iconClicked(int machine);
  // A release over icon machine, x in layout units within the icon (for the machine menu).
  void iconReleased(int machine, Qt::MouseButton button, int x);
  void addMachineRequested();
  void filesDropped(int machine, const QStringList& paths);
  void renameEnded();

 private:
  void CreateIcon(int machine);

  // Index 0 is unused: machines are numbered from 1.
  std::array<PictureBox*, MachineTable::MaxMachines + 1> icons_{};
  std::array<QLabel*, MachineTable::MaxMachines + 1> labels_{};
  PictureBox* addIcon_ = nullptr;
  QLabel* addLabel_ = nullptr;
  KeyFilterEdit* rename_ = nullptr;
  PictureBox* badPort_ = nullptr;
};

}  // namespace quorva
