#include <gtest/gtest.h>

#include <QPlainTextEdit>
#include <QTest>

#include "common/LineEnds.h"
#include "common/PlainTextControl.h"
#include "support/QtPrinters.h"

namespace quorva {
namespace {

QString EveryByte() {
  QString text;
  for (int code = 0; code < 256; ++code) text += QChar(code);
  return text;
}

struct Program {
  const char* name;
  QString text;
};

const Program kPrograms[] = {
    {"CR LF", QStringLiteral("%\r\nO1000\r\nN10 G0 X0\r\nM30\r\n%")},
    {"lone LF", QStringLiteral("N10\nN20\n")},
    {"lone CR", QStringLiteral("N10\rN20\r")},
    {"runs of line ends", QStringLiteral("\r\r\n\n\r\n\r\n\r\r\n")},
    {"every byte", EveryByte()},
    {"no line end", QStringLiteral("G")},
    {"empty", QString()},
};

// Every line end, of whichever kind, is one line break in the widget.
int LineEnds(const QString& text) {
  return static_cast<int>(SplitAtLineEnds(text).ends.size());
}

class PlainTextControlTest : public testing::Test {
 protected:
  QPlainTextEdit edit;
  PlainTextControl text{&edit};
};

TEST_F(PlainTextControlTest, KeepsEveryByteAndLineEnd) {
  for (const Program& program : kPrograms) {
    SCOPED_TRACE(program.name);
    text.SetText(program.text);
    EXPECT_EQ(text.Text(), program.text);
    EXPECT_EQ(text.Length(), program.text.size());
    EXPECT_EQ(edit.blockCount(), LineEnds(program.text) + 1);
  }
}

TEST_F(PlainTextControlTest, AppendedInTwoPiecesAtAnyPoint) {
  for (const Program& program : kPrograms) {
    SCOPED_TRACE(program.name);
    for (qsizetype split = 0; split <= program.text.size(); ++split) {
      text.SetText(QString());
      text.AppendText(program.text.left(split));
      text.AppendText(program.text.mid(split));
      ASSERT_EQ(text.Text(), program.text) << "split at " << split;
      // A CR LF split between two pieces still shows as one line break.
      ASSERT_EQ(edit.blockCount(), LineEnds(program.text) + 1);
      ASSERT_EQ(text.Caret(), program.text.size());
    }
  }
}

// A receive appends whatever it holds at a line end, sometimes nothing: the caret still goes to
// the end, wherever the operator had clicked.
TEST_F(PlainTextControlTest, AppendingPutsTheCaretAtTheEndEvenWithNothingToAdd) {
  for (const QString& piece : {QStringLiteral("N20\r\n"), QString()}) {
    SCOPED_TRACE(piece.size());
    text.SetText(QStringLiteral("N10\r\nN11"));
    text.Select(1, 2);
    text.AppendText(piece);
    EXPECT_EQ(text.Caret(), text.Length());
    EXPECT_EQ(text.SelectionLength(), 0);
  }
}

TEST_F(PlainTextControlTest, ScanSampleInsertedCharacterByCharacter) {
  const QString sample = QStringLiteral("N1\r\nN2\nN3\r\r\nN4");
  text.SetText(QString());
  for (const QChar c : sample) text.InsertAtCaret(QString(c));
  EXPECT_EQ(text.Text(), sample);
  EXPECT_EQ(edit.blockCount(), LineEnds(sample) + 1);
}

// A CR LF pair is two raw characters but one place in the widget; a position between its two
// characters is not a place at all.
bool SplitsPair(const QString& raw, qsizetype position) {
  return position > 0 && position < raw.size() && raw[position - 1] == u'\r' &&
         raw[position] == u'\n';
}

TEST_F(PlainTextControlTest, SelectionAndInsertionCountRawCharacters) {
  const QString raw = QStringLiteral("N1\r\nN2\nN3\rN4\r\n\r\nN5");
  for (qsizetype start = 0; start <= raw.size(); ++start) {
    for (qsizetype length = 0; start + length <= raw.size(); ++length) {
      if (SplitsPair(raw, start) || SplitsPair(raw, start + length)) continue;
      SCOPED_TRACE(testing::Message() << "start " << start << " length " << length);
      text.SetText(raw);
      text.Select(start, length);
      ASSERT_EQ(text.SelectionStart(), start);
      ASSERT_EQ(text.SelectionLength(), length);
      text.InsertAtCaret(QStringLiteral("<\r\n>"));
      ASSERT_EQ(text.Text(), QString(raw).replace(start, length, QStringLiteral("<\r\n>")));
      ASSERT_EQ(text.Caret(), start + 4);
    }
  }
}

// Deleting what stood between a lone CR and a lone LF leaves a CR LF: one line break, positions
// counted as for any pair.
TEST_F(PlainTextControlTest, DeletingBetweenACrAndAnLfMakesThemAPair) {
  const QString raw = QStringLiteral("N1\rX\nN2");
  text.SetText(raw);
  text.Select(3, 1);
  text.InsertAtCaret(QString());
  EXPECT_EQ(text.Text(), "N1\r\nN2");
  EXPECT_EQ(text.Caret(), 2) << "before the CR of the pair";
  EXPECT_EQ(edit.blockCount(), 2);
  text.SetCaret(3);
  EXPECT_EQ(text.Caret(), 2);
  text.InsertAtCaret(QStringLiteral("X"));
  EXPECT_EQ(text.Text(), "N1X\r\nN2");
}

TEST_F(PlainTextControlTest, PositionWithinPairGoesToEndOfLine) {
  text.SetText(QStringLiteral("N1\r\nN2"));
  text.SetCaret(3);
  EXPECT_EQ(text.Caret(), 2);
  text.SetCaret(100);
  EXPECT_EQ(text.Caret(), 6);
}

TEST_F(PlainTextControlTest, UndoCannotTakeReceivedTextAway) {
  text.SetText(QString());
  text.AppendText(QStringLiteral("N10 G0\r\n"));
  QTest::keyClick(&edit, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(text.Text(), "N10 G0\r\n");
}

// The hex listing of a large binary file: more than a million characters, read-only.
QString Listing(int lines) {
  QString text(QStringLiteral("\t"));
  for (int n = 0; n < lines; ++n) text += QStringLiteral("C8\tFF\t00\t0A\t0D\t11\t13\t7F\n\t");
  return text;
}

TEST_F(PlainTextControlTest, ALargeReadOnlyTextIsShownAsAListing) {
  const QString listing = Listing(40000);  // 1.3 million characters
  text.SetReadOnly(true);
  text.SetText(QStringLiteral("\t"));
  // Appended in pieces, as a binary file is listed; the box gives way once it passes a million.
  for (qsizetype at = 1; at < listing.size(); at += 500000)
    text.AppendText(listing.mid(at, 500000));
  EXPECT_EQ(text.Text(), listing);
  EXPECT_TRUE(text.ShowsListing());
  EXPECT_EQ(edit.blockCount(), 1) << "the box itself holds nothing";
  EXPECT_EQ(text.Length(), listing.size());
  text.SetCaret(1500);
  EXPECT_EQ(text.Caret(), 1500);
  text.SetCaret(listing.size() + 10);
  EXPECT_EQ(text.Caret(), listing.size());

  // Made editable and emptied at once, as a load does: no detour through the box.
  text.SetReadOnly(false);
  EXPECT_TRUE(text.ShowsListing());
  text.SetText(QStringLiteral("N10\r\n"));
  EXPECT_FALSE(text.ShowsListing());
  EXPECT_FALSE(edit.isReadOnly());
  EXPECT_EQ(text.Text(), "N10\r\n");
}

TEST_F(PlainTextControlTest, AListingMadeEditableGoesBackIntoTheBoxWhenUsed) {
  const QString listing = Listing(40000);
  text.SetReadOnly(true);
  text.SetText(listing);
  ASSERT_TRUE(text.ShowsListing());
  text.SetReadOnly(false);
  text.SetCaret(3);
  EXPECT_FALSE(text.ShowsListing());
  EXPECT_FALSE(edit.isReadOnly());
  EXPECT_EQ(text.Text(), listing);
  EXPECT_EQ(text.Caret(), 3);
}

}  // namespace
}  // namespace quorva
