#include "platform/runtime/worker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/proc_stats.h"
#include "tests/support/virtual_time.h"

namespace zentik {
namespace {

using testing::VirtualTimeTest;

// What a main-thread port received, with the exit notice as "<exit>".
struct Inbox {
  std::vector<std::string> log;
  std::vector<std::vector<int>> lists;
  bool exited = false;

  std::function<void(const Message&)> handler() {
    return [this](const Message& m) {
      if (!m.has_value()) {
        log.push_back("<exit>");
        exited = true;
      } else if (const auto* s = std::any_cast<std::string>(&m)) {
        log.push_back(*s);
      } else if (const auto* v = std::any_cast<std::vector<int>>(&m)) {
        lists.push_back(*v);
        log.push_back("<list>");
      }
    };
  }
};

struct Start {
  SendPort reply;
  std::string greeting;
  int count = 0;
};

// A wait that only the worker's interrupt hook releases. Test-only shared
// state: it stands in for a driver call that blocks.
struct Gate {
  std::mutex mutex;
  std::condition_variable cv;
  bool open = false;
  void release() {
    {
      std::lock_guard lock(mutex);
      open = true;
    }
    cv.notify_all();
  }
  void wait() {
    std::unique_lock lock(mutex);
    cv.wait(lock, [&] { return open; });
  }
};

#if defined(__linux__)
std::size_t threadCount() {
  std::size_t n = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) ++n;
  return n;
}
#endif

// Calls kill() on a helper thread so that a kill that never returns fails the
// test instead of hanging it.
bool killReturns(VirtualScheduler& clock, std::unique_ptr<Worker> worker) {
  struct Shared {
    std::mutex mutex;
    bool done = false;
    bool abandoned = false;  // the test has moved on; the clock may be gone
  };
  auto shared = std::make_shared<Shared>();
  std::thread killer([shared, w = std::shared_ptr<Worker>(std::move(worker)), &clock] {
    w->kill();
    std::lock_guard lock(shared->mutex);
    shared->done = true;
    if (!shared->abandoned) clock.post([] {});  // wakes pumpUntil
  });
  const bool returned = clock.pumpUntil([&] {
    std::lock_guard lock(shared->mutex);
    return shared->done;
  });
  if (returned) {
    killer.join();
  } else {
    std::lock_guard lock(shared->mutex);
    shared->abandoned = true;
    killer.detach();  // leaks the stuck worker rather than hang the run
  }
  return returned;
}

// A main-thread port that collects what workers send, and its inbox.
class Workers : public VirtualTimeTest {
 protected:
  void SetUp() override { port.listen(inbox.handler()); }

  // A worker whose start message is the port, which also gets its exit notice.
  std::unique_ptr<Worker> spawnReplying(std::function<void(const SendPort&)> body, std::string name) {
    return Worker::spawn([body = std::move(body)](const Message& m) { body(std::any_cast<const SendPort&>(m)); },
                         port.sendPort(), std::move(name), port.sendPort());
  }

