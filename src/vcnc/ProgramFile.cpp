/*
 * Turns the raw bytes of a received transmission into a program and finds a file to keep it in.
 * Unframe cuts off leader and trailer by moving two offsets inwards and copies what lies between
 * them. ProgramNumber reads the number out of such a program, FileNameFor builds a name from it or
 * from the time, and FreePathIn makes that name unique in its folder.
 */
#include "vcnc/ProgramFile.h"

#include <QDir>
#include <QFileInfo>

namespace quorva::vcnc {

namespace {

constexpr char kNul = 0;
constexpr char kDc2 = 18;
constexpr char kDc4 = 20;

int RunAt(const QByteArray& bytes, qsizetype from, char c) {
  int n = 0;
  while (from + n < bytes.size() && bytes[from + n] == c) ++n;
  return n;
}

// Counts backwards from the byte before end; end itself is not looked at.
int RunBefore(const QByteArray& bytes, qsizetype end, char c) {
  int n = 0;
  while (end - n - 1 >= 0 && bytes[end - n - 1] == c) ++n;
  return n;
}

QString Nuls(int n, bool standard) {
  return standard ? QStringLiteral("%1 NUL (standard)").arg(n) : QStringLiteral("%1 NUL").arg(n);
}

}  // namespace

Unframed Unframe(const QByteArray& received) {
  Unframed result;
  qsizetype begin = 0;
  qsizetype end = received.size();

  const int leading = RunAt(received, 0, kNul);
  // The size test comes before bytes 20 and 21 are read. The program then starts at 22, after 20 +
  // 1 + 1 bytes.
  if (leading == 20 && received.size() > 21 && received[20] == kDc2 && received[21] == kNul) {
    begin = 22;
    result.leader = QStringLiteral("Okuma (20 NUL, DC2, NUL)");
  } else if (leading > 0) {
    begin = leading;
    result.leader = Nuls(leading, leading == 50);
  } else {
    result.leader = QStringLiteral("none");
  }
  // Nothing but leader came, for example 50 NULs: begin and end are both 50 and the program stays
  // empty.
  if (begin >= end) {
    result.trailer = QStringLiteral("none");
    return result;
  }

  const int trailing = RunBefore(received, end, kNul);
  // With end at 100, DC4 must be byte 79 and bytes 59 to 78 NUL; end then becomes 59. The last
  // test keeps the 41 bytes from reaching into the leader.
  if (trailing == 20 && end - 21 >= begin && received[end - 21] == kDc4 &&
      RunBefore(received, end - 21, kNul) >= 20 && end - 41 >= begin) {
    end -= 41;
    result.trailer = QStringLiteral("Okuma (20 NUL, DC4, 20 NUL)");
  } else if (trailing > 0) {
    end -= trailing;
    result.trailer = Nuls(trailing, trailing == 50);
  } else if (RunBefore(received, end, '\n') >= 4 && end - 4 > begin) {
    end -= 4;
    result.trailer = QStringLiteral("Pullmax (4 LF)");
  } else {
    result.trailer = QStringLiteral("none");
  }
  result.program = received.mid(begin, end - begin);
  return result;
}

QString ProgramNumber(const QByteArray& program) {
  qsizetype i = 0;
  const qsizetype n = program.size();
  while (i < n) {
    const char c = program[i];
    if (c == kNul || c == '%' || c == '\r' || c == '\n' || c == ' ' || c == '\t') {
      ++i;
    } else if (c == '(') {
      const qsizetype close = program.indexOf(')', i);
      // A comment that never closes leaves no place where a number could start.
      if (close < 0) return {};
      i = close + 1;
    } else {
      break;
    }
  }
  if (i >= n || (program[i] != 'O' && program[i] != 'o' && program[i] != ':')) return {};
  qsizetype digits = i + 1;
  // Stops after eight digits. In "O123456789" the 9 is left over, and the check of the next
  // character refuses the number.
  while (digits < n && digits - i <= 8 && program[digits] >= '0' && program[digits] <= '9')
    ++digits;
  if (digits == i + 1 || digits - i > 9) return {};
  // A number that runs on into letters ("O12AB") is no program number.
  if (digits < n && QChar::isLetterOrNumber(static_cast<uchar>(program[digits]))) return {};
  // The prefix is a capital O whatever was read, so ":0012" and "o0012" both give "O0012", with
  // the zeros kept.
  return QStringLiteral("O") + QString::fromLatin1(program.mid(i + 1, digits - i - 1));
}

QString FileNameFor(const QByteArray& program, const QDateTime& began) {
  const QString number = ProgramNumber(program);
  if (!number.isEmpty()) return number + QStringLiteral(".nc");
  return began.toString(QStringLiteral("yyyy-MM-dd_HHmmss")) + QStringLiteral(".nc");
}

QString FreePathIn(const QString& folder, const QString& fileName) {
  const QDir dir(folder);
  QString path = dir.filePath(fileName);
  const QFileInfo info(fileName);
  for (int n = 2; QFileInfo::exists(path); ++n) {
    // If "O1234.nc" is taken, "O1234-2.nc" is tried next, then "O1234-3.nc".
    path = dir.filePath(
        QStringLiteral("%1-%2.%3").arg(info.completeBaseName()).arg(n).arg(info.suffix()));
  }
  return path;
}

int LineCount(const QByteArray& program) {
  if (program.isEmpty()) return 0;
  const char end = program.contains('\n') ? '\n' : '\r';
  int lines = static_cast<int>(program.count(end));
  const char last = program.back();
  // Text after the last line end counts as a block: "A", LF, "B" has one LF and gives 2.
  if (last != '\n' && last != '\r') ++lines;
  return lines;
}

}  // namespace quorva::vcnc
