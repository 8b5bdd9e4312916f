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
    properties.aotLibraryPath = settings.aotLibraryPath.c_str();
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
    : Win32Window(setWindowAttribute), _settings(settings), _playSound(playSound ? playSound : &PlaySoundW) {}

HostWindow::~HostWindow() {
  // A window destroyed without closing first still releases in the closing
  // order: the base destructor would only run the base OnClosing, and the
  // sound must stop before its bytes go.
  OnClosing();
}

bool HostWindow::OnOpened() {
  if (!Win32Window::OnOpened()) return false;
  const RECT bounds = ContentBounds();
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

  RegisterNativePlugins(engine);
  ZentikMessengerRef messenger = ZentikEngineGetMessenger(engine);
  _windowChannel = std::make_unique<EngineMethodChannel>(messenger, windowChannelName);
  _windowChannel->setMethodCallHandler(
      [this](const MethodCall& call, MethodResult& result) { HandleWindowCall(call, result); });
  _soundChannel = std::make_unique<EngineMethodChannel>(messenger, soundChannelName);
  _soundChannel->setMethodCallHandler(
      [this](const MethodCall& call, MethodResult& result) { HandleSoundCall(call, result); });

  SetContent(static_cast<HWND>(ZentikViewGetNativeWindow(view)));
  ZentikEngineSetNextFrameCallback(engine, &HostWindow::RevealOnFrame, this);
  ZentikViewControllerForceRedraw(controller);
  return true;
}

void HostWindow::RevealOnFrame(void* self) { static_cast<HostWindow*>(self)->Reveal(); }

void HostWindow::RegisterNativePlugins(ZentikEngineRef engine) {
  BluetoothLePluginRegisterWithRegistrar(ZentikEngineGetPluginRegistrar(engine, bluetoothLePluginName));
  UrlLauncherPluginRegisterWithRegistrar(ZentikEngineGetPluginRegistrar(engine, urlLauncherPluginName));
}

void HostWindow::OnClosing() {
  _windowChannel.reset();
  _soundChannel.reset();
  StopSound();
  _viewController.reset();
  Win32Window::OnClosing();
}

LRESULT HostWindow::HandleMessage(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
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
      LeaveFullScreen();
      // Restored is what leaving gave; a maximise goes on from there.
      if (command == SC_RESTORE) return 0;
    }
  }
  return Win32Window::HandleMessage(hwnd, message, wparam, lparam);
}

void HostWindow::HandleWindowCall(const MethodCall& call, MethodResult& result) {
  if (call.method != "setFullScreen" || !call.argument.is<bool>()) {
    result.notImplemented();
    return;
  }
  const bool requested = call.argument.get<bool>();
  if (requested != _fullScreen) {
    if (requested) {
      EnterFullScreen();
    } else {
      LeaveFullScreen();
    }
  }
  result.success();
}

void HostWindow::EnterFullScreen() {
  HWND hwnd = NativeHandle();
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
  TellModule();
}

void HostWindow::LeaveFullScreen() {
  HWND hwnd = NativeHandle();
  SetWindowLongW(hwnd, GWL_STYLE, _savedStyle);
  SetWindowPlacement(hwnd, &_savedPlacement);
  SetWindowPos(hwnd, nullptr, 0, 0, 0, 0,
               SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOOWNERZORDER | SWP_FRAMECHANGED);
  _fullScreen = false;
  TellModule();
}

void HostWindow::TellModule() {
  if (_windowChannel) _windowChannel->invokeMethod("fullScreenChanged", _fullScreen);
}

void HostWindow::HandleSoundCall(const MethodCall& call, MethodResult& result) {
  if (call.method == "load") {
    const Bytes* bytes = call.argument.getIf<Bytes>();
    if (!bytes) {
      result.error("bad_argument", "load takes the WAV's bytes");
      return;
    }
    // The system plays from these very bytes: stop it before they change.
    StopSound();
    _soundBytes = *bytes;
    result.success();
  } else if (call.method == "play") {
    if (_soundBytes.empty() ||
        !_playSound(reinterpret_cast<LPCWSTR>(_soundBytes.data()), nullptr, SND_MEMORY | SND_NODEFAULT | SND_ASYNC)) {
      result.error("not_played", "PlaySound failed");
      return;
    }
    result.success();
  } else {
    result.notImplemented();
  }
}

void HostWindow::StopSound() { _playSound(nullptr, nullptr, 0); }

}  // namespace zentik::host
