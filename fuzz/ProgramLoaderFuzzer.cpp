// Any file the operator queues for a machine loads without harm, and the transmit buffer holds
// what the loader promises for it:
//   - text (no byte above 128 in its first 1000): every line, ended by CR or CR LF (a lone LF
//     stays inside its line), with its leading and trailing spaces removed and CR LF after it;
//     every other byte as it stands, one character each; editable;
//   - binary (a byte above 128 in its first 1000): the hex listing of every byte of the file,
//     read-only;
//   - text over 1,000,000 bytes: the spool header and the first 19 lines as above, read-only;
// and the caption tells the byte count the operator is shown for each.
//
// Input: the file. One input in 32, picked by a hash of its bytes, is repeated until it is over
// 1,000,000 bytes and loaded as a large file. The hex listing of a large binary file takes a fifth
// of a second under the sanitizers, a small file a few milliseconds: picked by a part of the input
// that mutations keep, large inputs would fill the corpus and take the fuzzer's whole time; picked
// by a hash, most of their offspring are small again, and a finding still replays.

#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "FuzzCheck.h"
#include "transmit/MachineProgram.h"
#include "sim/SimClock.h"
#include "support/FakeSerialPort.h"
#include "support/RecordingDialogs.h"
#include "transmit/MemoryTransmitView.h"
#include "transmit/ProgramLoader.h"
#include "transmit/ProgramText.h"
#include "transmit/TransferControl.h"

namespace quorva::fuzzing {
namespace {

struct Loaded {
  QByteArray buffer;
  bool readOnly = false;
  QByteArray caption;
};

bool LooksBinary(const QByteArray& file) {
  const QByteArray head = file.left(ProgramLoader::kBinaryProbeBytes);
  return std::any_of(head.begin(), head.end(),
                     [](char c) { return static_cast<unsigned char>(c) > 128; });
}

QByteArray HexListing(const QByteArray& file) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  QByteArray listing = "\t";
  listing.reserve(file.size() * 4 + 1);
  for (qsizetype at = 0; at < file.size(); ++at) {
    const auto byte = static_cast<unsigned char>(file[at]);
    listing += kDigits[byte >> 4];
    listing += kDigits[byte & 0x0F];
    listing += (at + 1) % 8 == 0 ? "\n\t" : "\t";
  }
  return listing;
}

QByteArray WithoutSpaces(QByteArray line) {
  while (line.startsWith(' ')) line.remove(0, 1);
  while (line.endsWith(' ')) line.chop(1);
  return line;
}

// The loader's promise for a file of these bytes.
Loaded Model(const QByteArray& file) {
  if (LooksBinary(file)) {
    return {HexListing(file), true, "Loaded Binary: " + QByteArray::number(file.size()) + " bytes"};
  }
  const bool large = file.size() > ProgramLoader::kLargeFileBytes;
  Loaded loaded;
  loaded.readOnly = large;
  if (large) loaded.buffer = kSpoolHeader.toLatin1();
  qint64 count = 0;
  int lines = 0;
  qsizetype start = 0;
  while (start < file.size() && (!large || lines < ProgramLoader::kLargeFileLines)) {
    qsizetype end = file.indexOf('\r', start);
    if (end < 0) end = file.size();
    const QByteArray line = file.mid(start, end - start);
    loaded.buffer += WithoutSpaces(line) + "\r\n";
    count += line.size() + 2;
    ++lines;
    start = end + 1;
    if (end < file.size() && start < file.size() && file[start] == '\n') ++start;
  }
  loaded.caption = "Loaded: " + QByteArray::number(count) + " bytes";
  return loaded;
}

bool LoadedLarge(const std::uint8_t* data, std::size_t size) {
  std::uint32_t hash = 2166136261U;  // FNV-1a
  for (std::size_t i = 0; i < size; ++i) hash = (hash ^ data[i]) * 16777619U;
  return hash % 32 == 0;
}

QByteArray FileOf(const std::uint8_t* data, std::size_t size) {
  QByteArray file(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  if (LoadedLarge(data, size)) {
    if (file.isEmpty()) file = "\r\n";
    file = file.repeated(ProgramLoader::kLargeFileBytes / file.size() + 1);
  }
  return file;
}

}  // namespace
}  // namespace quorva::fuzzing

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quorva;
  using namespace quorva::fuzzing;
  static const QTemporaryDir folder(ScratchTemplate());
  const QString path = QDir(folder.path()).filePath(QStringLiteral("O1000.nc"));
  const QByteArray file = FileOf(data, size);
  {
    QFile out(path);
    Check(out.open(QIODevice::WriteOnly | QIODevice::Truncate) && out.write(file) == file.size(),
          "the program file can be written");
  }

  // The loader shows its result for a few seconds: they pass in a few steps of virtual time.
  sim::SimClock clock;
  clock.SetIdleStep(sim::Milliseconds(100));
  ClockScope clockScope(clock);
  MachinePrograms programs;
  testing_support::MemoryTransmitView view;
  FakeSerialPort port;
  TransferControl transfer(port, view);
  testing_support::RecordingDialogs dialogs;
  ProgramLoader loader(programs, view, transfer, dialogs);

  loader.AddToQueue(1, path);
  programs.Program(1).TakeChosenQueueIndex(0);
  loader.LoadQueuedFile(1);

  const Loaded expected = Model(file);
  const QString& buffer = programs.Program(1).Text();
  Check(dialogs.shown.empty(), "a readable file loads without a message");
  Check(!loader.LoadingFile() && !view.preparing.visible && !view.busy, "the load ends ready");
  Check(programs.Program(1).FilePath() == path, "the path box names the file");
  Check(buffer == QString::fromLatin1(expected.buffer), "the buffer holds what the loader promises",
        Expected(Shown(expected.buffer.left(400)), Shown(buffer.left(400))));
  Check(programs.Program(1).IsReadOnly() == expected.readOnly,
        expected.readOnly ? "a listing or a spooled program is read-only"
                          : "a loaded program is editable");
  Check(view.preparingCaption.text.toLatin1() == expected.caption,
        "the caption tells the bytes loaded",
        Expected(expected.caption, view.preparingCaption.text.toLatin1()));
  return 0;
}
