// Another copy of the program, as far as the settings lock goes: it takes the lock on the folder
// it is given, says "held" on its standard output, and keeps the lock until its standard input
// closes (then it ends as the program does) or until it is killed.
#include <QCoreApplication>
#include <cstdio>

#include "config/SettingsLock.h"
#include "support/ScriptedDialogs.h"

int main(int argc, char* argv[]) {
  QCoreApplication app(argc, argv);
  if (argc != 2) return 2;
  quorva::ScriptedDialogs dialogs;
  quorva::SettingsLock lock(QString::fromLocal8Bit(argv[1]));
  const bool held = lock.Claim(dialogs) && lock.Held();
  std::puts(held ? "held" : "refused");
  std::fflush(stdout);
  if (!held) return 1;
  while (std::getchar() != EOF) {
  }
  lock.Release();
  return 0;
}
