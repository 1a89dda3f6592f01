/*
 * Moves program text between the receive editor's view, files on disk and the selected machine's
 * transmit buffer. A showing starts from an empty text or a program named beforehand; from there
 * the text can be replaced by a file, saved, or handed to the buffer by Enqueue, which then closes
 * the editor. onDisk_ holds the bytes last loaded or saved, and Exit compares the text with them
 * before it lets a program go. Save and Enqueue first ask about data discarded during the receive,
 * a mark that is dropped when other text takes over.
 */
#include "receive/ReceiveEditor.h"

#include <QDir>
#include <QFile>
#include <utility>

#include "common/FileWriter.h"
#include "common/Paths.h"
#include "config/SettingRefusals.h"
#include "transmit/ProgramText.h"

namespace quorva {

namespace {

// Gives one byte for each character, as fromLatin1 gives one character for each byte on loading,
// so the result can be compared directly with onDisk_ or a file's content.
QByteArray ToBytes(const QString& text) {
  QByteArray bytes;
  bytes.reserve(text.size());
  for (const QChar c : text) bytes += static_cast<char>(ByteOf(c));
  return bytes;
}

// The whole content of a file, or the reason it cannot be read.
std::optional<QByteArray> ReadWhole(const QString& path, QString& reason) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    reason = file.errorString();
    return std::nullopt;
  }
  QByteArray bytes = file.readAll();
  // readAll reports no failure itself and returns what it got, so without this check a partly read
  // file would pass for a whole one. An empty file is no error: it gives an empty array, not
  // nullopt.
  if (file.error() != QFileDevice::NoError) {
    reason = file.errorString();
    return std::nullopt;
  }
  return bytes;
}

}  // namespace

ReceiveEditor::ReceiveEditor(ReceiveEditorView& view, MachineTable& machines, PortControl& control,
                             MachinePrograms& programs, Dialogs& dialogs, QString programFolder,
                             Services services)
    : view_(view),
      machines_(machines),
      control_(control),
      programs_(programs),
      dialogs_(dialogs),
      programFolder_(std::move(programFolder)),
      services_(std::move(services)) {}

void ReceiveEditor::OnShowing() {
  const bool scanning = services_.scanMode && services_.scanMode();
  view_.TextArea().SetText(QString());
  view_.FileNameBox().SetText(QString());
  view_.AutoScanPanel().SetVisible(scanning);
  view_.SetAddressEnabled(!scanning);
  // Filled only the first time; a folder chosen later through FolderStep survives the next
  // showing.
  if (editorFolder_.isEmpty()) editorFolder_ = programFolder_;
  view_.MachineName().SetText(HasMachine() ? machines_.Machine(machine_)[Field::MCNAME]
                                                            : QStringLiteral("No Current MC"));
  view_.OverflowNote().Hide();
  view_.ScanNote().Hide();
  ForgetDiscardedData();
  onDisk_.clear();
  // Comes last, since the steps above empty the text and onDisk_ that the load fills. The exchange
  // clears the request before the load, so even a failed one is not repeated at the next showing.
  if (!openOnShowing_.isEmpty()) LoadProgram(std::exchange(openOnShowing_, QString()));
}

void ReceiveEditor::OnClosed() {
  if (services_.stopReceiveTimer) services_.stopReceiveTimer();
}

void ReceiveEditor::Exit() {
  if (KeepOpenForUnsavedProgram()) return;
  view_.Close();
}

bool ReceiveEditor::KeepOpenForUnsavedProgram() {
  if (!services_.keepReceived) return false;
  // Where the archive took the program, closing asks nothing.
  const std::optional<QString> unkept = services_.keepReceived();
  // No value means that the program is kept; a value is the reason it is not, and goes into the
  // message below.
  if (!unkept) return false;
  const QString text = view_.TextArea().Text();
  // Blank text, or text equal byte for byte to what was last loaded or saved, loses nothing by
  // closing. One character received or edited since then is enough to bring the question.
  if (TrimSpaces(text).isEmpty() || ToBytes(text) == onDisk_) return false;
  const Answer answer = dialogs_.ShowMessage(
      QStringLiteral("Program Not Saved"),
      QStringLiteral("This received program has not been saved, and its archive copy could not "
                     "be written: %1.\r\n\r\nIf the editor closes now, the program is lost."
                     "\r\n\r\nKeep the editor open so that you can save the program elsewhere?")
          .arg(*unkept),
      MessageIcon::Question, MessageButtons::YesNo);
  // Yes means keep open, so true makes Exit return without closing; any other answer lets the
  // program go.
  return answer == Answer::Yes;
}

