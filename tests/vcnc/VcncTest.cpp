#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "support/QtPrinters.h"
#include "vcnc/ControlBuffer.h"
#include "vcnc/IncomingLine.h"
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

// 9600 bit/s at 8N1 brings 960 characters a second.
TEST(VirtualCncIncomingLine, CharactersComeOffTheLineOneCharacterTimeApartAndALateLookStallsIt) {
  IncomingLine line(960);
  line.Rest(1.0);
  EXPECT_EQ(line.Due(1.0), 0);
  EXPECT_EQ(line.Due(1.01), 9);
  const IncomingLine::Span first = line.Took(5);
  EXPECT_DOUBLE_EQ(first.from, 1.0);
  EXPECT_DOUBLE_EQ(first.to, 1.0 + 5 / 960.0);
  EXPECT_EQ(line.Due(1.01), 4);  // the rest of the ten milliseconds
  line.Took(4);
  // Looked at again only after half a second, the control did not run: the line brings what
  // 100 ms carry, not 480 characters.
  EXPECT_EQ(line.Due(1.51), 96);
  EXPECT_GE(line.Took(96).from, 1.51 - 0.101);
  // Nothing waited meanwhile: what comes next starts when it is seen.
  line.Rest(2.0);
  EXPECT_EQ(line.Due(2.005), 4);
}

// A line that brings 1024 characters a second into a buffer of 256 that the machine empties at
// 512 a second: it holds at 192 and releases at 64.
TEST(VirtualCncBuffer, FillsAndEmptiesAsAFlowHoldsAtItsMarksAndLosesOnlyWhatComesWhileFull) {
  ControlBuffer buffer(256, 512);
  EXPECT_EQ(buffer.HighMark(), 192);
  EXPECT_EQ(buffer.LowMark(), 64);
  // 192 characters in a quarter of a second, of which the machine has used 128.
  EXPECT_EQ(buffer.Arrived(192, 0.0, 0.25), ControlBuffer::Signal::kNone);
  EXPECT_EQ(buffer.Room(0.25), 192);
  EXPECT_EQ(buffer.Arrived(256, 0.25, 0.5), ControlBuffer::Signal::kHold);
  // What the line still brings after the hold fits in the room left above the mark...
  EXPECT_EQ(buffer.Arrived(96, 0.5, 0.625), ControlBuffer::Signal::kNone);
  EXPECT_EQ(buffer.Overruns(), 0);
  // ...until it is full: 224 + 128 - 64 is 32 characters more than 256.
  EXPECT_EQ(buffer.Arrived(128, 0.625, 0.75), ControlBuffer::Signal::kNone);
  EXPECT_EQ(buffer.Overruns(), 32);
  EXPECT_EQ(buffer.Room(0.75), 0);
  EXPECT_DOUBLE_EQ(buffer.SecondsUntilLow(0.75), 0.375);
  EXPECT_EQ(buffer.Tick(1.0), ControlBuffer::Signal::kNone);
  EXPECT_EQ(buffer.Tick(1.125), ControlBuffer::Signal::kRelease);
  EXPECT_FALSE(buffer.Holding());
  EXPECT_DOUBLE_EQ(buffer.SecondsUntilHigh(1.125, 1024), 0.25);
  EXPECT_EQ(buffer.Holds(), 1);
  buffer.ResetCounts();
  EXPECT_EQ(buffer.Overruns(), 0);
  EXPECT_EQ(buffer.Holds(), 0);

  // A control that looks late takes a long span at once: the characters in it after the mark
  // came before it could hold the sender, and are not lost. What comes after its Xoff is.
  ControlBuffer late(256, 512);
  // 640 characters in half a second: 192 at 0.25 s, and 320 more came after that.
  EXPECT_EQ(late.Arrived(640, 0.0, 0.5), ControlBuffer::Signal::kHold);
  EXPECT_EQ(late.Overruns(), 0);
  EXPECT_EQ(late.Arrived(128, 0.5, 0.5625), ControlBuffer::Signal::kNone);
  EXPECT_EQ(late.Overruns(), 0);
  // Without the 320, the buffer would be at 64 + 128 + 192 - 64: 64 more than 256.
  EXPECT_EQ(late.Arrived(192, 0.5625, 0.625), ControlBuffer::Signal::kNone);
  EXPECT_EQ(late.Overruns(), 64);

  // A machine that uses characters faster than the line brings them never fills its buffer.
  ControlBuffer quick(256, 2048);
  EXPECT_EQ(quick.Arrived(1024, 0.0, 1.0), ControlBuffer::Signal::kNone);
  EXPECT_EQ(quick.Room(1.0), 256);
  EXPECT_GT(quick.SecondsUntilHigh(1.0, 1024), 1e6);
}

