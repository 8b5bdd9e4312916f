#pragma once
// The effective DPI of a monitor (96 is 100 %), as both engines report it to
// the host; the screen's DPI where the system cannot say for one monitor.

namespace zentik {

unsigned MonitorDpi(void* monitor);

}  // namespace zentik
