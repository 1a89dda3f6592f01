#pragma once

#include <QFrame>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

#include "common/Clock.h"
#include "common/Dialogs.h"
#include "common/PaneLayout.h"
#include "config/LayoutHost.h"
#include "config/MachineTable.h"
#include "config/SettingsFile.h"
#include "config/SettingsStore.h"
#include "panel/MachineMenu.h"
#include "panel/MachineMenuCommands.h"
#include "panel/MachinePanel.h"
#include "panel/MachinePanelDisplay.h"
#include "panel/ProgramOpener.h"
#include "panel/SetupLauncher.h"
#include "panel/UpperPanel.h"
#include "portscan/ScanSide.h"
#include "receive/ReceiveSide.h"
#include "shell/RecordSide.h"
#include "serial/PortControl.h"
#include "serve/ServeClient.h"
#include "shell/CloseRequestFilter.h"
#include "shell/Toolbar.h"
#include "shell/ToolbarRules.h"
#include "transmit/TransmitPane.h"
#include "transmit/MachineProgram.h"
#include "transmit/TransmitSide.h"

namespace quorva {

// The main window "Quorva": it lays out its regions, keeps that layout when the operator changes
// its height or drags the transmit pane, wires the machine panel, the transmit controls and the
// serial port together, and saves the settings and ends the program when it closes.
class MainWindow : public QWidget, public LayoutHost, public SetupLauncher {
  Q_OBJECT

 public:
  struct Services {
    QString programFolder;
    Dialogs& dialogs;
    SerialComponent& serialPort;
    std::vector<SerialComponent*> scanPorts;
    // Ends the program at once, from wherever the close happens.
    std::function<void()> endProgram;
    // The per-user data folder, for the transfer record; empty keeps no record.
    QString dataFolder = {};
    // The folders where a running quorva-serve's socket may be, looked at in their order; the
    // service is asked whether it serves a machine's line and to lend it for each transfer. Empty
    // asks nothing.
    QStringList serveFolders = {};
  };

  explicit MainWindow(Services services);
  ~MainWindow() override;

  // Shows the window centred on the screen.
  void ShowCentred();

  // Moves the top of the transmit pane by dy layout units, within its limits.
  void ResizePane(int dy);

  double WindowHeight() const override;
  double ScreenHeight() const override;
  void SetWindowHeight(double height) override;
  void ApplyFontSize(int points) override;

  void RunSetup(bool adding, int machine) override;

  // The window's parts, for tests that drive it as the operator does and look at what it shows:
  // the one way in from outside.
  struct Parts {
    MachineTable& machines;
    MachinePrograms& programs;
    MachinePanel& panel;
    PortControl& port;
    SettingsStore& store;
    const PaneLayout& layout;
    UpperPanel* upper;
    TransmitPane* transmit;
    Toolbar* tools;
    MachineMenu* menu;
    TransmitSide& transmitting;
    ReceiveSide& receiving;
    ScanSide& scanning;
    RecordSide& record;
  };
  Parts Harness();

  // Removes archived programs older than the record keeps them.
  void SweepRecordArchive() { recordSide_->Recorder().SweepArchive(); }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void CreateRegions();
  void StackRegions();
  void ConnectRegions();
  void ConnectCommands();
  // Runs a toolbar command when the state of the program allows it.
  void RunToolbarCommand(ToolbarCommand command, const std::function<void()>& run);
  void Load();
  // The window's outer height in layout units; its resize rules run.
  void ChangeHeight(int height);
  int ScreenUnits() const;
  void HandleResize();
  void ApplyLayout();
  void FollowFrame();
  int FramePixels() const;

  Services s_;
  SettingsFile settingsFile_;
  MachineTable machines_;
  MachinePrograms programs_;
  PaneLayout layout_;
  // The window's outer height in layout units, as set or as the operator left it: held in units
  // so that a height given in units survives its rounding to whole pixels.
  int heightUnits_ = PaneLayout::kLaidOutHeight;
  int frameWidth_ = 0;
  int frameHeight_ = 0;
  bool handlingResize_ = false;
  int settling_ = 0;

  Toolbar* toolbar_ = nullptr;
  QFrame* backdrop_ = nullptr;
  UpperPanel* upper_ = nullptr;
  QFrame* divider_ = nullptr;
  QFrame* hiddenStore_ = nullptr;
  TransmitPane* transmit_ = nullptr;
  QFrame* blank_ = nullptr;

  std::unique_ptr<SettingsStore> store_;
  std::unique_ptr<ServeClient> serveClient_;
  std::unique_ptr<PortControl> port_;
  std::unique_ptr<MachinePanelDisplay> display_;
  std::unique_ptr<MachinePanel> panel_;
  std::unique_ptr<TransmitSide> transmitSide_;
  std::unique_ptr<ReceiveSide> receiveSide_;
  // After the receive side: the scanner drives its receiver and is destroyed first.
  std::unique_ptr<ScanSide> scanSide_;
  // After the sides it records: it is destroyed before them.
  std::unique_ptr<RecordSide> recordSide_;
  std::unique_ptr<ProgramOpener> opener_;
  std::unique_ptr<MachineMenuCommands> menuCommands_;
  std::unique_ptr<CloseRequestFilter> closeRequests_;
  MachineMenu* menu_ = nullptr;
};

}  // namespace quorva