void ReceiveEditor::Clear() {
  view_.FileNameBox().SetText(QString());
  view_.TextArea().SetText(QString());
  ForgetDiscardedData();
  // A CNC held by the receive is released at once, with a fresh Xon it cannot miss.
  control_.Pacer().Restart();
}

QString ReceiveEditor::StartFolder() const {
  return HasMachine() ? machines_.Machine(machine_)[Field::MCFOLDER] : editorFolder_;
}

void ReceiveEditor::FolderStep(const QString& path) {
  const QString folder = FolderOf(path);
  // Remembered whatever the answer below, but StartFolder falls back on it only when there is no
  // machine.
  editorFolder_ = folder;
  if (!HasMachine() || folder == machines_.Machine(machine_)[Field::MCFOLDER]) return;
  // A path the settings file cannot hold as it is is not offered as the machine's default.
  if (WriteFault(folder)) return;
  const Answer answer = dialogs_.ShowMessage(
      QStringLiteral("New folder location"),
      QStringLiteral("Do you want to make this folder into the default for this CNC?"),
      MessageIcon::Question, MessageButtons::YesNo);
  if (answer != Answer::Yes) return;
  machines_.Machine(machine_)[Field::MCFOLDER] = folder;
  if (services_.saveSettings) services_.saveSettings();
}

// Reads the file before touching the view, so a failed load leaves the text, the file name and
// onDisk_ as they were.
bool ReceiveEditor::LoadProgram(const QString& path) {
  QString reason;
  const std::optional<QByteArray> bytes = ReadWhole(path, reason);
  if (!bytes) {
    dialogs_.ShowMessage(QStringLiteral("Open Failed"),
                         QStringLiteral("The program \"%1\" could not be opened: %2")
                             .arg(QDir::toNativeSeparators(path), reason),
                         MessageIcon::Information, MessageButtons::Ok);
    return false;
  }
  view_.TextArea().SetText(QString::fromLatin1(*bytes));
  view_.FileNameBox().SetText(path);
  ForgetDiscardedData();
  onDisk_ = *bytes;
  return true;
}

void ReceiveEditor::Open() {
  const std::optional<QString> chosen = dialogs_.ChooseFileToOpen(StartFolder());
  if (!chosen) {
    // A cancelled choice leaves the text alone; the name is cleared only when there is no text it
    // could belong to.
    if (view_.TextArea().Text().isEmpty()) view_.FileNameBox().SetText(QString());
    return;
  }
  FolderStep(*chosen);
  if (chosen->isEmpty()) return;
  view_.TextArea().SetText(QString());
  ForgetDiscardedData();
  view_.SetBusyCursor(true);
  QFile file(*chosen);
  const bool opened = file.open(QIODevice::ReadOnly);
  const QByteArray bytes = opened ? file.readAll() : QByteArray();
  // Success is kept apart from the bytes, because an empty file is read correctly and must not
  // bring the failure message.
  const bool read = opened && file.error() == QFileDevice::NoError;
  if (read) {
    view_.TextArea().SetText(QString::fromLatin1(bytes));
    view_.FileNameBox().SetText(*chosen);
    onDisk_ = bytes;
  }
  // Restored before the message, so that the operator does not answer a dialog under a busy
  // cursor.
  view_.SetBusyCursor(false);
  if (!read) {
    dialogs_.ShowMessage(
        QStringLiteral("Open Failed"),
        QStringLiteral("The selected file could not be opened. It may be locked by another "
                       "process. If you wish to create a new file simply edit your text and "
                       "create the new filename while saving"),
        MessageIcon::Information, MessageButtons::Ok);
  }
}

bool ReceiveEditor::GoOnWithIncompleteText(const QString& action) {
  // Without the service, or with nothing discarded, there is nothing to ask. Otherwise the action
  // opens the question: "Save" gives "Save it anyway?".
  if (!services_.dataDiscarded || !services_.dataDiscarded()) return true;
  const Answer answer = dialogs_.ShowMessage(
      QStringLiteral("Incomplete Program"),
      QStringLiteral("Data arrived too fast and some of it was discarded during this receive, so "
                     "this program is incomplete.\r\n\r\n%1 it anyway?")
          .arg(action),
      MessageIcon::Question, MessageButtons::YesNo);
  return answer == Answer::Yes;
}

