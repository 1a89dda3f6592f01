// A served line end to end: the service's own serial component on the slave of a real
// pseudo-terminal, the test playing the control on the master.

#include <QtGlobal>

#ifndef Q_OS_WIN

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <functional>
#include <memory>

#include "record/TransferLog.h"
#include "serial/PortDriver.h"
#include "serial/QtSerialComponent.h"
#include "serve/ServedLine.h"
#include "support/FileFaults.h"
#include "support/PtyPeer.h"
#include "support/QtPrinters.h"
#include "serve/RequestCases.h"
#include "support/Ser2Net.h"
#include "transmit/ProgramStream.h"
#include "transmit/ProgramText.h"

namespace quorva {
namespace {

// Runs real ServedLine objects against pseudo-terminals and checks what reaches the control, the
// program folder and the transfer record. A LineRig owns one line's surroundings; a test adjusts
// its config, then calls Start, which builds the port from the config as it stands. Nothing here
// runs in the background for the line: RunUntil has to tick it and turn the event loop until a
// condition holds. Most exchanges wait for Ready, write as the control, wait for a result, and
// compare Heard with the bytes that StreamBytes expects.
std::unique_ptr<SerialComponent> PortFor(const ServedLineConfig& config) {
  auto driver = std::make_unique<PortDriver>();
  driver->SetTarget(config.target);
  return std::make_unique<QtSerialComponent>(std::move(driver));
}

// Runs every line's ticks and the event loop until done() holds; false after limitMs.
bool RunUntil(const std::vector<ServedLine*>& lines, const std::function<bool()>& done,
              int limitMs = 30'000) {
  // The condition is tested before the limit, so one that already holds returns true without a
  // tick, and one met by the last tick still counts.
  QElapsedTimer elapsed;
  elapsed.start();
  while (!done()) {
    if (elapsed.elapsed() > limitMs) return false;
    for (ServedLine* line : lines) line->Tick();
    // Port and socket notifications arrive through the event loop, so ticks alone would leave the
    // line without input. The short sleep after it keeps the wait from taking a whole processor.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
    QThread::usleep(500);
  }
  return true;
}

// What the line puts on the wire for a program, by the same rules as the window's send.
QByteArray StreamBytes(const QString& text, const MachineRecord& machine) {
  ProgramStream stream(text, machine);
  QByteArray bytes;
  while (const auto step = stream.Next()) {
    // Only write steps put bytes on the wire; steps of another kind are passed over, so the result
    // says nothing about timing.
    if (step->kind == SendStep::Kind::kWrite) bytes += step->bytes;
  }
  return bytes;
}

// One line on a pseudo-terminal: its folder, the record's folder and the control's side.
struct LineRig {
  explicit LineRig(std::initializer_list<std::pair<Field, QString>> fields = {},
                   const QString& target = {}) {
    config.section = QStringLiteral("MILL1");
    config.machineName = config.section;
    config.machine = MachineRecord::NewMachine();
    config.machine[Field::MCNAME] = config.section;
    config.machine[Field::MCDRATE] = QStringLiteral("9600");
    // Applied after the defaults, so a test can replace any of them, the 9600 rate included.
    for (const auto& [field, value] : fields) config.machine[field] = value;
    // Without a target of its own the line opens this rig's pseudo-terminal. A test that passes
    // one must make sure that it leads to a device before Start.
    config.target = ReadPortTarget(target.isEmpty() ? control.DeviceName() : target);
    config.portText = config.target.text;
    config.folder = folder.path();
    config.prefix = QStringLiteral("O");
    config.extension = QStringLiteral("NC");
    config.requestDelaySeconds = 0;
    // Short, because a program without a closing percent ends only by this silence. A test that
    // must stay in the middle of a receive raises it.
    config.endSilenceSeconds = 1;
  }
  ServedLine& Start() {
    // The port takes its target here, so a change to config.target after this call would not reach
    // it.
    line = std::make_unique<ServedLine>(config, PortFor(config), recorder);
    line->Start();
    return *line;
  }
  bool Run(const std::function<bool()>& done, int limitMs = 30'000) {
    return RunUntil({line.get()}, done, limitMs);
  }
  bool Listening() const { return line->CurrentState() == ServedLine::State::kListening; }
  // The line is open and has released the control with an Xon, as it does at every open, in case
  // the control was left held.
  bool Ready() {
    // Waits for exactly one Xon and nothing else, then empties the buffer, so that later
    // comparisons begin with the first byte of an answer. The comma expression only makes the
    // result true after the clearing.
    return Run([&] { return Listening() && Heard() == QByteArray(1, '\x11'); }) &&
           (heard.clear(), true);
  }
  // Everything the control has been sent so far.
  QByteArray& Heard() {
    // Bytes arrive in portions, so each call adds what has come since the last one. The reference
    // lets Ready empty the buffer.
    heard += control.ReadAvailable();
    return heard;
  }
  QString InFolder(const QString& name) const { return QDir(folder.path()).filePath(name); }
  QByteArray Read(const QString& path) const {
    QFile file(path);
    // The marker text keeps a missing file apart from an empty one and shows up readably in a
    // failed comparison.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
  }
  std::vector<TransferEntry> Record() const {
    QString problem;
    const auto page = recorder.Log().ReadNewest(100, problem);
    // A log that cannot be read counts as empty, so a wait on the record goes on until its limit
    // instead of failing at once.
    return page ? page->entries : std::vector<TransferEntry>{};
  }
  // Returns void because the ASSERT macros need it. A failure here leaves only this helper, and
  // the calling test carries on.
  void Write(const QString& name, const QByteArray& bytes) const {
    QFile file(InFolder(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
  }

  PtyPeer control;
  QTemporaryDir folder;
  QTemporaryDir data;
  // The order of the members matters: data must exist before its path is used here, and line comes
  // later so that it is destroyed before the recorder it was given.
  TransferRecorder recorder{TransferRecorder::Services{data.path(), {}}};
  ServedLineConfig config;
  std::unique_ptr<ServedLine> line;
  QByteArray heard;
};

TEST(ServedLine, SavesAPunchedProgramByItsNumberAndMovesTheOldOneToVersions) {
  LineRig rig;
  rig.Write("O1234.NC", "%\r\nO1234 (OLD)\r\n%\r\n");
  rig.Start();
  ASSERT_TRUE(rig.Ready());
  const QByteArray program = "%\r\nO1234 (NEW)\r\nN10 G0 X1\r\nM30\r\n%";
  // The blank lines after the closing percent belong to no program: they are missing from the
  // saved file, and they must not turn up at the head of the next one, which is compared whole
  // below.
  ASSERT_TRUE(rig.control.Write(program + "\r\n\r\n"));
  // Waits for the record and not for the file; the checks below rely on the files being in place
  // once the entry can be read.
  ASSERT_TRUE(rig.Run([&] { return rig.Record().size() == 1; }));

  EXPECT_EQ(rig.Read(rig.InFolder("O1234.NC")), program);
  const QStringList versions = QDir(rig.InFolder("versions")).entryList(QDir::Files);
  ASSERT_EQ(versions.size(), 1);
  EXPECT_TRUE(versions[0].startsWith("O1234.NC.")) << versions[0].toStdString();
  EXPECT_EQ(rig.Read(rig.InFolder("versions/" + versions[0])), "%\r\nO1234 (OLD)\r\n%\r\n");
  const TransferEntry entry = rig.Record().front();
  EXPECT_EQ(entry.direction, TransferDirection::kAutoReceive);
  EXPECT_EQ(entry.result, TransferResult::kCompleted);
  EXPECT_EQ(entry.file, rig.InFolder("O1234.NC"));
  EXPECT_EQ(rig.recorder.Archive().Folder().isEmpty(), false);
  EXPECT_EQ(QDir(rig.recorder.Archive().Folder() + "/MILL1").entryList(QDir::Files).size(), 1)
      << "the archive keeps its copy too";

  // A program without an end mark ends after the quiet time, and one without a number is named
  // by its time.
  ASSERT_TRUE(rig.control.Write("N10 G1 X2\r\nN20 G1 X3\r\n"));
  ASSERT_TRUE(rig.Run([&] { return rig.Record().size() == 2; }));
  // The time stamp begins with the year, so the pattern finds the new file and passes over
  // O1234.NC.
  const QStringList saved = QDir(rig.folder.path()).entryList({"2*.NC"}, QDir::Files);
  ASSERT_EQ(saved.size(), 1);
  EXPECT_EQ(rig.Read(rig.InFolder(saved[0])), "N10 G1 X2\r\nN20 G1 X3\r\n");
}

// Not the type of the same name in testing_support, which this file always writes with its
// namespace. Here mode is the MCMODE value for the rig.
struct RequestCase {
  const char* name;
  const char* mode;
};

class RequestAnswered : public testing::TestWithParam<RequestCase> {};

INSTANTIATE_TEST_SUITE_P(Modes, RequestAnswered,
                         testing::Values(RequestCase{"Standard", "STANDARD"},
                                         RequestCase{"Okuma", "OKUMA"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_P(RequestAnswered, WithTheProgramByteExactAsTheWindowSendsIt) {
  LineRig rig({{Field::MCMODE, QString::fromLatin1(GetParam().mode)},
               {Field::MCEOB, QStringLiteral("CRLF")}});
  const QByteArray program = "%\r\nO1234\r\nN10 G0 X1\r\n\r\nN20 M30\r\n%";
  // Saved in lower case although the request leads to O1234.NC, so the answer also depends on the
  // search ignoring case.
  rig.Write("o1234.nc", program);
  rig.Start();
  ASSERT_TRUE(rig.Ready());
  ASSERT_TRUE(rig.control.Write("%\nO9999\n(PRG=1234)\nM30\n%\n"));

  const QByteArray expected = StreamBytes(QString::fromLatin1(program), rig.config.machine);
  // Both conditions are needed: the line is still listening before it has read the request, and
  // the bytes may all have come before it has finished the transfer. Using at least the expected
  // size lets surplus bytes fail the comparison below instead of running into the time limit.
  ASSERT_TRUE(rig.Run([&] { return rig.Heard().size() >= expected.size() && rig.Listening(); }));
  EXPECT_EQ(rig.Heard(), expected);
  const auto record = rig.Record();
  ASSERT_FALSE(record.empty());
  EXPECT_EQ(record.front().direction, TransferDirection::kRequest);
  EXPECT_EQ(record.front().result, TransferResult::kCompleted);
  // The record counts what was sent, with all that the stream adds around the program, and not the
  // size of the file.
  EXPECT_EQ(record.front().bytes, expected.size());
}

// Every case of the request rule, punched at a real line: a real program is saved by its number
// and the control hears nothing; a request is answered (with the program, or with the not-found
// reply for a name the folder lacks).
class PunchedOnALine : public testing::TestWithParam<testing_support::RequestCase> {};

INSTANTIATE_TEST_SUITE_P(Cases, PunchedOnALine,
                         testing::ValuesIn(testing_support::RequestCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_P(PunchedOnALine, IsSavedOrAnsweredAsTheRequestRuleReadsIt) {
  const testing_support::RequestCase& c = GetParam();
  // Sets the line ends of both possible answers; the not-found reply expected below is built with
  // a bare line feed to match.
  LineRig rig({{Field::MCEOB, QStringLiteral("LF")}});
  // With the reply on, every request in the table produces bytes that can be compared.
  rig.config.notFoundReply = true;
  const QByteArray program = "%\nO1234\nN10 G0 X1\nM30\n%";
  rig.Write("O1234.NC", program);
  rig.Start();
  ASSERT_TRUE(rig.Ready());
  ASSERT_TRUE(rig.control.Write(c.program));
  ASSERT_TRUE(rig.Run([&] { return !rig.Record().empty() && rig.Listening(); }));

  if (!c.kind) {
    const TransferEntry entry = rig.Record().front();
    EXPECT_EQ(entry.direction, TransferDirection::kAutoReceive);
    EXPECT_EQ(entry.result, TransferResult::kCompleted);
    // Without a number the name comes from the time of the receive, which the test cannot
    // foretell, so then only the file's existence is checked.
    const QString number = ProgramNumber(c.program);
    if (!number.isEmpty()) {
      EXPECT_EQ(entry.file, rig.InFolder("O" + number + ".NC"));
    }
    EXPECT_TRUE(QFile::exists(entry.file));
    EXPECT_EQ(rig.Read(rig.InFolder("O1234.NC")), program) << "the folder's program is untouched";
    // Silence proves something only after the line has had further chances to speak, hence the
    // extra ticks.
    for (int tick = 0; tick < 10; ++tick) rig.line->Tick();
    EXPECT_TRUE(rig.Heard().isEmpty()) << "a real program is never answered";
    return;
  }
  // The folder holds only O1234.NC, so any other wanted name gets the not-found reply. That reply
  // carries the number that was asked with: 9999 for a send, 9998 for a drip-feed.
  const QByteArray expected =
      c.wanted == u"1234"
          ? StreamBytes(QString::fromLatin1(program), rig.config.machine)
          : NotFoundProgram(*c.kind == ProgramRequest::Kind::kSend ? 9999 : 9998, c.wanted, "\n");
  // A second wait, because a refused request can be in the record before its reply has fully
  // reached the control.
  ASSERT_TRUE(rig.Run([&] { return rig.Heard().size() >= expected.size() && rig.Listening(); }))
      << rig.Heard().toStdString();
  EXPECT_EQ(rig.Heard(), expected);
}

// A line whose port is a device server's: the control behind ser2net, over RFC 2217 and raw
// TCP, gets the same bytes as on a local port.
TEST(ServedLine, AnswersARequestThroughADeviceServer) {
  using testing_support::Ser2Net;
  if (Ser2Net::Program().isEmpty()) {
    GTEST_SKIP() << "ser2net is not installed (scripts/setup-deps installs it)";
  }
  for (const auto accepter : {Ser2Net::Accepter::kRfc2217, Ser2Net::Accepter::kRawTcp}) {
    LineRig rig;
    // The server takes the pseudo-terminal that the line would have opened, and the line is
    // pointed at the server's URL instead. This has to happen before Start.
    Ser2Net server(rig.control.DeviceName(), accepter);
    ASSERT_TRUE(server.IsReady()) << server.Problem().toStdString();
    rig.config.target = ReadPortTarget(server.Url());
    rig.config.portText = rig.config.target.text;
    const QByteArray program = "%\r\nO1234\r\nN10 G0 X1\r\nN20 M30\r\n%";
    rig.Write("O1234.NC", program);
    rig.Start();
    ASSERT_TRUE(rig.Ready()) << server.Url().toStdString();
    ASSERT_TRUE(rig.control.Write("%\nO9999\n(PRG=1234)\nM30\n%\n"));
    const QByteArray expected = StreamBytes(QString::fromLatin1(program), rig.config.machine);
    ASSERT_TRUE(rig.Run([&] { return rig.Heard().size() >= expected.size() && rig.Listening(); }))
        << server.Url().toStdString();
    EXPECT_EQ(rig.Heard(), expected) << server.Url().toStdString();
  }
}

TEST(ServedLine, FeedsALargeProgramOnADripFeedRequest) {
  LineRig rig({{Field::MCEOB, QStringLiteral("LF")}});
  QByteArray file;
  QByteArray body;
  // The file ends its lines with CRLF while the wire gets LF, so two texts are built side by side.
  // The block numbers and changing X values make a lost or repeated line visible.
  for (int n = 1; file.size() < 5 * 1024 * 1024; ++n) {
    const QByteArray line = "N" + QByteArray::number(n) + " G1 X" + QByteArray::number(n % 997) +
                            " Y-2.5 F300";
    file += line + "\r\n";
    body += line + "\n";
  }
  rig.Write("O5000.NC", file);
  rig.Start();
  ASSERT_TRUE(rig.Ready());
  ASSERT_TRUE(rig.control.Write("%\nO9998\n(5000)\n%\n"));

  // The file has no percent signs and the feed adds none; the only things around the program are
  // 50 NUL bytes on either side.
  const QByteArray nuls(50, '\0');
  const QByteArray expected = nuls + body + nuls;
  // At 9600 bit/s, 5 MB would take about an hour and a half, but a pseudo-terminal does not hold
  // bytes to the line rate, so two minutes are enough.
  ASSERT_TRUE(rig.Run([&] { return rig.Heard().size() >= expected.size() && rig.Listening(); },
                      120'000));
  EXPECT_EQ(rig.Heard().size(), expected.size());
  // Compared as a truth value so that a difference does not print megabytes; the size check above
  // gives the first hint.
  EXPECT_TRUE(rig.Heard() == expected) << "the fed program differs";
  EXPECT_EQ(rig.Record().front().direction, TransferDirection::kDripFeed);
}

TEST(ServedLine, SaysARequestedFileIsMissingAndAnswersWhenAskedTo) {
  for (const bool reply : {false, true}) {
    LineRig rig;
    rig.config.notFoundReply = reply;
    rig.Start();
    ASSERT_TRUE(rig.Ready());
    ASSERT_TRUE(rig.control.Write("%\r\nO9999\r\n(PRG=4321)\r\nM30\r\n%\r\n"));
    // The refusal is recorded whether or not a reply is wanted; the setting decides only what the
    // control hears.
    ASSERT_TRUE(rig.Run([&] { return !rig.Record().empty() && rig.Listening(); }));
    const TransferEntry entry = rig.Record().front();
    EXPECT_EQ(entry.direction, TransferDirection::kRefusedRequest);
    EXPECT_TRUE(entry.reason.contains("O4321.NC")) << entry.reason.toStdString();
    const QByteArray answer = "%\r\nO9999\r\n(NOT FOUND 4321)\r\n%\r\n";
    if (reply) {
      ASSERT_TRUE(rig.Run([&] { return rig.Heard().size() >= answer.size(); }));
      EXPECT_EQ(rig.Heard(), answer);
    } else {
      EXPECT_TRUE(rig.Heard().isEmpty());
    }
  }
}

// A machine that waits for a start signal gets the program when its signal comes, not at the
// tail of its own request tape; one that never signals gives up and is recorded.
TEST(ServedLine, SendsARequestedProgramAtTheStartSignal) {
  struct Case {
    const char* flow;
    QByteArray signal;  // empty: none comes
  };
  // With flow 3 the signal is an Xon, with flow 4 the letter X does it. The last case sends none
  // and has to run into the one-second timeout.
  const Case cases[] = {{"3", QByteArray(1, '\x11')}, {"4", "X"}, {"3", {}}};
  for (const Case& c : cases) {
    LineRig rig({{Field::MCFLOW, QString::fromLatin1(c.flow)}});
    rig.config.startSignalTimeoutSeconds = 1;
    const QByteArray program = "%\r\nO7\r\nM30\r\n%";
    rig.Write("O7.NC", program);
    rig.Start();
    ASSERT_TRUE(rig.Ready());
    ASSERT_TRUE(rig.control.Write("%\nO9999\n(7)\n%\n"));
    ASSERT_TRUE(rig.Run([&] {
      return rig.line->CurrentState() == ServedLine::State::kWaitingForStartSignal;
    }));
    // The tail of the request tape, ten NULs and a line break, arrives when the line is already
    // waiting for its signal.
    ASSERT_TRUE(rig.control.Write(QByteArray(10, '\0') + "\r\n"));
    // First the port must have taken the tail, then the ticks let the line act on it; without
    // both, the state check could pass before the tail was even seen.
    ASSERT_TRUE(rig.Run([&] { return rig.control.WaitingForComponent() == 0; }));
    for (int tick = 0; tick < 5; ++tick) rig.line->Tick();
    // The first case is left out here, as the last one checks the same tail with flow 3.
    if (c.signal.isEmpty() || QByteArray(c.flow) == "4") {
      EXPECT_EQ(rig.line->CurrentState(), ServedLine::State::kWaitingForStartSignal)
          << c.flow << ": the tape's tail is no start signal";
    }
    if (c.signal.isEmpty()) {
      ASSERT_TRUE(rig.Run([&] { return !rig.Record().empty(); }));
      // Giving up counts as cancelled, not as failed, and not one byte of the program may have
      // gone out.
      EXPECT_EQ(rig.Record().front().result, TransferResult::kCancelled);
      EXPECT_TRUE(rig.Heard().isEmpty());
      continue;
    }
    ASSERT_TRUE(rig.control.Write(c.signal));
    const QByteArray expected = StreamBytes(QString::fromLatin1(program), rig.config.machine);
    ASSERT_TRUE(rig.Run([&] { return rig.Heard().size() >= expected.size() && rig.Listening(); }));
    EXPECT_EQ(rig.Heard(), expected) << c.flow;
  }
}

TEST(ServedLine, ServesTwoMachinesRequestingAtOnce) {
  LineRig mill;
  LineRig lathe;
  lathe.config.section = lathe.config.machineName = QStringLiteral("LATHE2");
  mill.Write("O1.NC", "%\nO1\nN10 G0 X1\nM30\n%");
  lathe.Write("O2.NC", "%\nO2\nN10 G0 Z-1\nM30\n%");
  mill.Start();
  lathe.Start();
  // Run ticks only its own rig's line, so the common wait needs both lines in one list. The two
  // requests are written before either line is ticked again, so they lie waiting together.
  const std::vector<ServedLine*> both = {mill.line.get(), lathe.line.get()};
  ASSERT_TRUE(mill.Ready());
  ASSERT_TRUE(lathe.Ready());
  ASSERT_TRUE(mill.control.Write("%\nO9999\n(1)\n%\n"));
  ASSERT_TRUE(lathe.control.Write("%\nO9999\n(2)\n%\n"));
  const QByteArray toMill = StreamBytes("%\nO1\nN10 G0 X1\nM30\n%", mill.config.machine);
  const QByteArray toLathe = StreamBytes("%\nO2\nN10 G0 Z-1\nM30\n%", lathe.config.machine);
  ASSERT_TRUE(RunUntil(both, [&] {
    return mill.Heard().size() >= toMill.size() && lathe.Heard().size() >= toLathe.size();
  }));
  EXPECT_EQ(mill.Heard(), toMill);
  EXPECT_EQ(lathe.Heard(), toLathe);
}

TEST(ServedLine, ALineThatDisappearsIsTriedAgainAndServesWhenItIsBack) {
  QTemporaryDir links;
  // The line opens a link and not the device itself, so the port can vanish and come back under
  // the same path although the new pseudo-terminal is another one.
  const QString device = QDir(links.path()).filePath("ttyMILL");
  LineRig rig({}, device);
  ASSERT_TRUE(QFile::link(rig.control.DeviceName(), device));
  ServedLine& line = rig.Start();
  line.SetRetrySeconds(0.2);
  ASSERT_TRUE(rig.Ready());

  // Hanging up breaks the open port, and removing the link makes the retries fail until a new one
  // is there.
  rig.control.HangUp();
  QFile::remove(device);
  ASSERT_TRUE(rig.Run([&] { return line.CurrentState() == ServedLine::State::kFailed; }));
  EXPECT_TRUE(line.StatusText().startsWith("failed")) << line.StatusText().toStdString();

  PtyPeer back;
  ASSERT_TRUE(QFile::link(back.DeviceName(), device));
  // Ready would not do here: it listens on the rig's first pseudo-terminal, and the line now
  // speaks to the new one.
  ASSERT_TRUE(rig.Run([&] { return rig.Listening(); }));
  ASSERT_TRUE(back.Write("%\nO77\nM30\n%\n"));
  ASSERT_TRUE(rig.Run([&] { return QFile::exists(rig.InFolder("O77.NC")); }));
}

TEST(ServedLine, EndedDuringAReceiveKeepsThePartialProgramAndRecordsItStopped) {
  LineRig rig;
  // Long enough that the quiet time cannot end the program before Stop does.
  rig.config.endSilenceSeconds = 600;
  rig.Start();
  ASSERT_TRUE(rig.Ready());
  ASSERT_TRUE(rig.control.Write("%\nO42\nN10 G1 X1\n"));
  // The control sends 16 bytes, but each of the three line feeds is counted as CRLF, which makes
  // 19, the length of the text kept below.
  ASSERT_TRUE(rig.Run([&] {
    return rig.line->CurrentState() == ServedLine::State::kReceiving &&
           rig.line->StatusText() == "receiving O42 (19 bytes)";
  })) << rig.line->StatusText().toStdString();
  // No tick follows, so Stop itself has to save the partial program and write the record before it
  // returns.
  rig.line->Stop();
  const auto record = rig.Record();
  ASSERT_EQ(record.size(), 1u);
  EXPECT_EQ(record.front().result, TransferResult::kStopped);
  // The partial text is reached through the record's file path; the program folder must not get an
  // O42.NC that could be taken for a whole program.
  EXPECT_EQ(rig.Read(record.front().file), "%\r\nO42\r\nN10 G1 X1\r\n");
  EXPECT_FALSE(QFile::exists(rig.InFolder("O42.NC")));
}

TEST(ServedLine, AFolderThatRefusesTheProgramLeavesItInTheArchive) {
  LineRig rig;
  // The line below runs with fewer rights but writes its record and archive here, so the folder
  // must be open to it.
  testing_support::OpenToEveryone(rig.data.path());
  testing_support::MakeFolderReadOnly(rig.folder.path());
  // The line runs as an operator would, for whom the folder's permissions hold.
  const bool kept = testing_support::RunUnprivileged([&] {
    PtyPeer control;
    // Through a link of its own: the device's lock file is then named by the link, and no lock
    // left by another user's process on the same pseudo-terminal number stands in the way.
    QTemporaryDir links;
    const QString device = QDir(links.path()).filePath("ttyMILL");
    if (!QFile::link(control.DeviceName(), device)) return false;
    // Lends only its configuration; the line is built by hand below because the rig's Start would
    // use the rig's own recorder and not the shared data folder.
    LineRig inner({}, device);
    inner.config.folder = rig.folder.path();
    TransferRecorder recorder(TransferRecorder::Services{rig.data.path(), {}});
    ServedLine line(inner.config, PortFor(inner.config), recorder);
    line.Start();
    if (!RunUntil({&line}, [&] { return line.CurrentState() == ServedLine::State::kListening; })) {
      return false;
    }
    if (!control.Write("%\nO1234\nN10 G0\n%\n")) return false;
    // Kept outside the wait so that the page which ended it can still be examined afterwards.
    std::vector<TransferEntry> entries;
    if (!RunUntil({&line}, [&] {
          QString problem;
          const auto page = recorder.Log().ReadNewest(10, problem);
          if (page) entries = page->entries;
          return !entries.empty();
        })) {
      return false;
    }
    const TransferEntry& entry = entries.front();
    QFile archived(entry.file);
    // The entry has to name a readable copy that holds the whole program, with CRLF line ends and
    // nothing after the closing percent. Any step that fails returns false, which is all the outer
    // test gets to see.
    return entry.result == TransferResult::kFailedToSave && entry.reason.contains("archive") &&
           archived.open(QIODevice::ReadOnly) && archived.readAll() == "%\r\nO1234\r\nN10 G0\r\n%";
  });
  EXPECT_TRUE(kept);
  EXPECT_FALSE(QFile::exists(rig.InFolder("O1234.NC")));
}

}  // namespace
}  // namespace quorva

#endif
