// The engine behind the Windows host: desktop_embedding.h on top of Engine.
//
// The engine makes the QApplication itself, when the first engine is
// created, and ends it with the last one. Qt runs inside the host's own
// message loop: its event dispatcher keeps a hidden window of its own, whose
// messages (posted events, timers) the host's GetMessageW/DispatchMessageW
// loop delivers like any other, so there is no second loop.
//
// The view is a plain child window of ours (the "holder") that the host
// makes the child of its main window; the module's root view is a native Qt
// window inside the holder, filling it. So Qt knows its window as a child
// (coordinates, focus and painting are a child's), and the host moves and
// focuses the holder only.

#define ZENTIK_EMBEDDING_IMPLEMENTATION
#include "platform/engine/desktop_embedding.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QPointer>
#include <QThreadPool>
#include <QWindow>
#include <QtGui/private/qfontdatabase_p.h>

#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/engine/monitor_dpi.h"
#include "platform/qt/engine/engine.h"

namespace {

constexpr const wchar_t* holderClassName = L"ZENTIK_ENGINE_VIEW";

std::string Utf8Path(const wchar_t* path) {
  return path ? QDir::fromNativeSeparators(QString::fromWCharArray(path)).toStdString() : std::string();
}

// Code that the host calls into runs as if Qt delivered an event: Qt then
// counts it as event handling, so a deleteLater() made in it is carried out
// once control is back in the message loop. Outside any event, with no Qt
// loop running (Qt's exec() never runs here), such a deletion would wait
// for ever.
class InsideEvent : public QObject {
 public:
  static void Run(const std::function<void()>& work) {
    // One for each application the process makes.
    static QPointer<InsideEvent> runner;
    if (!runner) runner = new InsideEvent(qApp);
    Call call(work);
    QCoreApplication::sendEvent(runner, &call);
  }

 private:
  using QObject::QObject;
  struct Call : QEvent {
    explicit Call(const std::function<void()>& w) : QEvent(QEvent::User), work(w) {}
    const std::function<void()>& work;
  };
  bool event(QEvent* event) override {
    if (event->type() != QEvent::User) return QObject::event(event);
    static_cast<Call*>(event)->work();
    return true;
  }
};

// The application, shared by every engine of the process.
class Application {
 public:
  static void Acquire() {
    if (_users++ > 0 || QCoreApplication::instance()) return;
    // Plugins (platforms\qwindows.dll) come from the program's own folder
    // only: never from wherever Qt was built, nor from the environment.
    wchar_t program[MAX_PATH];
    const DWORD n = GetModuleFileNameW(nullptr, program, MAX_PATH);
    const QString folder = _folderOf(QString::fromWCharArray(program, static_cast<int>(n)));
    QCoreApplication::setLibraryPaths({folder});
    _app = new QApplication(_argc, _argv);
    // The look of the Linux program: Qt's own style, needing no plugin.
    QApplication::setStyle(QStringLiteral("Fusion"));
    QApplication::setQuitOnLastWindowClosed(false);
    // Qt for Windows is built to paint its fills on the painting thread
    // (scripts/qt-windows-patches): under Wine every wake of a pool thread
    // and every wait for one is a round trip to Wine's server. What else of
    // Qt's hands work to the global pool (converting or scaling a large
    // image) wakes one thread at the most, which takes the other parts from
    // the queue itself. Nothing of ours runs on the global pool.
    QThreadPool::globalInstance()->setMaxThreadCount(1);
  }
  static void Release() {
    if (_users == 0 || --_users > 0) return;
    delete _app;
    _app = nullptr;
  }

 private:
  static QString _folderOf(const QString& path) {
    const QString normal = QDir::fromNativeSeparators(path);
    return normal.left(normal.lastIndexOf(u'/'));
  }

