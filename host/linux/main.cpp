// zentik_scoreboard: the scoreboard's main window on Linux.

#include <QApplication>
#include <QIcon>

#include <string>
#include <vector>

#include "host/linux/host_window.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("zentik_scoreboard"));
  QApplication::setDesktopFileName(QStringLiteral("zentik_scoreboard"));
  QApplication::setWindowIcon(QIcon(QStringLiteral(":/host/zentik_scoreboard.svg")));

  // What Qt left of the command line goes to the module unchanged.
  std::vector<std::string> arguments;
  const QStringList all = QApplication::arguments();
  for (qsizetype i = 1; i < all.size(); ++i) arguments.push_back(all[i].toStdString());

  zentik::HostWindow window(zentik::installedLaunchSettings(std::move(arguments)));
  if (!window.open(QStringLiteral("Zentik Scoreboard"), QPoint(10, 10), QSize(1200, 760))) return 1;
  return QApplication::exec();
}
