#pragma once
// A platform's arrival watcher on a worker of the test's own, its messages
// collected on the (virtual-time) main thread.

#include <memory>
#include <string>
#include <vector>

#include "core/transport/port_arrivals_internal.h"
#include "tests/support/virtual_time.h"

namespace zentik {

class PortArrivalWatcher : public testing::VirtualTimeTest {
 protected:
  void SetUp() override {
    replies.listen([this](const Message& m) {
      if (!m.has_value()) ended = true;
      if (const auto* r = std::any_cast<PortArrivalWatchReady>(&m)) {
        ready = true;
        registered = r->registered;
      }
      if (const auto* n = std::any_cast<PortArrivalNotice>(&m)) notices.push_back(n->device);
    });
    worker = Worker::spawn([](const Message& start) { runPortArrivalWatcher(std::any_cast<SendPort>(start)); },
                           replies.sendPort(), "port arrivals test", replies.sendPort());
  }
  void TearDown() override { worker->kill(); }

  ReceivePort replies;
  std::unique_ptr<Worker> worker;
  bool ready = false;
  bool registered = false;
  bool ended = false;
  std::vector<std::string> notices;
};

}  // namespace zentik