// Line, buffer and sender together, looked at every 10 ms as the control runs them: 9600 bit/s
// at 8N1 into a buffer of 256 that the machine empties at 480 characters a second.
struct ControlRun {
  std::int64_t overruns = 0;
  int holds = 0;
};
template <typename Sender>
ControlRun RunControl(double seconds, Sender&& sender) {
  IncomingLine line(960);
  ControlBuffer buffer(256, 480);
  std::int64_t waiting = 0;  // written into the pseudo-terminal, not yet off the line
  bool xoff = false;
  line.Rest(0.0);
  for (double now = 0.01; now <= seconds; now += 0.01) {
    waiting += sender(now, xoff);
    const std::int64_t taken = std::min(line.Due(now), waiting);
    waiting -= taken;
    const IncomingLine::Span span = line.Took(taken);
    if (buffer.Arrived(taken, span.from, span.to) == ControlBuffer::Signal::kHold) xoff = true;
    if (buffer.Tick(now) == ControlBuffer::Signal::kRelease) xoff = false;
    if (waiting == 0) line.Rest(now);
  }
  return {buffer.Overruns(), buffer.Holds()};
}

// 13 KB written at once into the pseudo-terminal, as a sender not paced by the line can: the
// control's Xoff comes when it has taken 192 and cannot call back what is already on the line.
TEST(VirtualCncBuffer, AFloodWrittenAtOnceComesAtTheLineRateAndOverruns) {
  const ControlRun run = RunControl(15, [sent = false](double, bool) mutable -> std::int64_t {
    if (sent) return 0;
    sent = true;
    return 13000;
  });
  EXPECT_EQ(run.holds, 1);
  // 13000 characters take 13.54 s, in which the machine uses 6500: 256 fit.
  EXPECT_NEAR(static_cast<double>(run.overruns), 13000 - 6500 - 256, 10);
}

