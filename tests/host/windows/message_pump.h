#pragma once
// Runs the window thread's messages, as the host's own loop would, until a
// condition holds: the one way the Windows tests wait for what a window, the
// engine or the module does.

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <functional>

namespace zentik::host::testing {

// True once `done` holds; false when `limitMs` milliseconds have passed
// first, so that a hang fails the test instead of holding it.
inline bool PumpUntil(const std::function<bool()>& done, ULONGLONG limitMs) {
  const ULONGLONG deadline = GetTickCount64() + limitMs;
  for (;;) {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    if (done()) return true;
    const ULONGLONG now = GetTickCount64();
    if (now >= deadline) return false;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(deadline - now), QS_ALLINPUT);
  }
}

}  // namespace zentik::host::testing
