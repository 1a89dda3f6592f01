// The service's file: what each line is, and every problem said with its section and key.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "serve/ServeConfig.h"
#include "support/QtPrinters.h"
#include "support/ScopedEnvironmentVariable.h"

namespace quorva {
namespace {

// Runs ReadServeConfig on small settings files and checks which sections become served lines,
// which are refused and how the problems are worded. The fixture gives a test one temporary folder
// for the two settings files and a second, existing one to name as the folder of programs. A test
// that names a machine writes the window's settings first; the service's text then goes through
// Read, which saves it and returns the parsed result. Lines, problems and refused sections are
// checked apart, because a section can have a problem and still be served.
class ServeConfigTest : public testing::Test {
 protected:
  QString Path(const QString& name) const { return QDir(dir.path()).filePath(name); }
  void Write(const QString& name, const QByteArray& text) const {
    // The file is closed when it goes out of scope, so the text is on disk before anything reads
    // it back. WriteOnly also empties an older file, which lets one test write the same name again
    // and again.
    QFile file(Path(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
  }
  // Quorva.ini exists only if WriteWindowSettings ran before; otherwise the second path names no
  // file.
  ServeConfig Read(const QByteArray& service) {
    Write("quorva-serve.ini", service);
    return ReadServeConfig(Path("quorva-serve.ini"), Path("Quorva.ini"));
  }
  // The window's settings file with one machine, LATHE2 on COM2.
  void WriteWindowSettings() const {
    Write("Quorva.ini",
          "[MC1]\r\nMCNAME=LATHE2\r\nMCPORT=2\r\nMCMODE=FANUC\r\nMCCOMPAR=Unused\r\nMCFOLDER=" +
              QFile::encodeName(programs.path()) +
              "\r\nMCFLOW=2\r\nMCCRLF=ON\r\nMCBLKTIC=Fast\r\nMCBLKNUL=OFF\r\nMCPREFIX=O\r\n"
              "MCEXTENS=TXT\r\nMCDRATE=4800\r\nMCDBITS=8\r\nMCPARITY=None\r\nMCSBITS=1\r\n"
              "MCEOB=LF\r\n");
  }

  QTemporaryDir dir;
  QTemporaryDir programs;
};

TEST_F(ServeConfigTest, ReadsLinesOfItsOwnAndMachinesOfTheWindow) {
  WriteWindowSettings();
  // The machine has MCPORT=2, that is COM2, and this variable says which device COM2 is. It has to
  // be set before Read and outlive it.
  testing_support::ScopedEnvironmentVariable com2("QUORVA_COM2", "/dev/ttyUSB7");
  const QByteArray folder = QFile::encodeName(programs.path());
  const ServeConfig config = Read(
      "[MILL1]\nPort=rfc2217://192.168.0.50:4001\nMCMODE=OKUMA\nMCDRATE=19200\nMCFLOW=4\n"
      "Folder=" + folder + "\nPrefix=O\nExtension=NC\nRequestNumber=8000\nNotFoundReply=yes\n"
      "[LATHE]\nMachine=LATHE2\nEndSilence=5\n");
  EXPECT_TRUE(config.problems.isEmpty()) << config.problems.join("\n").toStdString();
  ASSERT_EQ(config.lines.size(), 2u);
  const ServedLineConfig* lathe = &config.lines[0];
  const ServedLineConfig* mill = &config.lines[1];
  // Either order of the two lines is accepted here; the swap makes the checks below look at the
  // right section.
  if (lathe->section != "LATHE") std::swap(lathe, mill);

  EXPECT_EQ(mill->target.kind, PortTarget::Kind::kRfc2217);
  EXPECT_EQ(mill->machine[Field::MCMODE], "OKUMA");
  EXPECT_EQ(mill->machine[Field::MCDRATE], "19200");
  EXPECT_EQ(mill->machine[Field::MCFLOW], "4");
  EXPECT_EQ(mill->requestNumber, 8000);
  // The section gives no DripFeedNumber=, so this is the default, which RequestNumber=8000 leaves
  // alone.
  EXPECT_EQ(mill->dripFeedNumber, 9998);
  EXPECT_TRUE(mill->notFoundReply);
  EXPECT_EQ(mill->extension, "NC");

  EXPECT_EQ(lathe->machineName, "LATHE2");
  EXPECT_EQ(lathe->target.text, "/dev/ttyUSB7") << "COM2 as the window finds it";
  EXPECT_EQ(lathe->machine[Field::MCFLOW], "2");
  EXPECT_EQ(lathe->folder, QFileInfo(programs.path()).absoluteFilePath());
  EXPECT_EQ(lathe->prefix, "O");
  EXPECT_EQ(lathe->extension, "TXT");
  EXPECT_EQ(lathe->endSilenceSeconds, 5);
  // LATHE sets EndSilence=5 and no other time, so the 10 here and the 300 below are defaults.
  EXPECT_EQ(lathe->requestDelaySeconds, 10);
  EXPECT_EQ(lathe->startSignalTimeoutSeconds, 300);
}

TEST_F(ServeConfigTest, RefusesALineWithAProblemAndSaysWhichKeyToMend) {
  WriteWindowSettings();
  const QByteArray folder = QFile::encodeName(programs.path());
  struct Case {
    const char* name;
    QByteArray section;
    const char* said;  // a part of the problem said
  };
  // SameNumbers gives only DripFeedNumber=9999 and collides with the default request number, which
  // is 9999 too. WindowKeys is refused because a line with Machine= has its rate from the window's
  // settings and may not set it again.
  const Case cases[] = {
      {"NoFolder", "Port=/dev/ttyS0\n", "set Folder="},
      {"BadRate", "Port=/dev/ttyS0\nMCDRATE=12345\nFolder=" + folder + "\n", "MCDRATE=12345"},
      {"BadFlow", "Port=/dev/ttyS0\nMCFLOW=9\nFolder=" + folder + "\n", "MCFLOW=9"},
      {"BadNumber", "Port=/dev/ttyS0\nRequestNumber=abc\nFolder=" + folder + "\n",
       "RequestNumber=abc"},
      {"SameNumbers", "Port=/dev/ttyS0\nDripFeedNumber=9999\nFolder=" + folder + "\n",
       "both 9999"},
      {"BadExtension", "Port=/dev/ttyS0\nExtension=../x\nFolder=" + folder + "\n", "Extension="},
      {"Neither", "Folder=" + folder + "\n", "neither Machine="},
      {"Both", "Machine=LATHE2\nPort=/dev/ttyS0\n", "both given"},
      {"UnknownMachine", "Machine=GRINDER\n", "no machine of that name"},
      {"WindowKeys", "Machine=LATHE2\nMCDRATE=9600\n", "Quorva's Setup"},
      {"BadTarget", "Port=tcp://host\nFolder=" + folder + "\n", "Port=tcp://host"},
  };
  for (const Case& c : cases) {
    const ServeConfig config = Read("[LINE]\n" + c.section);
    EXPECT_TRUE(config.lines.empty()) << c.name;
    // The call to front() below needs at least one problem. A failed ASSERT leaves the whole test,
    // so the cases after it do not run.
    ASSERT_FALSE(config.problems.isEmpty()) << c.name;
    EXPECT_TRUE(config.problems.join("\n").contains(QString::fromLatin1(c.said)))
        << c.name << ": " << config.problems.join("\n").toStdString();
    EXPECT_TRUE(config.problems.front().startsWith("[LINE]")) << c.name;
    ASSERT_EQ(config.refused.size(), 1u) << c.name;
    EXPECT_EQ(config.refused[0].section, "LINE");
    EXPECT_TRUE(config.refused[0].problem.contains(QString::fromLatin1(c.said)))
        << c.name << ": " << config.refused[0].problem.toStdString();
    // A refused section carries its name in a field of its own, so its problem text comes without
    // the [LINE] that starts the entry in problems.
    EXPECT_FALSE(config.refused[0].problem.startsWith("[LINE]")) << c.name;
  }
}

// A folder that is not there yet is a line all the same, tried until it is; a section that
// stands twice would mix its keys and is refused.
TEST_F(ServeConfigTest, AMissingFolderIsSaidAndServedAndASectionTwiceIsRefused) {
  const QByteArray folder = QFile::encodeName(programs.path());
  const ServeConfig config = Read("[A]\nPort=/dev/ttyS0\nFolder=/no/such/folder\n"
                                  "[B]\nPort=/dev/ttyS1\nFolder=" + folder +
                                  "\n[C]\nPort=/dev/ttyS2\nFolder=" + folder +
                                  "\n[B]\nRequestDelay=0\n");
  // Of the three names, A stays although its folder is missing, C has no fault, and B is dropped
  // in both places, its complete first section included.
  ASSERT_EQ(config.lines.size(), 2u) << config.problems.join("\n").toStdString();
  EXPECT_EQ(config.lines[0].section, "A");
  EXPECT_EQ(config.lines[0].folder, "/no/such/folder");
  EXPECT_EQ(config.lines[1].section, "C");
  const QString said = config.problems.join("\n");
  EXPECT_TRUE(said.contains("[A] Folder=/no/such/folder: there is no such folder")) << said.toStdString();
  EXPECT_TRUE(said.contains("[B] stands 2 times in " + Path("quorva-serve.ini") + " (lines 4, 10)"))
      << said.toStdString();
  ASSERT_EQ(config.refused.size(), 1u);
  EXPECT_EQ(config.refused[0].section, "B");
}

TEST_F(ServeConfigTest, TwoLinesOnOneDeviceAreBothRefusedNamingBoth) {
  const QByteArray folder = QFile::encodeName(programs.path());
  // An empty plain file stands in for the device: the point is that two different paths lead to
  // one file.
  Write("ttyReal", "");
  ASSERT_TRUE(QFile::link(Path("ttyReal"), Path("ttyLink")));
  // A and B meet through the link. C and D differ in scheme and in the case of the host name, yet
  // reach the same host and port 4001. E has the same host but port 4002, so it alone is left.
  const ServeConfig config =
      Read("[A]\nPort=" + QFile::encodeName(Path("ttyReal")) + "\nFolder=" + folder +
           "\n[B]\nPort=" + QFile::encodeName(Path("ttyLink")) + "\nFolder=" + folder +
           "\n[C]\nPort=tcp://Server:4001\nFolder=" + folder +
           "\n[D]\nPort=rfc2217://server:4001\nFolder=" + folder +
           "\n[E]\nPort=tcp://server:4002\nFolder=" + folder + "\n");
  ASSERT_EQ(config.lines.size(), 1u) << config.problems.join("\n").toStdString();
  EXPECT_EQ(config.lines[0].section, "E");
  const QString said = config.problems.join("\n");
  EXPECT_TRUE(said.contains("[A] and [B]")) << said.toStdString();
  EXPECT_TRUE(said.contains("[C] and [D]")) << said.toStdString();
}

TEST_F(ServeConfigTest, AMissingServiceFileIsSaid) {
  const ServeConfig config = ReadServeConfig(Path("none.ini"), Path("Quorva.ini"));
  EXPECT_TRUE(config.lines.empty());
  // Neither file exists here, and exactly one problem is expected: the absent Quorva.ini adds none
  // of its own.
  ASSERT_EQ(config.problems.size(), 1);
  EXPECT_TRUE(config.problems[0].contains("none.ini"));
}

}  // namespace
}  // namespace quorva
