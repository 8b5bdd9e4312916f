#pragma once
// Internal to the arrival watch (port_arrivals.cpp and the per-platform
// watchers beside it) and to their tests.

#include <string>

#include "platform/runtime/worker.h"

namespace zentik {

// What a watcher sends to the main thread for each arrival, copied.
struct PortArrivalNotice {
  std::string device;
};

// Sent once the watcher listens: from then on no arrival is missed.
// `registered`: the system took the request for its device notices (on
// Windows; always true on Linux).
struct PortArrivalWatchReady {
  bool registered = true;
};

// Runs on the watch's worker until Worker::kill() (or until the system's
// event source cannot be had, at once): sends one notice per serial device
// that appears, and returns.
void runPortArrivalWatcher(const SendPort& notices);

#if defined(_WIN32)
// The class name of the watcher's message-only window, so that a test can
// find it and hand it a device message.
inline constexpr wchar_t portArrivalWindowClass[] = L"ZentikPortArrivalWatch";
#endif

}  // namespace zentik
