#pragma once

#include <QActionGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFrame>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QPushButton>
#include <functional>

#include "common/Dialogs.h"
#include "common/KeyFilterEdit.h"
#include "config/Explanations.h"
#include "config/SettingsStore.h"
#include "config/SetupForm.h"

namespace quorva {

// The setup dialog "Port Setup.": every setting of one machine, the text size of the transmit
// panes, and explanations of the settings. Save stores and writes at once and the dialog stays
// open; Quit and Close store nothing.
class SetupDialog : public QDialog {
  Q_OBJECT

 public:
  struct Services {
    MachineTable& machines;
    SettingsStore& settings;
    Dialogs& dialogs;
    QString programFolder;
    std::function<void()> buildMachineIcons;
    std::function<void()> showSelectedMachine;
    // The device a COM port index stands for and whether it can be opened, in one short line;
    // none leaves the line under the buttons empty.
    std::function<QString(int portIndex)> describePort = {};
  };

  // Opens on the current machine, or on a new one with the defaults when adding.
  // machine: the machine to edit; adding makes a new one instead.
  SetupDialog(Services services, bool adding, int machine, QWidget* parent = nullptr);

  const SetupForm& Form() const { return form_; }
  QPushButton* SaveButton() const { return save_; }
  QAction* FontSizeEntry(int points) const;
  // The line under the buttons that tells what the chosen COM port is on this computer.
  QLabel* PortStatus() const { return portStatus_; }

  // The Save button: stores, writes the settings file and rebuilds the icons while the button
  // grows back from nothing.
  void Save();

  // The folder the hidden folder list shows.
  const QString& FolderShown() const { return folder_; }

  // Quit, Close, Escape and the close box: during a save, the dialog closes once it is done.
  void reject() override;

 private:
  void CreateTopRow(QWidget* surface);
  void CreatePortFrame(QWidget* surface);
  void CreateTransmitFrame(QWidget* surface);
  void CreateReceiveFrame(QWidget* surface);
  void CreateButtons(QWidget* surface);
  void CreatePortStatus(QWidget* surface);
  void CreateHiddenControls(QWidget* surface);
  void CreateFolderPanel(QWidget* surface);
  void CreateMenus();
  QPushButton* ExplainButton(QWidget* parent, const char* name, int left, int top,
                             Explanation which);
  void ShowExplanation(Explanation which);
  void WriteControls();
  void ReadControls();
  void SaveButtonEffect();
  void ShowFolder(const QString& folder);
  void MakeNewFolder();
  void ChangeDrive(const QString& drive);

  Services s_;
  SetupForm form_;
  QString folder_;
  bool saving_ = false;
  bool closeAfterSave_ = false;

  KeyFilterEdit* name_ = nullptr;
  QComboBox* mode_ = nullptr;
  QComboBox* port_ = nullptr;
  QComboBox* rate_ = nullptr;
  QComboBox* flow_ = nullptr;
  QComboBox* dataBits_ = nullptr;
  QComboBox* stopBits_ = nullptr;
  QComboBox* parity_ = nullptr;
  QComboBox* blockEnd_ = nullptr;
  QComboBox* blockDelay_ = nullptr;
  QCheckBox* blockSpace_ = nullptr;
  QCheckBox* forceCrLf_ = nullptr;
  KeyFilterEdit* prefix_ = nullptr;
  KeyFilterEdit* extension_ = nullptr;
  QPushButton* save_ = nullptr;
  QLabel* portStatus_ = nullptr;
  QWidget* folderPanel_ = nullptr;
  QComboBox* drives_ = nullptr;
  QLabel* folderLabel_ = nullptr;
  QListWidget* folders_ = nullptr;
  QActionGroup* fontSizes_ = nullptr;
  QMenuBar* menuBar_ = nullptr;
};

}  // namespace quorva
