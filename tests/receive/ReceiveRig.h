#pragma once

#include <QTemporaryDir>

#include "receive/MemoryEditorView.h"
#include "receive/ReceiveEditor.h"
#include "receive/Receiver.h"
#include "transmit/TransmitRig.h"

namespace quorva::testing_support {

// The transmit rig with the receive side added: the receiver, the editor window in memory and
// its commands, as the main window wires them.
class ReceiveRig : public TransmitRig {
 public:
  explicit ReceiveRig(const char* framing = "9600 7E1", Settings settings = {})
      : TransmitRig(framing, settings) {
    editor.onShowing = [this] { commands.OnShowing(); };
    editor.onClosed = [this] { commands.OnClosed(); };
    transfer.SetReceiveStopper([this] { receiver.StopTimerAndBand(); });
    transfer.SetReceiveWatch([this] { return receiver.IsReceiving(); });
    receiver.SetDialogs(&dialogs);
    // A receive ends the port scan's mode, as the window wires it.
    receiver.SetScanModeEnder([this] { scanMode = false; });
    commands.SetMachine(1);
  }

  // The machine's port as the scan ports were set at start-up.
  QTemporaryDir folder;
  MemoryEditorView editor;
  Receiver receiver{port, machines, control, editor};
  // The port scan's mode, as a scan leaves it.
  bool scanMode = false;
  int settingsSaves = 0;
  ReceiveEditor commands{
      editor,
      machines,
      control,
      programs,
      dialogs,
      folder.path(),
      {[this] { return scanMode; }, [this] { ++settingsSaves; },
       [this] { receiver.ReceiveTimer().SetEnabled(false); },
       [this] { return receiver.DataDiscarded(); }, [this] { receiver.ForgetDiscardedData(); },
       [this] { return receiver.KeepReceived(); }}};
};

}  // namespace quorva::testing_support
