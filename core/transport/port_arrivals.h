#pragma once
// Tells the main thread when the system reports that a serial device has
// appeared, so that a search can look at once instead of at its next scan.
//
// Linux: a udev monitor for the "tty" subsystem (the events udev has
// processed when udev runs, the kernel's own otherwise, as in a container
// without udev), "add" only. Windows: DBT_DEVICEARRIVAL of a COM-port device
// interface or a port, on a message-only window. Either way the watch runs on
// a worker thread of its own that sleeps on the system's notice, so an idle
// watch costs nothing: nothing polls, nothing wakes until a device comes.
//
// A notice is only a hint to look; what is there is still decided by
// discovery. Where the system gives no notices (no event source, Wine
// without Plug and Play), the watch simply never calls, and the periodic
// scan finds the device as before.

#include <functional>
#include <string>

#include "platform/runtime/subscription.h"

namespace zentik {

// Called on the main thread with the device the system names: its node on
// Linux (/dev/ttyACM0), the interface path or port name on Windows.
using PortArrival = std::function<void(const std::string& device)>;

// Starts watching, with the current scheduler as the main thread. Cancel the
// handle to stop: the worker ends, and nothing is called after the cancel.
Subscription watchPortArrivals(PortArrival onArrival);

// The same as a value to hand on (and to replace in tests).
using WatchPortArrivals = std::function<Subscription(PortArrival)>;

}  // namespace zentik
