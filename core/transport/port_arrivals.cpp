#include "core/transport/port_arrivals.h"

#include <memory>
#include <utility>

#include "core/transport/port_arrivals_internal.h"

namespace zentik {

Subscription watchPortArrivals(PortArrival onArrival) {
  auto state = std::make_shared<Subscription::State>();
  auto notices = std::make_shared<ReceivePort>();
  // The port's listener runs on the main thread; a cancelled watch lets
  // nothing through, not even a notice already on its way.
  // Held weakly: the handle owns the watch, and a handle dropped without a
  // cancel ends it just the same.
  notices->listen([weak = std::weak_ptr(state), onArrival = std::move(onArrival)](const Message& message) {
    const auto* notice = std::any_cast<PortArrivalNotice>(&message);
    const auto live = weak.lock();
    if (notice && live && live->active) onArrival(notice->device);
  });
  std::shared_ptr<Worker> worker = Worker::spawn(
      [](const Message& start) { runPortArrivalWatcher(std::any_cast<SendPort>(start)); }, notices->sendPort(),
      "port arrivals");
  state->onCancel = [worker, notices] {
    worker->kill();
    notices->close();
  };
  return Subscription(state);
}

}  // namespace zentik
