#include "host/windows/host_window.h"

#include <mmsystem.h>

#include <iostream>

#include "host/windows/plugins/bluetooth_le_plugin.h"
#include "host/windows/plugins/url_launcher_plugin.h"

namespace zentik::host {

namespace {

// What the engine is started with; the strings live as long as `settings`.
struct EngineStart {
  explicit EngineStart(const LaunchSettings& settings) {
    for (const auto& argument : settings.entryPointArguments) arguments.push_back(argument.c_str());
    properties.structSize = sizeof properties;
    properties.assetsPath = settings.assetsPath.c_str();
    properties.icuDataPath = settings.icuDataPath.c_str();
    properties.aotLibraryPath = settings.modulePath.c_str();
    properties.entryPoint = settings.entryPoint.c_str();
    properties.entryPointArgumentCount = static_cast<int>(arguments.size());
    properties.entryPointArguments = arguments.empty() ? nullptr : arguments.data();
  }
  std::vector<const char*> arguments;
  ZentikEngineProperties properties{};
};

// The bits of WS_OVERLAPPEDWINDOW: caption, system menu, sizing border and the
// two boxes. Every other bit, WS_VISIBLE included, stays in full screen.
constexpr LONG overlappedWindowBits = WS_OVERLAPPEDWINDOW;

}  // namespace

HostWindow::HostWindow(const LaunchSettings& settings, PlaySoundFunction playSound,
                       SetWindowAttributeFunction setWindowAttribute)
    : Win32Window(setWindowAttribute), _settings(settings), _sound(playSound ? playSound : &PlaySoundW) {}

HostWindow::~HostWindow() {
  // A window destroyed without closing first still releases in the closing
  // order: the base destructor would only run the base onClosing, and the
  // sound must stop before its bytes go.
  onClosing();
}

bool HostWindow::onOpened() {
  if (!Win32Window::onOpened()) return false;
  const RECT bounds = contentBounds();
  const int width = bounds.right - bounds.left;
  const int height = bounds.bottom - bounds.top;

  EngineStart start(_settings);
  ZentikEngineRef engine = ZentikEngineCreate(&start.properties);
  ZentikViewControllerRef controller = engine ? ZentikViewControllerCreate(width, height, engine) : nullptr;
  if (!controller) std::cerr << "Failed to create view controller." << std::endl;
  _viewController.reset(controller);
  if (!_viewController) return false;
  engine = ZentikViewControllerGetEngine(controller);
  ZentikViewRef view = ZentikViewControllerGetView(controller);
  if (!engine || !view) return false;

  registerNativePlugins(engine);
  ZentikMessengerRef messenger = ZentikEngineGetMessenger(engine);
  _windowChannel = std::make_unique<EngineMethodChannel>(messenger, windowChannelName);
  _windowChannel->setMethodCallHandler(
      [this](const MethodCall& call, MethodResult& result) { handleWindowCall(call, result); });
  _soundChannel = std::make_unique<EngineMethodChannel>(messenger, soundChannelName);
  _soundChannel->setMethodCallHandler(
      [this](const MethodCall& call, MethodResult& result) { handleSoundCall(call, result); });

  setContent(static_cast<HWND>(ZentikViewGetNativeWindow(view)));
  ZentikEngineSetNextFrameCallback(engine, &HostWindow::_revealOnFrame, this);
  ZentikViewControllerForceRedraw(controller);
  return true;
}

void HostWindow::_revealOnFrame(void* self) { static_cast<HostWindow*>(self)->reveal(); }

void HostWindow::registerNativePlugins(ZentikEngineRef engine) {
  BluetoothLePluginRegisterWithRegistrar(ZentikEngineGetPluginRegistrar(engine, bluetoothLePluginName));
  UrlLauncherPluginRegisterWithRegistrar(ZentikEngineGetPluginRegistrar(engine, urlLauncherPluginName));
}

void HostWindow::onClosing() {
  _windowChannel.reset();
  _soundChannel.reset();
  _sound.stop();
  _viewController.reset();
  Win32Window::onClosing();
}

LRESULT HostWindow::handleMessage(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (_viewController) {
    intptr_t result = 0;
    if (ZentikViewControllerHandleTopLevelWindowProc(_viewController.get(), hwnd, message, wparam, lparam,
                                                     &result)) {
      return result;
    }
  }
  if (message == WM_FONTCHANGE && _viewController) {
    ZentikEngineReloadSystemFonts(ZentikViewControllerGetEngine(_viewController.get()));
  }
  if (message == WM_SYSCOMMAND && _fullScreen && !IsIconic(hwnd)) {
    // A minimized full-screen window that comes back stays full screen;
    // otherwise maximise and restore end it.
    const WPARAM command = wparam & 0xFFF0;
    if (command == SC_MAXIMIZE || command == SC_RESTORE) {
      _leaveFullScreen();
      // Restored is what leaving gave; a maximise goes on from there.
      if (command == SC_RESTORE) return 0;
    }
  }
  return Win32Window::handleMessage(hwnd, message, wparam, lparam);
}

void HostWindow::handleWindowCall(const MethodCall& call, MethodResult& result) {
  if (call.method != "setFullScreen" || !call.argument.is<bool>()) {
    result.notImplemented();
    return;
  }
  const bool requested = call.argument.get<bool>();
  if (requested != _fullScreen) {
    if (requested) {
      _enterFullScreen();
    } else {
      _leaveFullScreen();
    }
  }
  result.success();
}

void HostWindow::_enterFullScreen() {
  HWND hwnd = nativeHandle();
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  if (!GetWindowPlacement(hwnd, &_savedPlacement) ||
      !GetMonitorInfoW(MonitorFromWindow(hwnd, MONITOR_DEFAULTTONEAREST), &monitor)) {
    return;
  }
  // A maximized window keeps the system's maximized geometry: it would
  // neither cover the monitor nor come back maximized. Restored first, it
  // does both; the saved placement still says "maximized".
  if (IsZoomed(hwnd)) ShowWindow(hwnd, SW_RESTORE);
  _savedStyle = GetWindowLongW(hwnd, GWL_STYLE);
  SetWindowLongW(hwnd, GWL_STYLE, _savedStyle & ~overlappedWindowBits);
  const RECT& area = monitor.rcMonitor;
  SetWindowPos(hwnd, HWND_TOP, area.left, area.top, area.right - area.left, area.bottom - area.top,
               SWP_NOOWNERZORDER | SWP_FRAMECHANGED);
  _fullScreen = true;
  _tellModule();
}

void HostWindow::_leaveFullScreen() {
  HWND hwnd = nativeHandle();
  SetWindowLongW(hwnd, GWL_STYLE, _savedStyle);
  SetWindowPlacement(hwnd, &_savedPlacement);
  SetWindowPos(hwnd, nullptr, 0, 0, 0, 0,
               SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOOWNERZORDER | SWP_FRAMECHANGED);
  _fullScreen = false;
  _tellModule();
}

void HostWindow::_tellModule() {
  if (_windowChannel) _windowChannel->invokeMethod("fullScreenChanged", _fullScreen);
}

void HostWindow::handleSoundCall(const MethodCall& call, MethodResult& result) {
  zentik::handleSoundCall(_sound, call, result);
}

void PlaySoundPlayer::load(const std::vector<std::uint8_t>& wav) {
  stop();
  _bytes = wav;
}

bool PlaySoundPlayer::play() {
  return !_bytes.empty() &&
         _playSound(reinterpret_cast<LPCWSTR>(_bytes.data()), nullptr, SND_MEMORY | SND_NODEFAULT | SND_ASYNC);
}

void PlaySoundPlayer::stop() { _playSound(nullptr, nullptr, 0); }

}  // namespace zentik::host