// A sender paced at 800 characters a second that stops within a few characters of each Xoff is
// held again and again and loses nothing; one that goes on overruns.
TEST(VirtualCncBuffer, ASenderThatStopsOnTheXoffLosesNothingAndOneThatGoesOnOverruns) {
  const auto paced = [](bool obeysXoff) {
    return [obeysXoff](double, bool xoff) -> std::int64_t { return obeysXoff && xoff ? 0 : 8; };
  };
  const ControlRun obeyed = RunControl(10, paced(true));
  EXPECT_GT(obeyed.holds, 3);
  EXPECT_EQ(obeyed.overruns, 0);
  const ControlRun ignored = RunControl(10, paced(false));
  EXPECT_EQ(ignored.holds, 1);
  EXPECT_NEAR(static_cast<double>(ignored.overruns), 8000 - 4800 - 256, 10);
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
  // The machine uses half of what the line carries unless told: 4800 bit/s at 7E2 is 436.4
  // characters a second.
  EXPECT_DOUBLE_EQ(ConsumedPerSecond(o), 4800.0 / 11 / 2);
  const auto told = parse({"--consume", "300"});
  ASSERT_TRUE(std::holds_alternative<VcncOptions>(told));
  EXPECT_DOUBLE_EQ(ConsumedPerSecond(std::get<VcncOptions>(told)), 300);
  EXPECT_EQ(o.startSignal, StartSignal::kDc2);
  EXPECT_DOUBLE_EQ(o.repeatSeconds, 1.5);

  const struct {
    QStringList args;
    const char* says;
  } mistakes[] = {
      {{"--rate", "9601"}, "'9601' is no value for --rate"},
      {{"--consume", "0"}, "'0' is no value for --consume"},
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

// The name goes to the PC inside a comment, and the PC may look it up as a file: only a plain
// name is accepted, and the number is kept as typed.
TEST(VirtualCncOptions, ARequestTakesAPlainNameAndANumberAndIsNeverAPunch) {
  const auto parse = [](QStringList args) {
    args.prepend("quorva-vcnc");
    return ParseOptions(args);
  };
  const QString longest(64, QLatin1Char('N'));
  const struct {
    QStringList args;
    QString name;
    QString number;
  } accepted[] = {
      {{"--request", "O1234.NC"}, "O1234.NC", "9999"},
      {{"--request=flange_2-b.nc", "--request-number", "42"}, "flange_2-b.nc", "42"},
      {{"--request", "A", "--request-number=0042"}, "A", "0042"},
      {{"--request", longest, "--request-number", "99999999"}, longest, "99999999"},
      {{"--request", ".hidden", "--request-number", "1"}, ".hidden", "1"},
  };
  for (const auto& c : accepted) {
    const auto result = parse(c.args);
    ASSERT_TRUE(std::holds_alternative<VcncOptions>(result)) << c.args.join(' ').toStdString();
    EXPECT_EQ(std::get<VcncOptions>(result).requestName, c.name);
    EXPECT_EQ(std::get<VcncOptions>(result).requestNumber, c.number);
  }
  EXPECT_TRUE(std::get<VcncOptions>(parse({})).requestName.isEmpty());

  const char* const badName = "is no value for --request (";
  const char* const badNumber = "is no value for --request-number (a whole number";
  const struct {
    QStringList args;
    const char* says;
  } refused[] = {
      {{"--request="}, badName},
      {{"--request", longest + "N"}, badName},
      {{"--request", "../O1234.nc"}, badName},
      {{"--request", "progs/O1234.nc"}, badName},
      {{"--request", "/etc/passwd"}, badName},
      {{"--request", "a..b"}, badName},
      {{"--request", ".."}, badName},
      {{"--request", "."}, badName},
      {{"--request", "TWO WORDS"}, badName},
      {{"--request", "O1)M30("}, badName},
      {{"--request", "C:\\O1"}, badName},
      {{"--request", "\u00c91"}, badName},
      {{"--request", "O1\n"}, badName},
      {{"--request"}, "option '--request' needs a value"},
      {{"--request", "A", "--request-number", "0"}, badNumber},
      {{"--request", "A", "--request-number", "00000000"}, badNumber},
      {{"--request", "A", "--request-number", "100000000"}, badNumber},
      {{"--request", "A", "--request-number", "-5"}, badNumber},
      {{"--request", "A", "--request-number", "+5"}, badNumber},
      {{"--request", "A", "--request-number", " 5"}, badNumber},
      {{"--request", "A", "--request-number", "1.5"}, badNumber},
      {{"--request", "A", "--request-number", "12a"}, badNumber},
      {{"--request", "A", "--request-number="}, badNumber},
      {{"--request-number", "42"}, "--request-number needs --request"},
      {{"--request", "A", "--punch", "a.nc"}, "--request asks the PC for a program and --punch"},
      {{"--punch", "a.nc", "--request", "A"}, "--request asks the PC for a program and --punch"},
  };
  for (const auto& m : refused) {
    const auto result = parse(m.args);
    ASSERT_TRUE(std::holds_alternative<OptionsExit>(result)) << m.args.join(' ').toStdString();
    EXPECT_EQ(std::get<OptionsExit>(result).code, 2);
    EXPECT_TRUE(std::get<OptionsExit>(result).text.contains(m.says))
        << std::get<OptionsExit>(result).text.toStdString();
  }
}

}  // namespace
}  // namespace quorva::vcnc
