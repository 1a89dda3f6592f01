#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "support/QtPrinters.h"
#include "vcnc/ControlBuffer.h"
#include "vcnc/ProgramFile.h"
#include "vcnc/VcncOptions.h"

namespace quorva::vcnc {
namespace {

TEST(VirtualCncFiles, AProgramIsSavedUnderItsNumberElseUnderTheTimeItBegan) {
  const QDateTime began(QDate(2026, 12, 15), QTime(9, 30, 12));
  const struct {
    QByteArray program;
    QString file;
  } cases[] = {
      {"O1234\r\nN10 G0 X1\r\n", "O1234.nc"},
      {"%\r\nO0001 (BRACKET)\r\nG0 X0\r\n%\r\n", "O0001.nc"},
      {"(PROGRAM FOR THE FLANGE)\nO55\nG0 X1\n", "O55.nc"},
      {":1234\nG0 X1\n", "O1234.nc"},  // ISO's program number address
      {"o77\n", "O77.nc"},
      {"N10 G0 X1\nO1234\n", "2026-12-15_093012.nc"},  // a number further down names nothing
      {"O12AB\n", "2026-12-15_093012.nc"},
      {"O\n", "2026-12-15_093012.nc"},
      {"O123456789\n", "2026-12-15_093012.nc"},  // nine digits: no program number
      {"(NO END TO THIS COMMENT O12\n", "2026-12-15_093012.nc"},
      {"%\r\n", "2026-12-15_093012.nc"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(FileNameFor(c.program, began), c.file) << c.program.constData();
}

TEST(VirtualCncFiles, AnExistingFileIsNeverReplaced) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  EXPECT_EQ(FreePathIn(folder.path(), "O1.nc"), folder.filePath("O1.nc"));
  for (const char* name : {"O1.nc", "O1-2.nc"}) {
    QFile file(folder.filePath(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  }
  EXPECT_EQ(FreePathIn(folder.path(), "O1.nc"), folder.filePath("O1-3.nc"));
}

TEST(VirtualCncFiles, TheLeaderAndTrailerOfEachNcModeAreNamedAndTakenOff) {
  const QByteArray nul(1, '\0');
  const QByteArray body = "%\r\nO1\r\nG0 X1\r\n%\r\n";
  const struct {
    QByteArray received;
    QString leader;
    QString trailer;
    QByteArray program;
  } cases[] = {
      {nul.repeated(50) + body + nul.repeated(50), "50 NUL (standard)", "50 NUL (standard)", body},
      {nul.repeated(20) + "\x12" + nul + body + nul.repeated(20) + "\x14" + nul.repeated(20),
       "Okuma (20 NUL, DC2, NUL)", "Okuma (20 NUL, DC4, 20 NUL)", body},
      {nul.repeated(50) + body + "\n\n\n\n", "50 NUL (standard)", "Pullmax (4 LF)", body},
      {body, "none", "none", body},
      {nul.repeated(7) + body + nul.repeated(3), "7 NUL", "3 NUL", body},
      {nul.repeated(50), "50 NUL (standard)", "none", ""},
  };
  for (const auto& c : cases) {
    const Unframed unframed = Unframe(c.received);
    EXPECT_EQ(unframed.leader, c.leader);
    EXPECT_EQ(unframed.trailer, c.trailer);
    EXPECT_EQ(unframed.program, c.program);
  }
  EXPECT_EQ(LineCount(body), 4);
  EXPECT_EQ(LineCount("N1\rN2\rN3"), 3);
}

// 256 bytes, emptied at 960 bytes/s: the Xoff goes at 192, the Xon at 64, and 64 bytes of room
// take what the sender sends while it reacts, for the 67 ms they would take on the line.
TEST(VirtualCncBuffer, OnlyWhatTheSenderSendsOnceItHadTimeToReactBeyondTheRoomLeftIsAnOverrun) {
  ControlBuffer buffer(256, 960, ControlBuffer::Pacing::kXonXoff);
  // Late to look, the control finds 400 bytes at once: sent before any Xoff.
  EXPECT_EQ(buffer.Took(400, 0.0), ControlBuffer::Signal::kXoff);
  // What the kernel still had on its way while the Xoff went the other way.
  EXPECT_EQ(buffer.Took(600, 0.01), ControlBuffer::Signal::kNone);
  EXPECT_EQ(buffer.Overruns(), 0);
  // A sender still going 200 ms after the Xoff.
  EXPECT_EQ(buffer.Took(10, 0.2), ControlBuffer::Signal::kNone);
  EXPECT_EQ(buffer.Overruns(), 10);
  // 1010 bytes fall to the Xon's 64 after 0.985 s.
  EXPECT_EQ(buffer.Tick(0.9), ControlBuffer::Signal::kNone);
  EXPECT_EQ(buffer.Tick(1.0), ControlBuffer::Signal::kXon);
  // A new hold gets its room afresh: 64 late bytes fit, the 65th does not.
  EXPECT_EQ(buffer.Took(300, 1.01), ControlBuffer::Signal::kXoff);
  EXPECT_EQ(buffer.Took(64, 1.2), ControlBuffer::Signal::kNone);
  EXPECT_EQ(buffer.Overruns(), 10);
  EXPECT_EQ(buffer.Took(1, 1.3), ControlBuffer::Signal::kNone);
  EXPECT_EQ(buffer.Overruns(), 11);
  EXPECT_EQ(buffer.Holds(), 2);
}

TEST(VirtualCncBuffer, UnderRtsItTakesOnlyWhatItHasRoomFor) {
  ControlBuffer buffer(256, 960, ControlBuffer::Pacing::kRts);
  EXPECT_EQ(buffer.Room(0.0), 256);
  EXPECT_EQ(buffer.Took(256, 0.0), ControlBuffer::Signal::kNone);
  EXPECT_EQ(buffer.Room(0.0), 0);
  EXPECT_EQ(buffer.Room(0.1), 96);
  EXPECT_EQ(buffer.Overruns(), 0);
}

TEST(VirtualCncOptions, MistakesAreNamedAndHelpListsEveryOption) {
  const auto parse = [](QStringList args) {
    args.prepend("quorva-vcnc");
    return ParseOptions(args);
  };
  const auto options = parse({"--rate", "4800", "--bits=7", "--parity", "even", "--stop", "2",
                              "--buffer", "512", "--start-signal", "dc2", "--repeat", "1.5"});
  ASSERT_TRUE(std::holds_alternative<VcncOptions>(options));
  const auto& o = std::get<VcncOptions>(options);
  EXPECT_EQ(o.bitsPerSecond, 4800);
  EXPECT_EQ(FrameBits(o), 11);
  EXPECT_EQ(o.bufferBytes, 512);
  EXPECT_EQ(o.startSignal, StartSignal::kDc2);
  EXPECT_DOUBLE_EQ(o.repeatSeconds, 1.5);

  const struct {
    QStringList args;
    const char* says;
  } mistakes[] = {
      {{"--rate", "9601"}, "'9601' is no value for --rate"},
      {{"--bits"}, "option '--bits' needs a value"},
      {{"--parity", "mark"}, "none, even or odd"},
      {{"--repeat", "2"}, "--repeat needs --start-signal"},
      {{"--punch", "a.nc", "--start-signal", "xon"}, "not with --punch"},
      {{"--frobnicate"}, "unknown option '--frobnicate'"},
  };
  for (const auto& m : mistakes) {
    const auto result = parse(m.args);
    ASSERT_TRUE(std::holds_alternative<OptionsExit>(result)) << m.says;
    EXPECT_EQ(std::get<OptionsExit>(result).code, 2);
    EXPECT_TRUE(std::get<OptionsExit>(result).text.contains(m.says))
        << std::get<OptionsExit>(result).text.toStdString();
  }
  const auto help = parse({"--help"});
  ASSERT_TRUE(std::holds_alternative<OptionsExit>(help));
  EXPECT_EQ(std::get<OptionsExit>(help).code, 0);
}

}  // namespace
}  // namespace quorva::vcnc
