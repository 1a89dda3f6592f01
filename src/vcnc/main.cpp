#include <QCoreApplication>
#include <cstdio>

#include "vcnc/VcncOptions.h"

int main(int argc, char* argv[]) {
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("quorva-vcnc"));
  const auto parsed = quorva::vcnc::ParseOptions(QCoreApplication::arguments());
  if (const auto* exit = std::get_if<quorva::vcnc::OptionsExit>(&parsed)) {
    std::fputs(exit->text.toLocal8Bit().constData(), exit->code == 0 ? stdout : stderr);
    return exit->code;
  }
  return 0;
}
