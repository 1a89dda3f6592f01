// A program punched out by a CNC, arriving in whatever pieces the port hands over, into the
// receive editor. The editor's text must be exactly what the two Force CR/LF rules make of the
// bytes, however they were cut:
//   on:  every run of consecutive CR and LF, of any length and order, becomes one CR LF;
//   off: the bytes as received;
// and in both NUL and the bytes 128 to 255 never reach the editor. What a piece brings shows in
// the editor by the time the next piece is read, so a partial line is seen at once.
//
// Input: the first byte's lowest bit turns Force CR/LF on; the rest is a series of pieces, each
// a length byte followed by that many bytes (an empty piece is a tick in which nothing arrived).

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>

#include "FuzzCheck.h"
#include "config/MachineRecord.h"
#include "config/MachineTable.h"
#include "receive/MemoryEditorView.h"
#include "receive/Receiver.h"
#include "serial/PortControl.h"
#include "serial/SerialComponent.h"
#include "sim/SimClock.h"
#include "support/QuietPortFailureView.h"
#include "transmit/MemoryTransmitView.h"

namespace quorva::fuzzing {
namespace {

// A port whose every read hands over the next piece; before each read it tells what it has
// handed over so far.
class PiecePort : public SerialComponent {
 public:
  std::deque<QByteArray> pieces;
  QByteArray delivered;
  std::function<void(const QByteArray&)> onDelivered;
  std::function<void()> beforeRead;
  int flushes = 0;

  bool IsOpen() const override { return open_; }
  void SetOpen(bool open) override { open_ = open; }
  int InCount() override {
    RequireOpen();
    qsizetype waiting = 0;
    for (const QByteArray& piece : pieces) waiting += piece.size();
    return static_cast<int>(waiting);
  }
  int OutCount() override {
    RequireOpen();
    return 0;
  }
  void FlushInput() override {
    RequireOpen();
    ++flushes;
    pieces.clear();
  }
  void SendByte(int) override { RequireOpen(); }
  void SendText(const QByteArray&) override { RequireOpen(); }
  int ReadInput(QByteArray& text) override {
    RequireOpen();
    if (beforeRead) beforeRead();
    text.clear();
    if (pieces.empty()) return 0;
    text = pieces.front();
    pieces.pop_front();
    delivered += text;
    if (onDelivered) onDelivered(text);
    return static_cast<int>(text.size());
  }
  QString LastError() const override { return {}; }

 protected:
  void ApplyLineSettings() override {}
  void ApplyModemLines() override {}

 private:
  bool open_ = false;
};

// What the editor must hold for the bytes taken in so far.
class ReceiveModel {
 public:
  explicit ReceiveModel(bool forceCrLf) : forceCrLf_(forceCrLf) {}

  const QByteArray& Text() const { return text_; }

  void Take(const QByteArray& bytes) {
    for (const char byte : bytes) {
      const auto code = static_cast<unsigned char>(byte);
      const bool lineEnd = code == '\r' || code == '\n';
      if (forceCrLf_ && lineEnd) {
        if (!inRun_) text_ += "\r\n";
        inRun_ = true;
        continue;
      }
      inRun_ = false;
      if (code > 0 && code < 128) text_ += static_cast<char>(code);
    }
  }

 private:
  bool forceCrLf_;
  bool inRun_ = false;  // inside a run of CR and LF
  QByteArray text_;
};

// A machine with Force CR/LF as given, selected, its port open, and the receive side around it.
struct ReceiveSetup {
  explicit ReceiveSetup(bool forceCrLf) {
    MachineRecord& machine = machines.Machine(1);
    machine = MachineRecord::NewMachine();
    machine[Field::MCCRLF] = forceCrLf ? QStringLiteral("ON") : QStringLiteral("OFF");
    machines.SetMachineCount(1);
    machines.SetCurrentMachine(1);
    port.SetInLimit(256);
    control.ConfigurePort(1);
  }

  sim::SimClock clock;
  ClockScope clockScope{clock};
  MachineTable machines;
  PiecePort port;
  testing_support::QuietPortFailureView failures;
  PortControl control{port, machines, failures};
  testing_support::MemoryEditorView editor;
  testing_support::MemoryTransmitView transmit;
  Receiver receiver{port, machines, control, editor};
};

}  // namespace
}  // namespace quorva::fuzzing

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quorva;
  using namespace quorva::fuzzing;
  // More than this waiting would be discarded as an overflow, which is another behaviour.
  if (size == 0 || size > static_cast<std::size_t>(ReceivePacer::kDiscardAbove)) return 0;
  const bool forceCrLf = (data[0] & 1) != 0;
  ReceiveSetup setup(forceCrLf);
  Check(setup.port.IsOpen(), "the machine's port opens");

  QByteArray all;
  for (std::size_t at = 1; at < size;) {
    const std::size_t length = std::min<std::size_t>(data[at], size - at - 1);
    ++at;
    const QByteArray piece(reinterpret_cast<const char*>(data + at),
                           static_cast<qsizetype>(length));
    setup.port.pieces.push_back(piece);
    all += piece;
    at += length;
  }
  ReceiveModel model(forceCrLf);
  setup.port.onDelivered = [&](const QByteArray& piece) { model.Take(piece); };
  const auto checkEditor = [&] {
    const QByteArray& expected = model.Text();
    Check(setup.editor.text.text == QString::fromLatin1(expected),
          forceCrLf ? "Force CR/LF on: the editor holds the bytes with every run of line ends one "
                      "CR LF, NUL and 128-255 dropped"
                    : "Force CR/LF off: the editor holds the bytes as received, NUL and 128-255 "
                      "dropped",
          Expected(Shown(expected), Shown(setup.editor.text.text)));
  };
  // A piece is taken in whole before the next read; the operator closes the editor when the port
  // has nothing more.
  setup.port.beforeRead = [&] {
    checkEditor();
    if (setup.port.pieces.empty()) setup.editor.Close();
  };
  setup.receiver.StartReceive(1);

  Check(setup.port.flushes == 0 && !setup.editor.overflowNote.visible,
        "nothing is discarded while little waits");
  Check(setup.port.delivered == all, "every piece was read");
  checkEditor();
  return 0;
}
