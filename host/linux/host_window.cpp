#include "host/linux/host_window.h"

#include <QCloseEvent>
#include <QDir>
#include <QIcon>
#include <QVBoxLayout>

#include <iostream>

namespace zentik {

HostWindow::HostWindow(LaunchSettings settings) : _settings(std::move(settings)) {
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
  if (fullScreen) {
    _savedState = windowState() & ~(Qt::WindowFullScreen | Qt::WindowMinimized);
    _savedGeometry = (windowState() & Qt::WindowMaximized) ? normalGeometry() : geometry();
    // Full screen on the screen the window is on.
    setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowFullScreen);
  } else {
    setWindowState(_savedState);
    if (!(_savedState & Qt::WindowMaximized)) setGeometry(_savedGeometry);
  }
  _fullScreen = fullScreen;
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