// Called where the text is emptied or replaced, because the mark describes the receive that filled
// it and would otherwise raise the warning for a different program.
void ReceiveEditor::ForgetDiscardedData() {
  if (services_.forgetDiscardedData) services_.forgetDiscardedData();
}

void ReceiveEditor::Save() {
  if (TrimSpaces(view_.TextArea().Text()).isEmpty()) return;
  // Whatever becomes of the operator's file, the received program is kept.
  if (services_.keepReceived) services_.keepReceived();
  const std::optional<QString> chosen = dialogs_.ChooseFileToSave(StartFolder());
  if (!chosen) return;
  FolderStep(*chosen);
  if (chosen->isEmpty()) return;
  QString name = *chosen;
  if (!name.contains(u'.')) name += QStringLiteral(".cnc");
  if (!GoOnWithIncompleteText(QStringLiteral("Save"))) return;
  // The receive goes on while the dialogs are open: what is saved is the text as it stands now,
  // all of it.
  const QByteArray bytes = ToBytes(view_.TextArea().Text());
  // The operator must know when a received program did not reach the disk.
  if (const auto problem = WriteWholeFile(name, bytes, InPlaceWrite::kWhenFolderRefuses)) {
    dialogs_.ShowMessage(QStringLiteral("Save Failed"),
                         QStringLiteral("The program could not be saved as \"%1\": %2")
                             .arg(QDir::toNativeSeparators(name), *problem),
                         MessageIcon::Warning, MessageButtons::Ok);
    return;
  }
  // Reached only after a successful write, so a failed save still counts as unsaved. It takes the
  // bytes written, not the text of this moment: characters that arrive later then show up as a
  // difference on Exit.
  onDisk_ = bytes;
  view_.FileNameBox().SetText(*chosen);
}

void ReceiveEditor::Enqueue() {
  if (!HasMachine()) {
    dialogs_.ShowMessage(QStringLiteral("No Current MC"),
                         QStringLiteral("The data can not be shifted to the transmit buffer "
                                        "because no machine was previously selected"),
                         MessageIcon::Information, MessageButtons::Ok);
    return;
  }
  // Asked before anything is written or cleared, so a refusal leaves the text and the machine's
  // buffer untouched.
  if (!GoOnWithIncompleteText(QStringLiteral("Move"))) return;
  const QString transferFile =
      QDir(programFolder_).filePath(QString::fromLatin1(kTransferFileName));
  const QByteArray bytes = ToBytes(view_.TextArea().Text());
  QString problem;
  // Stays empty on each way to fail: the write, the reading back, or a difference between the two.
  // The one check below therefore covers them all, with problem holding the reason.
  std::optional<QByteArray> loaded;
  if (const auto failure = WriteWholeFile(transferFile, bytes)) {
    problem = *failure;
  } else if (loaded = ReadWhole(transferFile, problem); loaded && *loaded != bytes) {
    problem = QStringLiteral("the file did not read back as it was written");
    // A file that was read but differs must not reach the buffer, so it is made to look like a
    // failed read.
    loaded.reset();
  }
  if (!loaded) {
    dialogs_.ShowMessage(QStringLiteral("Enqueue Failed"),
                         QStringLiteral("The text could not be written to \"%1\": %2")
                             .arg(QDir::toNativeSeparators(transferFile), problem),
                         MessageIcon::Warning, MessageButtons::Ok);
    return;
  }
  // The editor is emptied only now that the file has proved equal to the text; after a failure
  // above, the text is still there to try again or save.
  view_.TextArea().SetText(QString());
  MachineProgram& program = programs_.Program(machine_);
  // The buffer takes the bytes read back from the file, not the editor's text, so buffer and file
  // hold the same program.
  program.SetText(QString::fromLatin1(*loaded));
  // The queue keeps its files, but none of them is in the buffer any more: no entry stays
  // highlighted as if it were, and a click on any of them loads it again.
  program.SetQueueIndex(-1);
  const QString name = view_.FileNameBox().Text();
  // Received text may never have had a file, so a blank name is replaced by a label.
  program.SetFilePath(
      TrimSpaces(name).isEmpty() ? QStringLiteral("Unknown File/Data") : name);
  // The text now lies in the buffer (and in savefile.tmp): closing drops nothing, so, unlike
  // Exit, Enqueue asks nothing whether or not the archive took the program.
  view_.Close();
}

}  // namespace quorva
