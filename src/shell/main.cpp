#include <QApplication>
#include <QMainWindow>

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Quorva"));
  QMainWindow window;
  window.setWindowTitle(QStringLiteral("Quorva"));
  window.show();
  return QApplication::exec();
}
