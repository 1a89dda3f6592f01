/*
 * Runs a click on Send from its checks to the last transfer. Send refuses what cannot go out,
 * claims the line and marks the send as running. RunPasses then makes one transfer or, for the
 * flow settings with a start signal, repeats the wait and the transfer until something such as a
 * cancel, a failure or a changed setting ends it. Clicks that arrive during a wait reach its loop
 * through waitCancelled_ and the panel's visibility. A pass that is still waiting is kept in
 * waitingPass_, so that a lost port can be recorded against it.
 */
#include "transmit/SendCommand.h"

#include "common/Logging.h"
#include "common/TextNumbers.h"
#include "serial/PortLostText.h"
#include "serial/PortSettingsText.h"
#include "transmit/ProgramText.h"

namespace quorva {

namespace {

const QString kNothingToSend = QStringLiteral(
    "You need to select a machine and Open a program into Quorva's code window before you can "
    "send it to the CNC\r\nTo Open a CNC program, click the machine icon and select 'Open' from "
    "the menu and select your program. Then come back and click the Send button to send it to the "
    "selected CNC");

// The flow settings that wait for a start signal from the CNC and repeat: "Xon/Xoff - (Wait
// Xon)" and "Xon/Xoff - (Wait Any)".
constexpr int kFlowWaitForXon = 3;
constexpr int kFlowWaitForAny = 4;
// The pause between a transfer and the wait for the next start signal.
constexpr int kRepeatDelayMs = 5000;

bool WaitsForStartSignal(int flow) {
  return flow == kFlowWaitForXon || flow == kFlowWaitForAny;
}

}  // namespace

SendCommand::SendCommand(SerialComponent& port, const MachineTable& machines,
                         MachinePrograms& programs, TransmitView& view, TransferControl& transfer,
                         BlockTransmitter& blocks, DiskSender& disk, Dialogs& dialogs,
                         Ticker& inputGuard)
    : port_(port),
      machines_(machines),
      programs_(programs),
      view_(view),
      transfer_(transfer),
      blocks_(blocks),
      disk_(disk),
      dialogs_(dialogs),
      inputGuard_(inputGuard) {}

// Clicks stay refused for kLateClickSeconds after a send has ended, so a late one does not start
// the program again.
bool SendCommand::TakesClicks() const {
  // One Send at a time: a second click while one runs would interleave two programs on the line.
  return !sending_ && !transfer_.IsTransferRunning() &&
         transfer_.SecondsSinceSendEnded() >= kLateClickSeconds;
}

void SendCommand::Send(int machine) {
  if (!TakesClicks()) {
    qCDebug(lcTransfer) << "send: click ignored" << (sending_ ? "(a Send runs)" : "(late click)");
    return;
  }
  const QString text = programs_.Program(machine).Text();
  // Tested before the machine number, so an empty buffer brings up the explanation even for
  // machine 0, which otherwise returns without a message.
  if (TrimSpaces(text).isEmpty()) {
    dialogs_.ShowMessage(QString(), kNothingToSend, MessageIcon::Information, MessageButtons::Ok);
    return;
  }
  if (machine == 0) return;
  const bool binary = IsHexListing(text);
  // Comes before the line is claimed and the flags are set, so a refusal here has nothing to undo.
  if (!binary && !EveryCharacterCanBeSent(text)) return;
  machine_ = machine;

  qCInfo(lcTransfer) << "send: machine" << machine << (binary ? "binary data" : "program text")
                     << "flow setting" << FlowSetting();
  sending_ = true;
  // From here to the end the machine, its buffer and the port belong to this Send, the wait for
  // a start signal and the gap before a repeat included.
  transfer_.SetSendRunning(true);
  try {
    // A value is the reason for a refusal and is shown to the operator as it stands. No value
    // means the line may be used, which also holds when there is no control_.
    const std::optional<QString> refused =
        control_ != nullptr ? control_->ClaimLine(machine) : std::nullopt;
    if (refused) {
      qCInfo(lcTransfer).noquote() << "send: refused:" << *refused;
      dialogs_.ShowMessage(QStringLiteral("Can't send"), *refused, MessageIcon::Warning,
                           MessageButtons::Ok);
    } else {
      RunPasses(binary);
    }
  } catch (const SerialError& error) {
    // The port went away while waiting for the start signal.
    qCInfo(lcTransfer) << "send: the port was lost while waiting:" << error.what();
    // The exception skipped the end of WaitForStartSignal, so its clean-up is repeated here:
    // waitCancelled_ must not survive into the next wait, and inputGuard_ has to be enabled again.
    // Errors thrown by the senders do not come this far, as RunSender catches them.
    ResetWaitPanels();
    inputGuard_.SetEnabled(true);
    // Set only while a pass waits for its signal; a port lost elsewhere in RunPasses is shown to
    // the operator but adds no record here.
    if (waitingPass_) {
      transfer_.RecordUnsent(std::move(*waitingPass_), TransferResult::kLostPort,
                             QString::fromStdString(error.what()));
      waitingPass_.reset();
    }
    dialogs_.ShowMessage(QStringLiteral("Can't send"), PortLostText(error), MessageIcon::Warning,
                         MessageButtons::Ok);
  }
  // A line borrowed from the service goes back to it: it listens for the control again.
  if (control_ != nullptr) control_->ReleaseLine();
  // Reached after a refusal and a lost port too. A return placed before these two lines would
  // leave TakesClicks refusing every later click.
  transfer_.SetSendRunning(false);
  sending_ = false;
  qCInfo(lcTransfer) << "send: ended";
}

bool SendCommand::EveryCharacterCanBeSent(const QString& text) {
  const auto unsendable = FirstUnsendableCharacter(text);
  if (!unsendable) return true;
  qCInfo(lcTransfer) << "send: refused, line" << unsendable->line << "holds U+" << Qt::hex
                     << static_cast<uint>(unsendable->codePoint);
  // Built from the whole code point, so a character beyond U+FFFF is shown as one. The code below
  // is padded to four digits: the euro sign gives 20AC, while a longer code keeps its five or six
  // digits.
  const QString character = QString::fromUcs4(&unsendable->codePoint, 1);
  const QString code =
      QStringLiteral("%1").arg(static_cast<uint>(unsendable->codePoint), 4, 16, QLatin1Char('0'));
  dialogs_.ShowMessage(
      QStringLiteral("Can't send"),
      QStringLiteral("Line %1 of the program holds the character \"%2\" (U+%3), which cannot go "
                     "over the serial line: only characters with codes 0 to 255 can be sent. "
                     "Change or remove it, then send again.")
          .arg(unsendable->line)
          .arg(character, code.toUpper()),
      MessageIcon::Warning, MessageButtons::Ok);
  return false;
}

void SendCommand::RunPasses(bool binary) {
  bool repeat = false;
  for (;;) {
    // A stop asked for in one pass must not carry over into the next.
    transfer_.ClearStopRequest();
    if (!port_.IsOpen()) {
      qCInfo(lcTransfer) << "send: refused, the port is not open";
      dialogs_.ShowMessage(QStringLiteral("Can't send"), kPortNotOpenText, MessageIcon::Warning,
                           MessageButtons::Ok);
      return;
    }
    if (binary) {
      // Read anew on each pass, which relies on RestoreWordLength having run after the one before.
      // Otherwise the second pass would save 8 data bits and no parity as if they were the
      // machine's own settings.
      savedDataBits_ = port_.DataBitsCode();
      savedParity_ = port_.ParityCode();
      port_.SetDataBitsCode(serial_code::kDataBits8);
      port_.SetParityCode(serial_code::kParityNone);
    }
    if (WaitsForStartSignal(FlowSetting())) {
      // Held in a member and not in a local, so that Send can still record it when the wait
      // throws. Its start is the moment the waiting began.
      waitingPass_ = PassEntry(binary);
      waitingPass_->start = TheClock().CurrentDateTime();
      const WaitResult waited = WaitForStartSignal(repeat, binary);
      TransferEntry waitedFor = std::move(*waitingPass_);
      waitingPass_.reset();
      if (waited == WaitResult::Cancelled) {
        transfer_.RecordUnsent(std::move(waitedFor), TransferResult::kCancelled);
        return;
      }
    }
    transfer_.ShowTransferControls(true);
    view_.Pause().SetDown(false);
    transfer_.OnPauseToggled(false);
    // A new entry for the transfer itself; the one made for the wait is recorded only when the
    // wait is cancelled or the port is lost.
    transfer_.BeginTransfer(PassEntry(binary));
    const SenderOutcome outcome = RunSender(binary);
    transfer_.ShowTransferControls(false);
    // Runs after a failed transfer as well, since RunSender turns file and port errors into an
    // outcome instead of letting them through.
    if (binary) RestoreWordLength();
    // portAlive is false after an unreadable file as well as after a lost port, so neither is
    // repeated. The flow setting is read again here, so changing it during a pass can end the
    // repeats.
    if (!outcome.portAlive || !WaitsForStartSignal(FlowSetting())) return;

    view_.RepeatCaption().SetText(QStringLiteral("Resetting with 5 second delay"));
    view_.RepeatPanel().Show();
    Yield();
    repeat = true;
  }
}

int SendCommand::FlowSetting() const {
  return TruncateToInt32(LeadingNumber(machines_.Machine(machine_)[Field::MCFLOW]));
}

TransferEntry SendCommand::PassEntry(bool binary) const {
  const MachineProgram& program = programs_.Program(machine_);
  TransferEntry entry;
  entry.machineNumber = machine_;
  entry.machineName = machines_.Machine(machine_)[Field::MCNAME];
  const QString text = program.Text();
  entry.direction = binary                ? TransferDirection::kSendBinary
                    : IsSpoolBuffer(text) ? TransferDirection::kSendFromDisk
                                          : TransferDirection::kSend;
  // Text typed, pasted or moved in from the receive editor has no file of its own.
  const QString file = program.FilePath();
  // A path that is empty, all spaces or the placeholder name counts as no file, and the entry then
  // says "buffer".
  const bool ownFile = !TrimSpaces(file).isEmpty() && file != u"Unknown File/Data";
  entry.file = ownFile ? file : QStringLiteral("buffer");
  entry.port = PortSettingsText(port_, machines_.Machine(machine_)[Field::MCFLOW]);
  return entry;
}

// Runs one transfer and records how it ended: each path, whether finished, stopped or failed,
// calls EndTransfer once. A spooled program also goes through SendBuffer; only a hex listing goes
// to SendBinaryFile.
SendCommand::SenderOutcome SendCommand::RunSender(bool binary) {
  SenderOutcome outcome;
  QString problem;
  try {
    if (binary) {
      disk_.SendBinaryFile(machine_);
    } else {
      blocks_.SendBuffer(machine_);
    }
    if (transfer_.EndedByStop()) outcome.result = TransferResult::kStopped;
    transfer_.EndTransfer(outcome.result);
    return outcome;
  } catch (const SendFileError& error) {
    problem = error.message;
    outcome = {TransferResult::kFailedToRead, problem, false};
  } catch (const SerialError& error) {
    problem = PortLostText(error);
    // The port's own account of the loss says more than the refused operation that met it.
    const QString lost = port_.LastError();
    outcome = {TransferResult::kLostPort,
               lost.isEmpty() ? QString::fromStdString(error.what()) : lost, false};
  }
  qCInfo(lcTransfer) << "send: the transfer failed:" << problem;
  // Ends as a stop does: nothing more goes out and what is queued is thrown away.
  transfer_.StopTransfer();
  transfer_.FinishTransfer();
  // Recorded before the message, which waits for the operator.
  transfer_.EndTransfer(outcome.result, outcome.reason);
  dialogs_.ShowMessage(QStringLiteral("Can't send"), problem, MessageIcon::Warning,
                       MessageButtons::Ok);
  return outcome;
}

// Keeps a SerialError to itself. After a transfer that lost the port, a throw from here would
// reach Send and bring up a second message about the same loss.
void SendCommand::RestoreWordLength() {
  try {
    port_.SetDataBitsCode(savedDataBits_);
    port_.SetParityCode(savedParity_);
  } catch (const SerialError& error) {
    // A port gone meanwhile takes the machine's settings at the next ConfigurePort.
    qCInfo(lcTransfer) << "send: the word length could not be set back:" << error.what();
  }
}

SendCommand::WaitResult SendCommand::WaitForStartSignal(bool repeat, bool binary) {
  view_.SetWaitingPanelForm(WaitingPanelForm::kStartSignal);
  Control& panel = view_.WaitingPanel();
  panel.Show();
  // With software flow control on, an Xon would be used up as a flow signal; without it the byte
  // arrives as data that ReadInput can return.
  port_.SetFlowMode(serial_code::kFlowNone);
  port_.SetDtrLine(true);
  if (repeat) WaitMs(kRepeatDelayMs, true);

  view_.ProgressBar().SetValue(1);
  view_.Percent().SetText(QStringLiteral("0%"));
  view_.RepeatCaption().SetText(QStringLiteral("Start signal from CNC will re-send"));
  inputGuard_.SetEnabled(false);
  // Comes after the repeat delay, so bytes left over from the last transfer or sent during the
  // delay are not taken for a start signal.
  port_.FlushInput();

  // Read once for the whole wait: a setting changed while the loop runs does not alter which
  // signal it accepts.
  const int flow = FlowSetting();
  QByteArray received;
  // A hidden panel ends the loop as a start, not as a cancel; DontWait relies on this to begin
  // without a signal.
  while (panel.IsVisible()) {
    port_.ReadInput(received);
    // Accepts an Xon that comes by itself. If received holds Xon and one more byte, its size is 2:
    // kFlowWaitForXon ignores it and goes on waiting, while kFlowWaitForAny starts on it in the
    // next test.
    if (received.size() == 1 && received[0] == static_cast<char>(serial_code::kXon)) {
      qCInfo(lcTransfer) << "send: start signal (Xon)";
      break;
    }
    if (flow == kFlowWaitForAny && !received.isEmpty()) {
      qCInfo(lcTransfer) << "send: start signal (" << received.size() << "bytes)";
      break;
    }
    if (!received.isEmpty()) {
      qCDebug(lcTransfer) << "send: ignored" << received.size() << "bytes while waiting for Xon";
    }
    TheClock().Idle();
    // CancelWait can set this while the loop idles, or already during the repeat delay; in that
    // case it is seen on the first round, unless a start signal is read before it.
    if (waitCancelled_) {
      qCInfo(lcTransfer) << "send: the wait was cancelled";
      ResetWaitPanels();
      if (binary) RestoreWordLength();
      inputGuard_.SetEnabled(true);
      return WaitResult::Cancelled;
    }
  }
  // Set only once the signal has been read as data; from here on Xon and Xoff steer the output of
  // the transfer.
  port_.SetFlowMode(serial_code::kFlowXonXoff);
  port_.SetDtrLine(true);
  inputGuard_.SetEnabled(true);
  ResetWaitPanels();
  return WaitResult::Started;
}

// Each way out of a wait has to pass through here: a waitCancelled_ left true would cancel the
// next wait on its first round.
void SendCommand::ResetWaitPanels() {
  waitCancelled_ = false;
  view_.RepeatCancel().SetDown(false);
  view_.RepeatPanel().Hide();
  view_.WaitingPanel().Hide();
  // Back to the indicator, for the senders to show while the CNC holds the output.
  view_.SetWaitingPanelForm(WaitingPanelForm::kIndicator);
}

void SendCommand::DontWait() {
  view_.WaitingPanel().Hide();
}

// Sets no flag and does not hide the panel, so the wait goes on behind the explanation.
void SendCommand::ExplainWait() {
  view_.SetWaitingPanelForm(WaitingPanelForm::kExplained);
}

// Only marks the cancel. The loop in WaitForStartSignal acts on it at its next check, where it
// resets the panels and, for binary data, the word length.
void SendCommand::CancelWait() {
  waitCancelled_ = true;
  view_.RepeatCancel().SetDown(true);
}

}  // namespace quorva
