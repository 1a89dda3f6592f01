// What a served line reads in a punched program: where it ends, what it is saved as, and whether
// it asks for a program.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "serve/RequestRule.h"
#include "serve/ServeRules.h"
#include "serve/RequestCases.h"
#include "support/QtPrinters.h"

namespace quorva {
namespace {

using testing_support::RequestCase;

// Checks the rules behind a served line as plain function calls, with no port open. The request
// cases come from a table that ServedLineTest also punches at a real line, so the rule and the
// line answer to the same examples. The other tests look up files in temporary folders, feed a
// tape to ProgramEnd piece by piece, and build file names from one fixed time.
class Requests : public testing::TestWithParam<RequestCase> {};

INSTANTIATE_TEST_SUITE_P(Cases, Requests, testing::ValuesIn(testing_support::RequestCases()),
                         [](const testing::TestParamInfo<RequestCase>& info) {
                           return info.param.name;
                         });

TEST_P(Requests, AreShortProgramsOfANumberANameAndAnEnd) {
  const RequestCase& c = GetParam();
  const std::optional<ProgramRequest> request =
      ReadRequest(c.program, 9999, 9998, QStringLiteral("NC"));
  // Both sides must agree before either is dereferenced: past this line, a request read also means
  // that the case has a kind.
  ASSERT_EQ(request.has_value(), c.kind.has_value());
  if (!request) return;
  EXPECT_EQ(request->kind, *c.kind);
  EXPECT_EQ(request->name, c.wanted);
}

TEST(RequestedFiles, AreFoundInAnyCaseWithPrefixAndExtensionAndNeverOutsideTheFolder) {
  QTemporaryDir dir;
  QTemporaryDir outside;
  const QString folder = dir.path();
  for (const char* name : {"o1234.nc", "PART.TXT", "O77"}) {
    QFile file(QDir(folder).filePath(QString::fromLatin1(name)));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  }
  QDir(folder).mkdir(QStringLiteral("O55.NC"));
  QFile secret(QDir(outside.path()).filePath(QStringLiteral("O66.NC")));
  ASSERT_TRUE(secret.open(QIODevice::WriteOnly));
  // The link's own name fits the request and its target exists, so only where it leads can rule it
  // out.
  ASSERT_TRUE(QFile::link(secret.fileName(), QDir(folder).filePath(QStringLiteral("O66.NC"))));

  struct Case {
    QString prefix, name, extension;
    QString found;  // the file's own name, empty for none
  };
  const Case cases[] = {
      {"O", "1234", "NC", "o1234.nc"},
      {"", "o1234", "nc", "o1234.nc"},
      {"", "part", "txt", "PART.TXT"},
      {"O", "77", "", "O77"},
      {"O", "1234", "", ""},
      {"O", "55", "NC", ""},  // a folder
      {"O", "66", "NC", ""},  // a link out of the folder
      {"O", "..", "NC", ""},
  };
  for (const Case& c : cases) {
    const QString found = FindProgramFile(folder, c.prefix, c.name, c.extension);
    // An empty path has an empty file name, so one comparison covers both a file found, in its own
    // case on disk, and none.
    EXPECT_EQ(QFileInfo(found).fileName(), c.found) << (c.prefix + c.name + "." + c.extension).toStdString();
  }
}

TEST(ProgramEnds, AtTheTapesClosingPercentAfterContent) {
  struct Case {
    QList<QByteArray> pieces;
    int endPiece;          // the piece the end comes in; -1 for none
    qsizetype endLength;   // the program's bytes within it
  };
  // The length counts within the piece that holds the end: in the second case "M30\n%" is piece 2
  // and gives 5, whatever came before. A percent with no content before it ends nothing, and the
  // closing one needs no line break after it.
  const Case cases[] = {
      {{"%\r\nO1\r\nM30\r\n%\r\n"}, 0, 13},
      {{"\0\0%\n", "%\nO1\n", "M30\n%"}, 2, 5},
      {{"%%%\n\n"}, -1, 0},
      {{"O1\nM30\n"}, -1, 0},
      {{"O1\n%", "\n"}, 0, 4},
  };
  for (const Case& c : cases) {
    // A fresh object for each case, because it carries what it has seen from one piece to the
    // next.
    ProgramEnd end;
    int at = -1;
    qsizetype length = 0;
    for (int i = 0; i < c.pieces.size() && at < 0; ++i) {
      if (const auto found = end.Take(c.pieces[i])) {
        at = i;
        length = *found;
      }
    }
    EXPECT_EQ(at, c.endPiece) << c.pieces.join("|").toStdString();
    EXPECT_EQ(length, c.endLength) << c.pieces.join("|").toStdString();
  }
}

TEST(SavedPrograms, AreNamedByNumberOrTimeAndOldOnesMoveToVersions) {
  const QDateTime when(QDate(2026, 12, 18), QTime(9, 30, 15));
  // Leading zeros stay, a colon serves as well as the letter O, and a number inside a comment does
  // not count.
  EXPECT_EQ(ProgramNumber("%\nO0012\nM30\n%\n"), "0012");
  EXPECT_EQ(ProgramNumber("%\n:345\n%\n"), "345");
  EXPECT_EQ(ProgramNumber("%\n(O1234)\nG0\n%\n"), "");
  EXPECT_EQ(SavedFileName("O", "0012", "NC", when), "O0012.NC");
  EXPECT_EQ(SavedFileName("", "", "nc", when), "20261218_093015.nc");
  EXPECT_EQ(SavedFileName("O", "7", "", when), "O7");
  EXPECT_EQ(VersionPath("O0012.NC", when), "versions/O0012.NC.20261218_093015");
  EXPECT_EQ(NotFoundProgram(9999, "1234", "\r\n"), "%\r\nO9999\r\n(NOT FOUND 1234)\r\n%\r\n");
}

}  // namespace
}  // namespace quorva
