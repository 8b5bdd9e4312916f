#include "host/linux/host_window.h"

#include <QCloseEvent>
#include <QDir>
#include <QIcon>
#include <QVBoxLayout>
#include <QWindowStateChangeEvent>

#include <iostream>

#include "platform/qt/accessible_factory.h"

namespace zentik {

HostWindow::HostWindow(LaunchSettings settings) : _settings(std::move(settings)) {
  // The program's window, named by its title, as assistive technology expects
  // of a top-level window (a plain widget would be an anonymous filler).
  installAccessible<HostWindow, AccessibleWithRole<QAccessible::Window>>();
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
}

HostWindow::~HostWindow() { onClosing(); }

bool HostWindow::open(const QString& title, QPoint origin, QSize size) {
  setWindowTitle(title);
  // The program's icon at every size the build drew it.
  QIcon icon;
  for (const QString& png : QDir(QStringLiteral(":/host")).entryList({QStringLiteral("zentik_scoreboard_*.png")})) {
    icon.addFile(QStringLiteral(":/host/") + png);
  }
  setWindowIcon(icon);
  // The only limit: no maximum size.
  setMinimumSize(360, 420);
  move(origin);
  resize(size);

  _engine = std::make_unique<Engine>(_settings);
  if (!_engine->run()) {
    std::cerr << "zentik: failed to start the engine with the application module\n";
    _engine.reset();
    return false;
  }
  setMethodCallHandler(_engine->messenger(), windowChannel,
                       [this](const MethodCall& call, MethodResult& result) { handleWindowCall(call, result); });
  setMethodCallHandler(_engine->messenger(), soundChannel,
                       [this](const MethodCall& call, MethodResult& result) { handleSoundCall(call, result); });

  QWidget* view = _engine->view();
  layout()->addWidget(view);
  layout()->activate();  // the view takes the window's size before its first frame
  view->setFocus();

  // Hidden until the view's first frame exists; shown once.
  _engine->setNextFrameCallback([this] { reveal(); });
  _engine->forceRedraw();
  return true;
}

void HostWindow::reveal() {
  if (_revealed) return;
  _revealed = true;
  show();
}

void HostWindow::closeEvent(QCloseEvent* event) {
  onClosing();
  event->accept();
}

void HostWindow::onClosing() {
  if (!_engine) return;
  setMethodCallHandler(_engine->messenger(), windowChannel, {});
  setMethodCallHandler(_engine->messenger(), soundChannel, {});
  _sound.stop();
  _engine->shutdown();
  _engine.reset();
}

void HostWindow::handleWindowCall(const MethodCall& call, MethodResult& result) {
  if (call.method != "setFullScreen" || !call.argument.is<bool>()) {
    result.notImplemented();
    return;
  }
  // A request for the form the window has changes nothing: a second "true"
  // keeps what the first one saved.
  if (const bool requested = call.argument.get<bool>(); requested != _fullScreen) setFullScreen(requested);
  result.success();
}

void HostWindow::setFullScreen(bool fullScreen) {
  // First: the state change below is seen at once, and must not read as the
  // window manager's.
  _fullScreen = fullScreen;
  if (fullScreen) {
    _savedState = windowState() & ~(Qt::WindowFullScreen | Qt::WindowMinimized);
    _savedGeometry = (windowState() & Qt::WindowMaximized) ? normalGeometry() : geometry();
    // Full screen on the screen the window is on.
    setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowFullScreen);
  } else {
    setWindowState(_savedState);
    if (!(_savedState & Qt::WindowMaximized) && _savedGeometry.isValid()) setGeometry(_savedGeometry);
  }
  tellModule();
}

void HostWindow::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() != QEvent::WindowStateChange) return;
  // A minimized window keeps its form for when it comes back.
  if (windowState() & Qt::WindowMinimized) return;
  const bool fullScreen = windowState() & Qt::WindowFullScreen;
  if (fullScreen == _fullScreen) return;
  // The window manager changed the form by itself. Entered that way, full
  // screen is left the same way: back to the earlier state, and the window
  // manager puts the window back where it was.
  if (fullScreen) {
    _savedState = static_cast<QWindowStateChangeEvent*>(event)->oldState() &
                  ~(Qt::WindowFullScreen | Qt::WindowMinimized);
    _savedGeometry = QRect();
  }
  _fullScreen = fullScreen;
  tellModule();
}

void HostWindow::tellModule() {
  if (_engine) _engine->sendToModule(windowChannel, encodeMethodCall({"fullScreenChanged", _fullScreen}));
}

void HostWindow::handleSoundCall(const MethodCall& call, MethodResult& result) {
  if (call.method == "load") {
    const auto* bytes = call.argument.getIf<Bytes>();
    if (!bytes) {
      result.error("bad_argument", "load takes the WAV's bytes");
      return;
    }
    _sound.load(*bytes);
    result.success();
  } else if (call.method == "play") {
    if (_sound.play()) {
      result.success();
    } else {
      result.error("not_played", "PlaySound failed");
    }
  } else {
    result.notImplemented();
  }
}

}  // namespace zentik