  ReceivePort port;
  Inbox inbox;
};

TEST_F(Workers, MessagesArriveInOrderAsCopiesAndTheExitNoticeComesLast) {
  auto worker = Worker::spawn(
      [](const Message& m) {
        const auto& start = std::any_cast<const Start&>(m);
        for (int i = 0; i < start.count; ++i) start.reply.send(start.greeting + std::to_string(i));
        std::vector<int> list{1};
        start.reply.send(list);
        list.push_back(2);  // after sending: the receiver must not see this
        start.reply.send(list);
      },
      Start{port.sendPort(), "hello ", 3}, "greeter", port.sendPort());

  ASSERT_TRUE(clock.pumpUntil([&] { return inbox.exited; }));
  EXPECT_EQ(inbox.log, (std::vector<std::string>{"hello 0", "hello 1", "hello 2", "<list>", "<list>", "<exit>"}));
  EXPECT_EQ(inbox.lists, (std::vector<std::vector<int>>{{1}, {1, 2}}));
  EXPECT_TRUE(worker->hasEnded());
}

TEST_F(Workers, AWorkerThatThrowsStillSendsItsExitNoticeAfterItsMessages) {
  auto worker = spawnReplying(
      [](const SendPort& reply) {
        reply.send(std::string("last words"));
        throw std::runtime_error("boom");
      },
      "thrower");
  ASSERT_TRUE(clock.pumpUntil([&] { return inbox.exited; }));
  EXPECT_EQ(inbox.log, (std::vector<std::string>{"last words", "<exit>"}));
}

TEST_F(Workers, MessagesThatArriveBeforeTheListenerAreKeptInOrder) {
  ReceivePort unheard;
  auto worker = Worker::spawn(
      [](const Message& m) {
        const auto& reply = std::any_cast<const SendPort&>(m);
        reply.send(std::string("a"));
        reply.send(std::string("b"));
      },
      unheard.sendPort(), "early", unheard.sendPort());
  worker->kill();  // the worker has nothing to interrupt: this only joins
  clock.flush();   // delivered with no listener yet

  Inbox late;
  unheard.listen(late.handler());
  EXPECT_EQ(late.log, (std::vector<std::string>{"a", "b", "<exit>"}));
}

TEST_F(Workers, KillReleasesAWorkerBlockedInAWaitAndLeavesNoThread) {
#if defined(__linux__)
  const std::size_t threadsBefore = threadCount();
#endif
  auto gate = std::make_shared<Gate>();
  auto worker = spawnReplying(
      [gate](const SendPort& reply) {
        Worker::setInterrupt([gate] { gate->release(); });
        reply.send(std::string("blocking"));
        gate->wait();
        reply.send(std::string(Worker::stopRequested() ? "stopped" : "?"));
      },
      "blocked");

  ASSERT_TRUE(clock.pumpUntil([&] { return !inbox.log.empty(); }));
  ASSERT_TRUE(killReturns(clock, std::move(worker))) << "kill() did not return";
#if defined(__linux__)
  EXPECT_EQ(threadCount(), threadsBefore);
#endif
  ASSERT_TRUE(clock.pumpUntil([&] { return inbox.exited; }));
  EXPECT_EQ(inbox.log, (std::vector<std::string>{"blocking", "stopped", "<exit>"}));
}

TEST_F(Workers, KillBeforeTheWorkerInstallsItsHookStillReleasesIt) {
  // The worker learns of the kill only after kill() has run; the hook it
  // installs then must be run at once, or kill() would wait forever.
  auto gate = std::make_shared<Gate>();
  auto worker = Worker::spawn(
      [gate](const Message&) {
        while (!Worker::stopRequested()) std::this_thread::yield();
        Worker::setInterrupt([gate] { gate->release(); });
        gate->wait();
      },
      Message{}, "late hook");
  EXPECT_TRUE(killReturns(clock, std::move(worker))) << "kill() did not return";
}

TEST_F(Workers, KillOfAWorkerStuckPastItsInterruptReturnsAndTheThreadIsJoinedWhenItEnds) {
#if defined(__linux__)
  const std::size_t threadsBefore = threadCount();
#endif
  // A driver call that ignores the interrupt: only the test releases it.
  auto stuck = std::make_shared<Gate>();
  auto worker = spawnReplying(
      [stuck](const SendPort& reply) {
        Worker::setInterrupt([] {});
        reply.send(std::string("blocking"));
        stuck->wait();
        reply.send(std::string("released"));
      },
      "stuck");
  ASSERT_TRUE(clock.pumpUntil([&] { return !inbox.log.empty(); }));

  const bool returned = killReturns(clock, std::move(worker));
  stuck->release();
  ASSERT_TRUE(returned) << "kill() waited for a worker stuck in a driver call";

  // The worker goes on to its end by itself, and nothing of it stays.
  ASSERT_TRUE(clock.pumpUntil([&] { return inbox.exited; }));
  EXPECT_EQ(inbox.log, (std::vector<std::string>{"blocking", "released", "<exit>"}));
#if defined(__linux__)
  EXPECT_TRUE(zentik::testing::pumpUntilObserved(clock, [&] { return threadCount() == threadsBefore; }));
#endif
}

// A worker that sleeps with no time limit (a read of a silent line) must
// still handle its messages: each one runs the wake hook on the sender's
// thread, and one that came before the hook was installed runs it at once.
TEST_F(Workers, AMessageToAWorkerRunsItsWakeHookAlsoOneThatCameBeforeIt) {
  struct Wakes {
    std::mutex mutex;
    std::condition_variable cv;
    int count = 0;
    void add() {
      {
        std::lock_guard lock(mutex);
        ++count;
      }
      cv.notify_all();
    }
    void waitFor(int n) {  // no time limit: only a wake ends it
      std::unique_lock lock(mutex);
      cv.wait(lock, [&] { return count >= n; });
    }
  };
  auto wakes = std::make_shared<Wakes>();
  auto earlySent = std::make_shared<Gate>();
  ReceivePort commandsOut;
  std::optional<SendPort> commands;
  commandsOut.listen([&](const Message& m) { commands = std::any_cast<SendPort>(m); });
  auto worker = Worker::spawn(
      [wakes, earlySent, out = commandsOut.sendPort()](const Message& m) {
        const auto& reply = std::any_cast<const SendPort&>(m);
        ReceivePort in;
        in.listen([&](const Message& c) { reply.send("got " + std::any_cast<std::string>(c)); });
        out.send(in.sendPort());
        earlySent->wait();
        Worker::setWake([wakes] { wakes->add(); });
        for (int n = 1; n <= 2; ++n) {
          wakes->waitFor(n);
          Worker::runPending();
        }
        Worker::setWake({});
      },
      port.sendPort(), "sleeper", port.sendPort());

  ASSERT_TRUE(clock.pumpUntil([&] { return commands.has_value(); }));
  commands->send(std::string("early"));
  earlySent->release();
  ASSERT_TRUE(clock.pumpUntil([&] { return !inbox.log.empty(); }));
  commands->send(std::string("later"));
  ASSERT_TRUE(clock.pumpUntil([&] { return inbox.exited; }));
  EXPECT_EQ(inbox.log, (std::vector<std::string>{"got early", "got later", "<exit>"}));
}

TEST_F(Workers, AClosedPortDropsMessagesOnTheirWayAndLaterOnes) {
  auto worker = spawnReplying(
      [](const SendPort& reply) {
        reply.send(std::string("in flight 1"));
        reply.send(std::string("in flight 2"));
      },
      "sender");
  worker->kill();  // joins: both messages and the exit notice are queued, undelivered

  port.close();
  EXPECT_TRUE(port.isClosed());
  port.sendPort().send(std::string("later"));
  clock.flush();
  EXPECT_TRUE(inbox.log.empty());
}

// A listener may hold its port's owner (a run that keeps itself alive until
// its worker's answer). With the scheduler gone no answer can arrive, so the
// port closes and lets go of it, and a later listener is not kept either.
TEST(WorkerTeardown, APortOnTheMainThreadLetsGoOfItsListenerWhenTheSchedulerGoes) {
  auto owner = std::make_shared<int>(0);
  const std::weak_ptr<int> watched = owner;
  std::unique_ptr<ReceivePort> port;
  {
    VirtualScheduler scheduler;
    Scheduler::Scope scope(scheduler);
    port = std::make_unique<ReceivePort>();
    port->sendPort().send(std::string("early"));  // queued and never delivered
    port->listen([owner = std::move(owner)](const Message&) {});
  }
  EXPECT_TRUE(watched.expired());
  EXPECT_TRUE(port->isClosed());

  auto late = std::make_shared<int>(0);
  port->listen([late](const Message&) {});
  EXPECT_EQ(late.use_count(), 1);
}

// A worker that answers after the main thread's scheduler has gone (the
// program's scope ended while an enumeration was still running) must find
// the answer dropped, not post into freed memory. The sanitizer build fails
// this test on such an access.
TEST(WorkerTeardown, AnAnswerAfterTheMainSchedulerHasGoneIsDropped) {
  std::unique_ptr<ReceivePort> port;
  std::shared_ptr<Scheduler::Mailbox> mailbox;
  {
    VirtualScheduler scheduler;
    Scheduler::Scope scope(scheduler);
    port = std::make_unique<ReceivePort>();
    port->listen([](const Message&) { ADD_FAILURE() << "delivered without a scheduler"; });
    mailbox = scheduler.mailbox();
    EXPECT_TRUE(mailbox->post([] {}));
  }
  const SendPort reply = port->sendPort();
  std::thread([reply] { reply.send(std::string("late")); }).join();
  EXPECT_FALSE(mailbox->post([] {}));
}

}  // namespace
}  // namespace zentik
