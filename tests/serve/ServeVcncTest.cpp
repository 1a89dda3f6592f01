// quorva-serve with quorva-vcnc controls, end to end: each control a separate process on its own
// pseudo-terminal, timed as a real control at its line rate, asking for programs and punching
// them as an operator at the machine does.

#include <QtGlobal>

#ifndef Q_OS_WIN

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <functional>
#include <map>
#include <memory>

#include "config/MachineRecord.h"
#include "record/TransferLog.h"
#include "support/QtPrinters.h"
#include "support/ServeProcess.h"
#include "support/WaitUntil.h"
#include "transmit/ProgramStream.h"
#include "vcnc/ProgramFile.h"

namespace quorva {
namespace {

bool WaitUntil(const std::function<bool()>& done, int limitMs = 60'000) {
  return testing_support::WaitUntil(done, limitMs);
}

// The machine settings every line here has, as the service's file gives them and as the window's
// send reads them.
const std::map<Field, QString> kLineSettings = {
    {Field::MCDRATE, QStringLiteral("115200")}, {Field::MCDBITS, QStringLiteral("8")},
    {Field::MCPARITY, QStringLiteral("None")},  {Field::MCFLOW, QStringLiteral("1")},
    {Field::MCEOB, QStringLiteral("CRLF")},     {Field::MCBLKTIC, QStringLiteral("Fast")}};

// What the control keeps of a program sent to a machine with these settings: the window's send
// stream, less the leader and trailer it puts around the program.
QByteArray KeptByTheControl(const QByteArray& program, const std::map<Field, QString>& settings) {
  MachineRecord machine = MachineRecord::NewMachine();
  for (const auto& [field, value] : settings) machine[field] = value;
  ProgramStream stream(QString::fromLatin1(program), machine);
  QByteArray bytes;
  while (const auto step = stream.Next()) {
    if (step->kind == SendStep::Kind::kWrite) bytes += step->bytes;
  }
  return vcnc::Unframe(bytes).program;
}

class ServeVcncTest : public testing::Test {
 protected:
  void TearDown() override {
    for (auto& [name, control] : controls) {
      control->terminate();
      control->waitForFinished(3000);
    }
  }

  QString Path(const QString& name) const { return QDir(dir.path()).filePath(name); }
  QString Got(const QString& machine) const { return Path(machine + "/got"); }

  // A control for machine at 115200 bit/s that uses the program as fast as the line brings it.
  void StartControl(const QString& machine, const QStringList& arguments) {
    auto control = std::make_unique<QProcess>();
    control->setProcessChannelMode(QProcess::MergedChannels);
    control->start(QStringLiteral(QUORVA_VCNC_PATH),
                   QStringList{"--link", Path("tty" + machine), "--rate", "115200", "--bits", "8",
                               "--parity", "none", "--consume", "11520", "--gap", "1", "--out",
                               Got(machine)} +
                       arguments);
    ASSERT_TRUE(control->waitForStarted());
    ASSERT_TRUE(WaitUntil([&] { return QFile::exists(Path("tty" + machine)); }));
    controls[machine] = std::move(control);
  }

  // The service serving every control started, with extra lines of its own for each line.
  void StartService(const QByteArray& extra = {}) {
    QByteArray ini;
    for (const auto& [machine, control] : controls) {
      ini += "[" + machine.toLatin1() + "]\nPort=" + QFile::encodeName(Path("tty" + machine)) +
             "\nFolder=" + QFile::encodeName(dir.path()) +
             "\nPrefix=O\nExtension=NC\nRequestDelay=0\nEndSilence=2\n";
      for (const auto& [field, value] : kLineSettings) {
        ini += QByteArray(kFieldKeys[static_cast<std::size_t>(field)]) + "=" + value.toLatin1() + "\n";
      }
      ini += extra;
    }
    QFile config(Path("quorva-serve.ini"));
    ASSERT_TRUE(config.open(QIODevice::WriteOnly));
    ASSERT_EQ(config.write(ini), ini.size());
    config.close();
    ASSERT_TRUE(
        serve.Start(QStringLiteral(QUORVA_SERVE_PATH), config.fileName(), Path("Quorva.ini")));
  }

