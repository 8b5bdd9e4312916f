// The udev monitor of the arrival watch. The monitor's socket and a wake-up
// descriptor are waited on together with no timeout: the worker sleeps until
// a tty event comes or the watch is stopped.

#include <libudev.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>

#include "core/transport/port_arrivals_internal.h"

namespace zentik {

namespace {

struct UdevFree {
  void operator()(udev* u) const { udev_unref(u); }
  void operator()(udev_monitor* m) const { udev_monitor_unref(m); }
  void operator()(udev_device* d) const { udev_device_unref(d); }
};
template <class T>
using UdevPtr = std::unique_ptr<T, UdevFree>;

class WakeFd {
 public:
  WakeFd() : fd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
  ~WakeFd() {
    if (fd >= 0) ::close(fd);
  }
  WakeFd(const WakeFd&) = delete;
  WakeFd& operator=(const WakeFd&) = delete;
  const int fd;
};

// udev's own events come after its rules have run (the node is there, with
// its permissions); without udev running, as in many containers, nothing
// would ever come from it, and the kernel's events are the only notice.
const char* eventSource() { return ::access("/run/udev/control", F_OK) == 0 ? "udev" : "kernel"; }

}  // namespace

void runPortArrivalWatcher(const SendPort& notices) {
  UdevPtr<udev> context(udev_new());
  if (!context) return;
  UdevPtr<udev_monitor> monitor(udev_monitor_new_from_netlink(context.get(), eventSource()));
  if (!monitor) return;
  if (udev_monitor_filter_add_match_subsystem_devtype(monitor.get(), "tty", nullptr) < 0) return;
  if (udev_monitor_enable_receiving(monitor.get()) < 0) return;
  const int events = udev_monitor_get_fd(monitor.get());
  WakeFd wake;
  if (events < 0 || wake.fd < 0) return;

  Worker::setInterrupt([fd = wake.fd] {
    const std::uint64_t one = 1;
    (void)!::write(fd, &one, sizeof one);
  });
  struct ClearInterrupt {
    ~ClearInterrupt() { Worker::setInterrupt({}); }
  } clear;
  notices.send(PortArrivalWatchReady{});

  while (!Worker::stopRequested()) {
    pollfd fds[2] = {{events, POLLIN, 0}, {wake.fd, POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[1].revents != 0) return;
    if (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) return;
    // The socket does not block: take every event that is there.
    while (UdevPtr<udev_device> device{udev_monitor_receive_device(monitor.get())}) {
      const char* action = udev_device_get_action(device.get());
      if (!action || std::strcmp(action, "add") != 0) continue;
      const char* node = udev_device_get_devnode(device.get());
      notices.send(PortArrivalNotice{node ? node : udev_device_get_syspath(device.get())});
    }
  }
}

}  // namespace zentik
