#pragma once
// The program's main window: a Win32Window that starts the engine with the
// launch settings, embeds the engine's view as its only child, registers the
// native plugins, serves the window and sound channels, and shows itself once
// the engine has presented its first frame.
//
// Every message of the top-level window is offered to the engine first; a
// message the engine consumes goes no further. Closing releases the channels,
// stops the sound and only then shuts the engine down, so that nothing the
// engine or the system still holds points into freed memory.
//
// A maximise or restore through the window manager (the taskbar's menu, a
// shortcut) ends full screen. Every change of full screen, whoever asked for
// it, is told to the module as "fullScreenChanged" on the window channel, so
// that its screen follows the window.

#include <memory>
#include <vector>

#include "host/windows/launch.h"
#include "host/windows/win32_window.h"
#include "platform/engine/desktop_embedding.h"
#include "platform/engine/engine_channel.h"

namespace zentik::host {

inline constexpr const char* windowChannelName = "zentik_scoreboard/window";
inline constexpr const char* soundChannelName = "zentik_scoreboard/sound";

// All zero but its length, as GetWindowPlacement wants it.
inline WINDOWPLACEMENT EmptyPlacement() {
  WINDOWPLACEMENT placement{};
  placement.length = sizeof placement;
  return placement;
}

// The seam through which sound is played and stopped (PlaySoundW's shape).
using PlaySoundFunction = BOOL(WINAPI*)(LPCWSTR sound, HMODULE module, DWORD flags);

class HostWindow : public Win32Window {
 public:
  explicit HostWindow(const LaunchSettings& settings, PlaySoundFunction playSound = nullptr,
                      SetWindowAttributeFunction setWindowAttribute = nullptr);
  ~HostWindow() override;

  LRESULT HandleMessage(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) override;

  void HandleWindowCall(const MethodCall& call, MethodResult& result);
  void HandleSoundCall(const MethodCall& call, MethodResult& result);

  // Registers the Bluetooth LE plugin, then the URL launcher plugin.
  static void RegisterNativePlugins(ZentikEngineRef engine);

 protected:
  bool OnOpened() override;
  void OnClosing() override;

 private:
  struct ViewControllerDeleter {
    void operator()(ZentikViewController* controller) const { ZentikViewControllerDestroy(controller); }
  };
  using ViewControllerPointer = std::unique_ptr<ZentikViewController, ViewControllerDeleter>;

  static void ZENTIK_EMBEDDING_CALL RevealOnFrame(void* self);
  void StopSound();
  // Full screen on the nearest monitor, the window as it was saved first;
  // nothing changes when the window or the monitor cannot be read.
  void EnterFullScreen();
  // Back to the style and placement saved on entering full screen.
  void LeaveFullScreen();
  // "fullScreenChanged" with the form the window has now.
  void TellModule();

  LaunchSettings _settings;
  ViewControllerPointer _viewController;
  std::unique_ptr<EngineMethodChannel> _windowChannel;
  bool _fullScreen = false;
  LONG _savedStyle = 0;
  WINDOWPLACEMENT _savedPlacement = EmptyPlacement();
  std::unique_ptr<EngineMethodChannel> _soundChannel;
  std::vector<std::uint8_t> _soundBytes;
  PlaySoundFunction _playSound;
};

}  // namespace zentik::host
