// The program's entry: the console, COM, the engine's launch settings, the
// main window and the message loop. Exit status 0 after the window closed,
// 1 when it could not be opened.

#include "host/windows/host_window.h"
#include "host/windows/launch.h"
#include "platform/resources/app_version.h"

#include <objbase.h>

#include <memory>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  using namespace zentik::host;
  // Started from a command prompt: write there. Under a debugger without
  // one: a console of its own.
  if (!AttachConsole(ATTACH_PARENT_PROCESS) && IsDebuggerPresent()) attachDebugConsole();
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);

  const LaunchSettings settings = LaunchSettings::fromDataFolder(L"data", commandLineArguments());
  auto window = std::make_unique<HostWindow>(settings);
  if (!window->open(fromUtf8(zentik::programTitle()), {10, 10}, {1200, 760})) {
    window.reset();
    return 1;
  }
  window->setExitOnClose(true);

  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0)) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  CoUninitialize();
  window.reset();
  return 0;
}