  static inline int _users = 0;
  static inline QApplication* _app = nullptr;
  // Qt keeps argc and argv for the application's life. The font engine is
  // FreeType, as on Linux: it groups a font file under its typographic
  // family ("Inter" for Inter-Medium.ttf), where the GDI font database would
  // report the legacy one ("Inter Medium") and the module's fonts would not
  // be found by the family and weight it asks for.
  static inline char _name[] = "zentik_scoreboard";
  static inline char _platformOption[] = "-platform";
  static inline char _platform[] = "windows:fontengine=freetype";
  static inline char* _argv[] = {_name, _platformOption, _platform, nullptr};
  static inline int _argc = 3;
};

}  // namespace

struct ZentikMessenger {
  zentik::Engine* engine;
  zentik::BinaryMessenger* messenger;  // the engine's
};

struct ZentikMessageResponse {
  zentik::BinaryReply reply;
};

struct ZentikPluginRegistrar {
  ZentikMessenger* messenger;
};

struct ZentikEngine {
  std::unique_ptr<zentik::Engine> engine;
  ZentikMessenger messenger{};
  std::map<std::string, std::unique_ptr<ZentikPluginRegistrar>> registrars;
};

struct ZentikView {
  HWND holder = nullptr;
  QPointer<QWidget> content;  // the module's root view
  QWindow* parent = nullptr;  // Qt's handle of the holder
};

struct ZentikViewController {
  std::unique_ptr<ZentikEngine> engine;
  ZentikView view;
};

namespace {

HWND ContentWindow(const ZentikView& view) {
  return view.content ? reinterpret_cast<HWND>(view.content->winId()) : nullptr;
}

LRESULT CALLBACK HolderProcedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  auto* view = reinterpret_cast<ZentikView*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  switch (message) {
    case WM_NCCREATE:
      SetWindowLongPtrW(hwnd, GWLP_USERDATA,
                        reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams));
      break;
    case WM_SIZE:
      // The module's view fills the holder; Qt takes the new size from its
      // own window's WM_SIZE.
      if (HWND content = view ? ContentWindow(*view) : nullptr) {
        SetWindowPos(content, nullptr, 0, 0, LOWORD(lparam), HIWORD(lparam), SWP_NOZORDER | SWP_NOACTIVATE);
      }
      return 0;
    case WM_SETFOCUS:
      if (HWND content = view ? ContentWindow(*view) : nullptr) SetFocus(content);
      return 0;
    case WM_ERASEBKGND:
      return 1;  // the view covers every pixel
    case WM_DESTROY:
      SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
      if (view) view->holder = nullptr;
      return 0;
    default:
      break;
  }
  return DefWindowProcW(hwnd, message, wparam, lparam);
}

bool RegisterHolderClass() {
  static bool registered = false;
  if (registered) return true;
  WNDCLASSW holderClass{};
  holderClass.lpfnWndProc = HolderProcedure;
  holderClass.hInstance = GetModuleHandleW(nullptr);
  holderClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  holderClass.lpszClassName = holderClassName;
  registered = RegisterClassW(&holderClass) != 0;
  return registered;
}

void ShutDown(std::unique_ptr<ZentikEngine> engine) {
  if (!engine) return;
  if (engine->engine) InsideEvent::Run([&] { engine->engine->shutdown(); });
  engine.reset();
  Application::Release();
}

// The top-level window's messages that Qt acts on but sees only at its own
// top-level windows: Qt's window here is a child, so they are passed on.
bool PassedToView(UINT message) {
  switch (message) {
    case WM_SETTINGCHANGE:
    case WM_SYSCOLORCHANGE:
    case WM_THEMECHANGED:
    case WM_DISPLAYCHANGE:
      return true;
    default:
      return false;
  }
}

}  // namespace

