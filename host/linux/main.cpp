// zentik_scoreboard: the scoreboard's main window on Linux.

#include <QApplication>
#include <QSocketNotifier>

#include <csignal>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include "host/linux/host_window.h"
#include "platform/resources/app_version.h"

namespace {

int signalPipe[2] = {-1, -1};

void onSignal(int) {
  const char byte = 1;
  [[maybe_unused]] auto n = ::write(signalPipe[0], &byte, 1);
}

// Ctrl+C and SIGTERM close the window as the user would, so the Hub's port
// is closed and the program ends with status 0. The handler only writes a
// byte; the window is closed from the event loop.
void closeOnSignal(QWidget& window) {
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) != 0) return;
  auto* notifier = new QSocketNotifier(signalPipe[1], QSocketNotifier::Read, &window);
  QObject::connect(notifier, &QSocketNotifier::activated, &window, [&window, notifier] {
    char byte;
    [[maybe_unused]] auto n = ::read(signalPipe[1], &byte, 1);
    notifier->setEnabled(false);
    window.close();
  });
  struct sigaction action {};
  action.sa_handler = onSignal;
  ::sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  ::sigaction(SIGINT, &action, nullptr);
  ::sigaction(SIGTERM, &action, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("zentik_scoreboard"));
  QApplication::setDesktopFileName(QStringLiteral("zentik_scoreboard"));

  // What Qt left of the command line goes to the module unchanged.
  std::vector<std::string> arguments;
  const QStringList all = QApplication::arguments();
  for (qsizetype i = 1; i < all.size(); ++i) arguments.push_back(all[i].toStdString());

  zentik::HostWindow window(zentik::installedLaunchSettings(std::move(arguments)));
  if (!window.open(QString::fromUtf8(zentik::programTitle()), QPoint(10, 10), QSize(1200, 760))) return 1;
  closeOnSignal(window);
  return QApplication::exec();
}
