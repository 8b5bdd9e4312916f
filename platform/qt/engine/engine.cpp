#include "platform/qt/engine/engine.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QLayout>
#include <QLibrary>
#include <QTimer>
#include <QWindow>

#include <iostream>

namespace zentik {

namespace {

QString fromProgramFolder(const std::string& path) {
  const QString p = QString::fromStdString(path);
  return QDir::isAbsolutePath(p) ? p : QDir(QCoreApplication::applicationDirPath()).filePath(p);
}

}  // namespace

LaunchSettings installedLaunchSettings(std::vector<std::string> arguments) {
  return LaunchSettings{"data/app_assets", "data/app.so", "", std::move(arguments)};
}

// Waits for the next paint of the view or of anything inside it, wherever it
// is painted (on screen, or off screen by forceRedraw). Watches the
// application's events only while a callback is waiting, so an idle program
// pays nothing for it.
class Engine::FrameWatch : public QObject {
 public:
  explicit FrameWatch(QPointer<QWidget> view) : _view(std::move(view)) {}
  ~FrameWatch() override { stop(); }

  void arm(std::function<void()> callback) {
    _callback = std::move(callback);
    if (!_watching) {
      qApp->installEventFilter(this);
      _watching = true;
    }
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint && _callback && _view && watched->isWidgetType() &&
        (watched == _view || _view->isAncestorOf(static_cast<QWidget*>(watched)))) {
      stop();
      // After this paint and whatever else the frame holds has been done.
      QTimer::singleShot(0, this, [callback = std::move(_callback)] { callback(); });
      _callback = nullptr;
    }
    return false;
  }

 private:
  void stop() {
    if (_watching) qApp->removeEventFilter(this);
    _watching = false;
  }

  QPointer<QWidget> _view;
  std::function<void()> _callback;
  bool _watching = false;
};

Engine::Engine(LaunchSettings settings) : _settings(std::move(settings)) {}

Engine::~Engine() { shutdown(); }

bool Engine::run() {
  const QString modulePath = fromProgramFolder(_settings.aotLibraryPath);
  QLibrary library(modulePath);
  // The module keeps its own copy of our libraries to itself.
  library.setLoadHints(QLibrary::PreventUnloadHint);
  if (!library.load()) {
    std::cerr << "zentik: cannot load the application module: " << library.errorString().toStdString() << "\n";
    return false;
  }
  const std::string entryName = _settings.entryPoint.empty() ? ZENTIK_MODULE_DEFAULT_ENTRY : _settings.entryPoint;
  auto entry = reinterpret_cast<ZentikModuleEntry>(library.resolve(entryName.c_str()));
  if (!entry) {
    std::cerr << "zentik: the application module " << modulePath.toStdString() << " has no entry point "
              << entryName << "\n";
    return false;
  }

  _assetsPath = fromProgramFolder(_settings.assetsPath).toStdString();
  _alive = std::make_shared<bool>(true);
  _services = ZentikEngineServices{ZENTIK_MODULE_ABI_VERSION, this, _assetsPath.c_str(), &Engine::sendFromModule};
  std::vector<const char*> argv;
  for (const auto& a : _settings.entryPointArguments) argv.push_back(a.c_str());
  ZentikModuleRun run{};
  if (entry(&_services, static_cast<int>(argv.size()), argv.data(), &run) != 0 || !run.rootView) {
    std::cerr << "zentik: the application module did not start\n";
    if (run.shutdown) run.shutdown(run.module);
    _alive.reset();
    return false;
  }
  _run = run;
  _view = static_cast<QWidget*>(run.rootView);
  _frameWatch = std::make_unique<FrameWatch>(_view);
  return true;
}

void Engine::sendFromModule(void* engine, const char* channel, const std::uint8_t* message, std::size_t size,
                            ZentikReplyFn reply, void* context) {
  auto* self = static_cast<Engine*>(engine);
  auto answer = self->_messenger.send(channel, Bytes(message, message + size));
  std::weak_ptr<bool> alive = self->_alive;
  answer.whenComplete([answer, alive, reply, context] {
    if (!alive.lock()) return;  // the module's run is over
    const std::optional<Bytes>* bytes = answer.hasError() ? nullptr : &answer.get();
    if (bytes && *bytes) {
      reply(context, (*bytes)->data(), (*bytes)->size());
    } else {
      reply(context, nullptr, 0);  // not implemented, or nobody handles the channel
    }
  });
}

void Engine::sendToModule(const std::string& channel, const Bytes& message) {
  if (_alive && _run.receive) _run.receive(_run.module, channel.c_str(), message.data(), message.size());
}

void Engine::setNextFrameCallback(std::function<void()> callback) {
  if (_frameWatch) _frameWatch->arm(std::move(callback));
}

void Engine::forceRedraw() {
  if (!_view) return;
  const QWindow* window = _view->window()->windowHandle();
  if (_view->isVisible() && window && window->isExposed()) {
    _view->update();
    return;
  }
  // Not on screen (its window, or the native window holding it, is still
  // hidden): lay the view out at its size and paint it once off screen.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
  if (_view->layout()) _view->layout()->activate();
  QImage frame(_view->size() * _view->devicePixelRatioF(), QImage::Format_ARGB32_Premultiplied);
  frame.setDevicePixelRatio(_view->devicePixelRatioF());
  frame.fill(Qt::transparent);
  _view->render(&frame);
}

void Engine::shutdown() {
  _frameWatch.reset();
  if (!_alive) return;
  _alive.reset();
  delete _view;
  if (_run.shutdown) _run.shutdown(_run.module);
  _run = {};
}

}  // namespace zentik
