#include "serve/RequestRule.h"

#include <QList>
#include <QRegularExpression>

#include "serve/ServeRules.h"

namespace quorva {

namespace {

// One block of a punched program as the rule sees it: its words ("O9999", "M30", "N10", ":9999",
// letters in upper case), its comments, and whether it holds anything that is neither.
struct Block {
  QList<QByteArray> words;
  QList<QString> comments;
  bool other = false;

  bool IsEmpty() const { return words.isEmpty() && comments.isEmpty() && !other; }
};

bool IsLetter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

bool IsValueCharacter(char c) {
  return IsDigit(c) || c == '.' || c == '-' || c == '+';
}

bool IsSpace(char c) {
  // "%" stands between blocks on a tape; ";" is how some controls show a block end.
  return c == ' ' || c == '\t' || c == '\0' || c == '%' || c == ';';
}

Block ReadBlock(const QByteArray& line) {
  Block block;
  qsizetype i = 0;
  while (i < line.size()) {
    const char c = line[i];
    if (IsSpace(c)) {
      ++i;
    } else if (c == '(') {
      const qsizetype close = line.indexOf(')', i + 1);
      if (close < 0) {
        // A comment that never closes is not one a control punched.
        block.other = true;
        break;
      }
      block.comments << QString::fromLatin1(line.mid(i + 1, close - i - 1)).trimmed();
      i = close + 1;
    } else if (IsLetter(c) || c == ':') {
      qsizetype end = i + 1;
      while (end < line.size() && IsValueCharacter(line[end])) ++end;
      block.words << line.mid(i, end - i).toUpper();
      i = end;
    } else {
      block.other = true;
      ++i;
    }
  }
  return block;
}

QList<Block> ReadBlocks(const QByteArray& program) {
  QList<Block> blocks;
  qsizetype start = 0;
  for (qsizetype i = 0; i <= program.size(); ++i) {
    if (i < program.size() && program[i] != '\r' && program[i] != '\n') continue;
    Block block = ReadBlock(program.mid(start, i - start));
    if (!block.IsEmpty()) blocks << std::move(block);
    start = i + 1;
  }
  return blocks;
}

// The digits of a word of one letter (or ":") and a whole number: "M30" -> "30"; empty for any
// other word.
QByteArray WholeValue(const QByteArray& word, char letter) {
  if (word.size() < 2 || word[0] != letter) return {};
  const QByteArray value = word.mid(1);
  for (const char c : value) {
    if (!IsDigit(c)) return {};
  }
  return value;
}

bool IsEnd(const QByteArray& word) {
  const QByteArray value = WholeValue(word, 'M');
  if (value.isEmpty()) return false;
  const int code = value.toInt();
  return code == 30 || code == 2 || code == 99;
}

// The number a program's first block gives it ("O9999", ":9999"); nothing for any other word.
std::optional<long long> ProgramNumberOf(const QByteArray& word) {
  QByteArray value = WholeValue(word, 'O');
  if (value.isEmpty()) value = WholeValue(word, ':');
  if (value.isEmpty()) return std::nullopt;
  bool read = false;
  const long long number = value.toLongLong(&read);
  return read ? std::optional(number) : std::nullopt;
}

// Whether every word of the block from first on is allowed in a request: ends, and a sequence
// number that leads a block of nothing else but comments and ends.
bool HoldsOnlyRequestWords(const Block& block, qsizetype first) {
  for (qsizetype i = first; i < block.words.size(); ++i) {
    const QByteArray& word = block.words[i];
    if (IsEnd(word)) continue;
    if (i == 0 && !WholeValue(word, 'N').isEmpty()) continue;
    return false;
  }
  return true;
}

// What a naming comment names, as the rule reads it; nothing for a comment that names nothing
// (another key, such as "FROM=N500"), an empty string for one that names badly.
std::optional<QString> NameIn(const QString& comment, const QString& extension) {
  static const QRegularExpression named(QStringLiteral("^PRG\\s*=\\s*(.*)$"),
                                        QRegularExpression::CaseInsensitiveOption);
  QString name = comment;
  if (const auto match = named.match(comment); match.hasMatch()) {
    name = match.captured(1).trimmed();
  } else if (comment.contains(u'=')) {
    return std::nullopt;
  }
  const QString suffix = u'.' + extension;
  if (!extension.isEmpty() && name.size() > suffix.size() &&
      name.endsWith(suffix, Qt::CaseInsensitive)) {
    name.chop(suffix.size());
  }
  static const QRegularExpression oNumber(QStringLiteral("^[Oo](\\d+)$"));
  if (const auto match = oNumber.match(name); match.hasMatch()) name = match.captured(1);
  return IsSafeProgramName(name) ? name : QString();
}

}  // namespace

std::optional<ProgramRequest> ReadRequest(const QByteArray& program, int requestNumber,
                                          int dripFeedNumber, const QString& extension) {
  const QList<Block> blocks = ReadBlocks(program);
  if (blocks.isEmpty() || blocks.size() > kRequestMostLines) return std::nullopt;
  const Block& head = blocks.front();
  if (head.words.isEmpty()) return std::nullopt;
  const std::optional<long long> number = ProgramNumberOf(head.words.front());
  if (!number) return std::nullopt;
  ProgramRequest request;
  if (*number == requestNumber) {
    request.kind = ProgramRequest::Kind::kSend;
  } else if (*number == dripFeedNumber) {
    request.kind = ProgramRequest::Kind::kDripFeed;
  } else {
    return std::nullopt;
  }

  for (qsizetype b = 0; b < blocks.size(); ++b) {
    if (blocks[b].other || !HoldsOnlyRequestWords(blocks[b], b == 0 ? 1 : 0)) return std::nullopt;
  }

  // The naming comment stands on the number's block or the one right after it.
  for (qsizetype b = 0; b < std::min<qsizetype>(2, blocks.size()); ++b) {
    for (const QString& comment : blocks[b].comments) {
      const std::optional<QString> name = NameIn(comment, extension);
      if (!name) continue;
      if (name->isEmpty()) return std::nullopt;
      request.name = *name;
      return request;
    }
  }
  return std::nullopt;
}

}  // namespace quorva
