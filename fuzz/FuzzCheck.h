#pragma once

#include <QByteArray>
#include <QDir>
#include <QFileInfo>
#include <QString>
#include <cstdio>
#include <cstdlib>

namespace quorva::fuzzing {

// A broken property ends the run with the input that broke it: libFuzzer keeps the input when
// the process aborts.
[[noreturn]] inline void Fail(const char* what, const QByteArray& detail = QByteArray()) {
  std::fprintf(stderr, "\n*** property failed: %s\n", what);
  if (!detail.isEmpty()) std::fprintf(stderr, "%s\n", detail.constData());
  std::abort();
}

inline void Check(bool holds, const char* what, const QByteArray& detail = QByteArray()) {
  if (!holds) Fail(what, detail);
}

// Text for a failure report: printable ASCII as it stands, every other character as \xNN.
inline QByteArray Shown(const QString& text) {
  QByteArray out;
  for (const QChar c : text) {
    const char16_t code = c.unicode();
    if (code >= 0x20 && code < 0x7F && code != u'\\') {
      out += static_cast<char>(code);
    } else {
      out += code > 0xFF ? QByteArray("\\u") + QByteArray::number(code, 16).rightJustified(4, '0')
                         : QByteArray("\\x") + QByteArray::number(code, 16).rightJustified(2, '0');
    }
  }
  return out;
}

inline QByteArray Shown(const QByteArray& bytes) {
  return Shown(QString::fromLatin1(bytes));
}

inline QByteArray Expected(const QByteArray& expected, const QByteArray& actual) {
  return "  expected: \"" + expected + "\"\n  actual:   \"" + actual + "\"";
}

// A folder for the files a fuzz run writes, on a memory file system where there is one: the
// settings writer syncs its file to disk on every save.
inline QString ScratchTemplate() {
  const QString shm = QStringLiteral("/dev/shm");
  const QDir base(QDir(shm).exists() && QFileInfo(shm).isWritable() ? shm : QDir::tempPath());
  return base.filePath(QStringLiteral("quorva-fuzz-XXXXXX"));
}

}  // namespace quorva::fuzzing
