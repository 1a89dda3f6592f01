// transfers.csv as a crash, a hand edit or another program may have left it: whatever the file
// holds, reading it from its end
//   - ends, and keeps no field longer than the cap (and its mark);
//   - page by page, with pages of any size, gives exactly the transfers that one read of the whole
//     file gives, in the same order, and the same count of records that are no transfer;
//   - and every page ends before the one read before it began.
// The first byte of the input chooses the page size; the rest is the file.

#include <QBuffer>
#include <cstddef>
#include <cstdint>

#include "FuzzCheck.h"
#include "record/TransferLogReader.h"

namespace quorva::fuzzing {
namespace {

std::optional<LogPage> ReadNewest(const QByteArray& file, int count, qint64 end) {
  QByteArray bytes = file;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::ReadOnly);
  QString problem;
  return TransferLogReader::ReadNewest(buffer, count, end, problem);
}

bool WithinCap(const QString& text) {
  const QString kept = text.endsWith(TransferLogReader::kCutMark)
                           ? text.chopped(TransferLogReader::kCutMark.size())
                           : text;
  return kept.toUtf8().size() <= TransferLogReader::kFieldCap;
}

QByteArray Describe(const TransferEntry& entry) {
  return (entry.start.toString(Qt::ISODate) + u' ' + entry.machineName + u' ' + entry.file + u' ' +
          QString::number(entry.bytes))
      .toUtf8();
}

}  // namespace
}  // namespace quorva::fuzzing

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quorva;
  using namespace quorva::fuzzing;
  if (size == 0) return 0;
  const int count = 1 + data[0] % 8;
  const QByteArray file(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));

  const LogPage whole = ParseLog(file);
  Check(whole.olderEnd == 0, "a read of the whole file reaches its beginning");
  for (const TransferEntry& entry : whole.entries) {
    Check(WithinCap(entry.machineName) && WithinCap(entry.file) && WithinCap(entry.port) &&
              WithinCap(entry.reason),
          "no field is kept past the cap", Describe(entry));
  }

  std::vector<TransferEntry> paged;
  int unreadable = 0;
  qint64 end = file.size();
  while (end > 0) {
    const std::optional<LogPage> page = ReadNewest(file, count, end);
    Check(page.has_value(), "a file in memory always reads");
    Check(std::ssize(page->entries) <= count, "a page holds no more than it was asked for");
    Check(page->olderEnd < end, "each page ends before the one read before it began");
    Check(page->olderEnd == 0 || std::ssize(page->entries) == count,
          "a page short of its count reached the beginning");
    paged.insert(paged.begin(), page->entries.begin(), page->entries.end());
    unreadable += page->unreadable;
    end = page->olderEnd;
  }
  Check(paged.size() == whole.entries.size(), "pages give as many transfers as the whole",
        QByteArray::number(paged.size()) + " against " + QByteArray::number(whole.entries.size()));
  for (std::size_t i = 0; i < paged.size(); ++i) {
    Check(paged[i] == whole.entries[i], "pages give the same transfers in the same order",
          Expected(Describe(whole.entries[i]), Describe(paged[i])));
  }
  Check(unreadable == whole.unreadable, "pages count the same records that are no transfer",
        QByteArray::number(unreadable) + " against " + QByteArray::number(whole.unreadable));
  return 0;
}
