// The floor of our stack: the least a Qt program can do to show a Hub's
// frames. One window, titled and sized like the scoreboard's, reads a serial
// port on the main thread through a QSocketNotifier and paints how many
// frames it has seen, in large numerals. No worker thread, no streams, no
// module, no animation: whatever the scoreboard takes beyond this window's
// time is ours.
//
//   floor_window [--port PATH] [--at X,Y]
//
// Without --port it only shows the window (for start-up timing). It ends on
// SIGTERM or SIGINT like any program, or when its window is closed.
//
// The Windows build (with Qt for Windows, run under Wine) only shows the
// window: it is the floor of the Windows program's start. It loads Qt's
// platform plugin from its own folder only, as the engine does, so that
// beside the program it takes the very DLLs the program takes.

#include <QApplication>
#include <QPainter>
#include <QSocketNotifier>
#include <QWidget>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>
#endif

#include <cstdio>
#include <cstring>
#include <string>

namespace {

class FloorWindow : public QWidget {
 public:
  explicit FloorWindow(int fd) : _fd(fd) {
    setWindowTitle(QStringLiteral("Zentik Scoreboard"));
    setMinimumSize(360, 420);
    resize(1200, 760);
#ifndef _WIN32
    if (_fd >= 0) {
      auto* notifier = new QSocketNotifier(_fd, QSocketNotifier::Read, this);
      connect(notifier, &QSocketNotifier::activated, this, [this] { readPort(); });
    }
#endif
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), QColor(0xF4, 0xF6, 0xF8));
    QFont font = p.font();
    font.setPixelSize(240);
    p.setFont(font);
    p.setPen(QColor(0x1B, 0x1F, 0x24));
    p.drawText(rect(), Qt::AlignCenter, QString::number(_bytes / 8));
  }

 private:
#ifndef _WIN32
  void readPort() {
    char buffer[4096];
    const ssize_t n = ::read(_fd, buffer, sizeof buffer);
    if (n <= 0) return;
    _bytes += n;
    update();
  }
#endif

  int _fd;
  long long _bytes = 0;
};

#ifdef _WIN32
int openPort(const char*) { return -1; }

// Before the application exists: Qt looks for its platform plugin only in
// the program's folder, never where Qt was built.
void pluginsFromProgramFolder() {
  wchar_t program[MAX_PATH];
  const DWORD n = GetModuleFileNameW(nullptr, program, MAX_PATH);
  const QString path = QString::fromWCharArray(program, static_cast<int>(n)).replace(u'\\', u'/');
  QCoreApplication::setLibraryPaths({path.left(path.lastIndexOf(u'/'))});
}
#else
void pluginsFromProgramFolder() {}

// The port in raw mode, as the scoreboard sets its line up.
int openPort(const char* path) {
  const int fd = ::open(path, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;
  termios t{};
  if (::tcgetattr(fd, &t) == 0) {
    ::cfmakeraw(&t);
    ::cfsetispeed(&t, B115200);
    ::cfsetospeed(&t, B115200);
    ::tcsetattr(fd, TCSANOW, &t);
  }
  return fd;
}
#endif

}  // namespace

int main(int argc, char** argv) {
  pluginsFromProgramFolder();
  QApplication app(argc, argv);
  const char* port = nullptr;
  int x = 10, y = 10;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--port") == 0 && i + 1 < argc) {
      port = argv[++i];
    } else if (std::strcmp(argv[i], "--at") == 0 && i + 1 < argc) {
      std::sscanf(argv[++i], "%d,%d", &x, &y);
    }
  }
  const int fd = port ? openPort(port) : -1;
  if (port && fd < 0) {
    std::fprintf(stderr, "floor_window: cannot open %s\n", port);
    return 1;
  }
  FloorWindow window(fd);
  window.move(x, y);
  window.show();
  return QApplication::exec();
}
