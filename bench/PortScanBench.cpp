// How long a control must punch before the port scan has found its settings, for every rate the
// scan tries, in virtual time on the simulated line.
#include <QCoreApplication>
#include <cstdio>

#include "portscan/ScanRig.h"

namespace {

// Seconds of punching until the scan shows the control's setting, or -1 within 300 s.
double PunchingTime(int rate, const char* framing, bool obeysRts) {
  quorva::testing_support::ScanRig rig;
  const QByteArray setting = QByteArray::number(rate) + " " + framing;
  quorva::sim::VirtualCnc& cnc = rig.Connect(1, setting.constData());
  cnc.ObeysCts(obeysRts);
  const bool sevenEven = QByteArray(framing) == "7E1";
  double seconds = -1;
  rig.After(100, [&] { cnc.Punch(quorva::testing_support::ScanRig::NcProgram(), true); });
  auto check = rig.clock.CreateTicker(100, [&] {
    const bool done =
        rig.editor.rateDetected.down && (!sevenEven || rig.editor.parityDetected.down);
    if (done) seconds = rig.Seconds() - 0.1;
    if (done || rig.Seconds() > 300) rig.editor.Close();
  });
  check->SetEnabled(true);
  rig.scanner.StartPortScan(1);
  cnc.StopSending();
  return seconds;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  std::printf("Punching time (virtual seconds) until the port scan has the control's settings\n");
  std::printf("%-8s %10s %10s %14s\n", "bit/s", "7E1", "8N1", "7E1 RTS/CTS");
  for (const int rate : {150, 300, 600, 1200, 2400, 4800, 9600, 19200}) {
    std::printf("%-8d %10.1f %10.1f %14.1f\n", rate, PunchingTime(rate, "7E1", false),
                PunchingTime(rate, "8N1", false), PunchingTime(rate, "7E1", true));
  }
  return 0;
}
