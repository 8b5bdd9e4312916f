/*
 * Asks the system for the monitor's effective DPI and, when that call fails, takes the screen
 * device context's horizontal DPI, or 96 if that is not positive.
 */
#include "platform/engine/monitor_dpi.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <shellscalingapi.h>

namespace zentik {

unsigned MonitorDpi(void* monitor) {
  UINT x = 96, y = 96;
  if (SUCCEEDED(GetDpiForMonitor(static_cast<HMONITOR>(monitor), MDT_EFFECTIVE_DPI, &x, &y))) return x;
  HDC screen = GetDC(nullptr);
  const int dpi = GetDeviceCaps(screen, LOGPIXELSX);
  ReleaseDC(nullptr, screen);
  return dpi > 0 ? static_cast<unsigned>(dpi) : 96u;
}

}  // namespace zentik
