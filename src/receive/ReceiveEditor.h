#pragma once

#include <QString>
#include <functional>
#include <optional>

#include "common/Dialogs.h"
#include "config/MachineTable.h"
#include "receive/ReceiveEditorView.h"
#include "serial/PortControl.h"
#include "transmit/MachineProgram.h"

namespace quorva {

// The commands of the receive editor: it shows received programs, opens and saves program files
// of its own, and moves its text into the transmit buffer of the machine it works for.
class ReceiveEditor {
 public:
  static constexpr const char* kTransferFileName = "savefile.tmp";

  struct Services {
    std::function<bool()> scanMode;
    // Writes the settings file, telling the operator when that fails.
    std::function<void()> saveSettings;
    // The receive or scan ends with the window: its timer stops.
    std::function<void()> stopReceiveTimer;
    // Whether received data was discarded since the text was last started afresh, and the
    // forgetting of it when the text is emptied or replaced.
    std::function<bool()> dataDiscarded;
    std::function<void()> forgetDiscardedData;
    // Keeps what the running receive has brought in the archive (Save and Exit do it); why it
    // could not be kept, or nothing when it is kept or there is nothing to keep.
    std::function<std::optional<QString>()> keepReceived = {};
  };

  ReceiveEditor(ReceiveEditorView& view, MachineTable& machines, PortControl& control,
                MachinePrograms& programs, Dialogs& dialogs, QString programFolder,
                Services services);

  // The machine the window works for while it is shown (0 for none): whoever shows it says so
  // first. Its name is shown, its folder is where the file dialogs start, Enqueue fills its buffer.
  void SetMachine(int machine) { machine_ = machine; }
  // Whether the window takes the port scan's form when it shows.
  void SetScanMode(std::function<bool()> scanMode) { services_.scanMode = std::move(scanMode); }

  // The folder last chosen in the editor's file dialogs; the program's folder to begin with.
  const QString& EditorFolder() const { return editorFolder_; }

  // Every showing starts empty and takes the form of a receive or of a port scan.
  void OnShowing();
  void OnClosed();

  void Exit();
  void Clear();
  void Open();
  void Save();
  void Enqueue();

  // A program file from the transfer record's archive into the text area, as Open loads one; the
  // file-name box shows its path. False, after telling the operator, when it cannot be read.
  bool LoadProgram(const QString& path);
  // The next showing of the window opens with this program in it.
  void OpenOnShowing(const QString& path) { openOnShowing_ = path; }

 private:
  // After a file dialog: remembers the folder and offers to make it the machine's default.
  void FolderStep(const QString& path);
  QString StartFolder() const;
  // When received data was discarded, asks whether to go on with the incomplete program.
  bool GoOnWithIncompleteText(const QString& action);
  void ForgetDiscardedData();
  // A received program that is neither saved nor kept in the archive does not go with the window
  // unasked: true when the operator wants the window kept open to save it elsewhere.
  bool KeepOpenForUnsavedProgram();
  bool HasMachine() const { return machine_ > 0 && machine_ <= machines_.MachineCount(); }

  ReceiveEditorView& view_;
  MachineTable& machines_;
  PortControl& control_;
  MachinePrograms& programs_;
  int machine_ = 0;
  Dialogs& dialogs_;
  QString programFolder_;
  Services services_;
  QString editorFolder_;
  QString openOnShowing_;
  // The text as it was last saved from the window or read into it: on disk already.
  QByteArray onDisk_;
};

}  // namespace quorva