  void WriteProgram(const QString& name, const QByteArray& bytes) const {
    QFile file(Path(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
  }

  // What the control saved, once it has saved a program.
  QByteArray Saved(const QString& machine, int limitMs = 60'000) const {
    const QDir got(Got(machine));
    if (!WaitUntil([&] { return !got.entryList(QDir::Files).isEmpty(); }, limitMs)) {
      return "(nothing saved)";
    }
    QFile file(got.filePath(got.entryList(QDir::Files).front()));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
  }

  // What the control said: one line for each program it received.
  QString Said(const QString& machine) {
    QProcess& control = *controls[machine];
    control.terminate();
    control.waitForFinished(3000);
    return QString::fromLocal8Bit(control.readAll());
  }

  std::vector<TransferEntry> Record() const {
    QString problem;
    const auto page = TransferLog(Path("data/Quorva")).ReadNewest(10, problem);
    return page ? page->entries : std::vector<TransferEntry>{};
  }

  QTemporaryDir dir;
  std::map<QString, std::unique_ptr<QProcess>> controls;
  testing_support::ServeProcess serve{Path("run"), Path("data")};
};

struct ModeCase {
  const char* name;
  const char* mode;
};

class RequestThroughVcnc : public ServeVcncTest, public testing::WithParamInterface<ModeCase> {};

INSTANTIATE_TEST_SUITE_P(Modes, RequestThroughVcnc,
                         testing::Values(ModeCase{"Standard", "STANDARD"},
                                         ModeCase{"Okuma", "OKUMA"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_P(RequestThroughVcnc, IsAnsweredWithTheProgramExactlyAsTheWindowSendsIt) {
  const QByteArray program = "%\r\nO1234\r\nN10 G0 X10 Y10\r\nN20 G1 Z-2 F200\r\nN30 M30\r\n%";
  WriteProgram("o1234.nc", program);
  StartControl("MILL1", {"--request", "1234"});
  StartService("MCMODE=" + QByteArray(GetParam().mode) + "\n");
  std::map<Field, QString> settings = kLineSettings;
  settings[Field::MCMODE] = QString::fromLatin1(GetParam().mode);
  EXPECT_EQ(Saved("MILL1"), KeptByTheControl(program, settings));
  EXPECT_TRUE(Said("MILL1").contains(", 0 overruns"));
}

// A program too large for the control's memory, fed line by line as it is used: 5 MB at 115200
// bit/s is nearly eight minutes of line. The control ends its program only after 30 s without a
// byte: a busy machine may keep the service from running for a moment, which bench_serve_feed
// measures; this test is about the bytes.
TEST_F(ServeVcncTest, ADripFeedRequestFeedsA5MbProgramExactly) {
  QByteArray file;
  for (int n = 1; file.size() < 5 * 1024 * 1024; ++n) {
    file += "N" + QByteArray::number(n) + " G1 X" + QByteArray::number(n % 997) + " Y-2.5 F300\r\n";
  }
  WriteProgram("O5000.NC", file);
  StartControl("MILL1", {"--request", "5000", "--request-number", "9998", "--gap", "30"});
  StartService();
  EXPECT_TRUE(Saved("MILL1", 900'000) == file) << "the fed program differs";
  EXPECT_TRUE(Said("MILL1").contains(", 0 overruns"));
  const auto record = Record();
  ASSERT_FALSE(record.empty());
  EXPECT_EQ(record.front().direction, TransferDirection::kDripFeed);
  EXPECT_EQ(record.front().result, TransferResult::kCompleted);
}

TEST_F(ServeVcncTest, APunchedProgramIsSavedByItsNumberAndTheOldOneMovesToVersions) {
  const QByteArray program = "%\r\nO77\r\nN10 G0 X1\r\nN20 M30\r\n%";
  WriteProgram("punch.nc", program);
  WriteProgram("O77.NC", "the old O77");
  StartControl("LATHE2", {"--punch", Path("punch.nc")});
  StartService();
  ASSERT_TRUE(WaitUntil([&] { return serve.Status().contains("listening"); }));
  controls["LATHE2"]->write("\n");  // the operator's key
  ASSERT_TRUE(controls["LATHE2"]->waitForBytesWritten(5000));
  ASSERT_TRUE(WaitUntil([&] { return !Record().empty(); })) << Said("LATHE2").toStdString();
  QFile saved(Path("O77.NC"));
  ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
  EXPECT_EQ(saved.readAll(), program);
  const QStringList versions = QDir(Path("versions")).entryList({"O77.NC.*"}, QDir::Files);
  ASSERT_EQ(versions.size(), 1);
  QFile old(Path("versions/" + versions.front()));
  ASSERT_TRUE(old.open(QIODevice::ReadOnly));
  EXPECT_EQ(old.readAll(), "the old O77");
  EXPECT_EQ(Record().front().direction, TransferDirection::kAutoReceive);
}

TEST_F(ServeVcncTest, ARequestForAMissingProgramIsRecordedAndAnsweredWhenAskedTo) {
  StartControl("MILL1", {"--request", "4321"});
  StartService("NotFoundReply=yes\n");
  EXPECT_EQ(Saved("MILL1").trimmed(), "%\r\nO9999\r\n(NOT FOUND 4321)\r\n%");
  const auto record = Record();
  ASSERT_FALSE(record.empty());
  EXPECT_EQ(record.front().direction, TransferDirection::kRefusedRequest);
}

TEST_F(ServeVcncTest, TwoMachinesRequestingAtTheSameMomentEachGetTheirOwn) {
  const QByteArray mill = "%\r\nO1\r\nN10 G0 X1\r\nM30\r\n%";
  const QByteArray lathe = "%\r\nO2\r\nN10 G0 Z-1\r\nM30\r\n%";
  WriteProgram("O1.NC", mill);
  WriteProgram("O2.NC", lathe);
  StartControl("MILL1", {"--request", "1"});
  StartControl("LATHE2", {"--request", "2"});
  StartService();
  EXPECT_EQ(Saved("MILL1"), KeptByTheControl(mill, kLineSettings));
  EXPECT_EQ(Saved("LATHE2"), KeptByTheControl(lathe, kLineSettings));
}

}  // namespace
}  // namespace quorva

#endif