extern "C" {

ZentikEngineRef ZentikEngineCreate(const ZentikEngineProperties* properties) {
  if (!properties || properties->structSize < sizeof(ZentikEngineProperties)) return nullptr;
  if (!properties->assetsPath || !properties->aotLibraryPath) return nullptr;
  // The ICU data file is the host's to name; this engine needs none, so
  // neither its path nor its absence matters.
  zentik::LaunchSettings settings;
  settings.assetsPath = Utf8Path(properties->assetsPath);
  settings.modulePath = Utf8Path(properties->aotLibraryPath);
  settings.entryPoint = properties->entryPoint ? properties->entryPoint : "";
  for (int i = 0; i < properties->entryPointArgumentCount && properties->entryPointArguments; ++i) {
    const char* argument = properties->entryPointArguments[i];
    settings.entryPointArguments.emplace_back(argument ? argument : "");
  }
  Application::Acquire();
  auto engine = std::make_unique<ZentikEngine>();
  engine->engine = std::make_unique<zentik::Engine>(std::move(settings));
  engine->messenger = {engine->engine.get(), &engine->engine->messenger()};
  return engine.release();
}

void ZentikEngineDestroy(ZentikEngineRef engine) { ShutDown(std::unique_ptr<ZentikEngine>(engine)); }

ZentikMessengerRef ZentikEngineGetMessenger(ZentikEngineRef engine) { return &engine->messenger; }

void ZentikEngineSetNextFrameCallback(ZentikEngineRef engine, ZentikVoidCallback callback, void* userData) {
  if (!callback) {
    engine->engine->setNextFrameCallback({});
    return;
  }
  engine->engine->setNextFrameCallback([callback, userData] { callback(userData); });
}

void ZentikEngineReloadSystemFonts(ZentikEngineRef) {
  // Qt reads the system's fonts once; it forgets them (not the module's own
  // fonts) and reads them again when next asked, as when an application
  // font is removed. Qt has no public call for this.
  InsideEvent::Run([] { QFontDatabasePrivate::instance()->invalidate(); });
}

ZentikPluginRegistrarRef ZentikEngineGetPluginRegistrar(ZentikEngineRef engine, const char* pluginName) {
  auto& registrar = engine->registrars[pluginName ? pluginName : ""];
  if (!registrar) registrar = std::make_unique<ZentikPluginRegistrar>(ZentikPluginRegistrar{&engine->messenger});
  return registrar.get();
}

ZentikViewControllerRef ZentikViewControllerCreate(int width, int height, ZentikEngineRef engine) {
  std::unique_ptr<ZentikEngine> owned(engine);
  if (!owned || !RegisterHolderClass()) {
    ShutDown(std::move(owned));
    return nullptr;
  }
  bool started = false;
  InsideEvent::Run([&] { started = owned->engine->run(); });
  if (!started) {
    ShutDown(std::move(owned));
    return nullptr;
  }
  auto controller = std::make_unique<ZentikViewController>();
  controller->engine = std::move(owned);
  ZentikView& view = controller->view;
  // Among the message-only windows until the host gives it a parent.
  view.holder = CreateWindowExW(0, holderClassName, L"", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, width,
                                height, HWND_MESSAGE, nullptr, GetModuleHandleW(nullptr), &view);
  if (!view.holder) {
    ShutDown(std::move(controller->engine));
    return nullptr;
  }
  view.content = controller->engine->engine->view();
  InsideEvent::Run([&] {
    view.parent = QWindow::fromWinId(reinterpret_cast<WId>(view.holder));
    // A native window of its own. Frameless: Qt makes it a top-level window
    // first, and would go on taking a top-level's frame off every size the
    // holder gives it. Of the dialog type, not the plain window type: before
    // it makes its first window of that type Qt probes the graphics adapter
    // (Direct3D 9 brought up, under Wine through OpenGL: more than 150 ms of
    // the first frame's time) to place windows that draw with OpenGL, which
    // this view never does. On Windows the type only shapes a top-level's
    // frame and buttons; the view has none, and is a child from here on.
    view.content->setWindowFlags((view.content->windowFlags() & ~Qt::WindowType_Mask) | Qt::Dialog |
                                 Qt::FramelessWindowHint);
    view.content->winId();
    view.content->windowHandle()->setParent(view.parent);
    // Qt learns a size the system gives its window only through that
    // window's messages, later; the first frame, painted before the loop
    // runs, needs it now.
    const qreal scale = view.content->devicePixelRatioF();
    view.content->setGeometry(0, 0, qRound(width / scale), qRound(height / scale));
    view.content->show();
    SetWindowPos(ContentWindow(view), nullptr, 0, 0, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
  });
  return controller.release();
}

void ZentikViewControllerDestroy(ZentikViewControllerRef controller) {
  if (!controller) return;
  ZentikView& view = controller->view;
  // The module's view goes with the module's run; then Qt's handle of the
  // holder, the holder itself and last the engine.
  InsideEvent::Run([&] { controller->engine->engine->shutdown(); });
  delete view.parent;
  view.parent = nullptr;
  if (view.holder) DestroyWindow(view.holder);
  ShutDown(std::move(controller->engine));
  delete controller;
}

ZentikEngineRef ZentikViewControllerGetEngine(ZentikViewControllerRef controller) {
  return controller->engine.get();
}

ZentikViewRef ZentikViewControllerGetView(ZentikViewControllerRef controller) { return &controller->view; }

void ZentikViewControllerForceRedraw(ZentikViewControllerRef controller) {
  InsideEvent::Run([&] { controller->engine->engine->forceRedraw(); });
}

bool ZentikViewControllerHandleTopLevelWindowProc(ZentikViewControllerRef controller, ZentikNativeWindow,
                                                  unsigned int message, uintptr_t wparam, intptr_t lparam,
                                                  intptr_t*) {
  if (PassedToView(message)) {
    if (HWND content = ContentWindow(controller->view)) SendMessageW(content, message, wparam, lparam);
  }
  // The host's own handling follows in every case.
  return false;
}

ZentikNativeWindow ZentikViewGetNativeWindow(ZentikViewRef view) { return view->holder; }

void ZentikMessengerSetCallback(ZentikMessengerRef messenger, const char* channel, ZentikMessageCallback callback,
                                void* userData) {
  if (!messenger || !channel) return;
  if (!callback) {
    messenger->messenger->setMessageHandler(channel, {});
    return;
  }
  messenger->messenger->setMessageHandler(
      channel, [messenger, name = std::string(channel), callback, userData](zentik::Bytes message,
                                                                           zentik::BinaryReply reply) {
        auto* response = new ZentikMessageResponse{std::move(reply)};
        callback(messenger, name.c_str(), message.data(), message.size(), response, userData);
      });
}

void ZentikMessengerSend(ZentikMessengerRef messenger, const char* channel, const uint8_t* message, size_t size) {
  if (!messenger || !channel) return;
  InsideEvent::Run([&] { messenger->engine->sendToModule(channel, zentik::Bytes(message, message + size)); });
}

bool ZentikMessengerSendResponse(ZentikMessengerRef, ZentikMessageResponseRef response, const uint8_t* data,
                                 size_t size) {
  if (!response) return false;
  std::unique_ptr<ZentikMessageResponse> owned(response);
  if (owned->reply.isSent()) return false;
  // No bytes: "not implemented".
  owned->reply.send(size > 0 ? std::optional<zentik::Bytes>(zentik::Bytes(data, data + size)) : std::nullopt);
  return true;
}

ZentikMessengerRef ZentikPluginRegistrarGetMessenger(ZentikPluginRegistrarRef registrar) {
  return registrar->messenger;
}

unsigned int ZentikGetDpiForMonitor(ZentikNativeMonitor monitor) { return zentik::MonitorDpi(monitor); }

void ZentikResyncOutputStreams(void) {
  // The C streams of the console the host opened are shared (msvcrt); the
  // C++ streams of this library's runtime follow them again.
  std::ios::sync_with_stdio(true);
  std::cout.clear();
  std::cerr.clear();
}

}  // extern "C"
