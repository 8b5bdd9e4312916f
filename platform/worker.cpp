#include "platform/worker.h"

#include <deque>
#include <vector>

#include "platform/scheduler.h"

#if defined(__linux__)
#include <pthread.h>
#endif

namespace zentik {

namespace {

// The queue of a worker thread; the main thread uses the scheduler instead.
struct WorkerLoop {
  std::mutex mutex;
  std::deque<std::function<void()>> tasks;
  bool ended = false;
  void post(std::function<void()> fn) {
    std::lock_guard lock(mutex);
    if (ended) return;
    tasks.push_back(std::move(fn));
  }
  // When the worker has ended: drops what is still queued, and whatever comes
  // later. A queued delivery holds its port, and the port holds this loop, so
  // keeping them would leak both.
  void end() {
    std::deque<std::function<void()>> dropped;
    {
      std::lock_guard lock(mutex);
      ended = true;
      dropped.swap(tasks);
    }
  }
  void runPending() {
    for (;;) {
      std::function<void()> fn;
      {
        std::lock_guard lock(mutex);
        if (tasks.empty()) return;
        fn = std::move(tasks.front());
        tasks.pop_front();
      }
      fn();
    }
  }
};

thread_local std::shared_ptr<WorkerLoop> t_loop;
thread_local std::shared_ptr<Worker::Control> t_control;

}  // namespace

struct Worker::Control {
  std::mutex mutex;
  std::atomic<bool> stop{false};
  std::function<void()> interrupt;
};

namespace detail {

struct PortState {
  std::mutex mutex;
  std::atomic<bool> closed{false};
  // Exactly one of these is the port's home: a worker's loop, or the main
  // thread's scheduler.
  std::shared_ptr<WorkerLoop> loop;
  Scheduler* scheduler = nullptr;
  std::function<void(const Message&)> handler;  // touched on the home thread only
  std::vector<Message> early;                   // arrived before listen()
};

}  // namespace detail

void SendPort::send(Message message) const {
  if (!state_) return;
  auto st = state_;
  std::lock_guard lock(st->mutex);
  if (st->closed) return;
  auto deliver = [st, m = std::move(message)] {
    if (st->closed) return;
    if (st->handler) {
      st->handler(m);
    } else {
      st->early.push_back(m);
    }
  };
  if (st->loop) {
    st->loop->post(std::move(deliver));
  } else if (st->scheduler) {
    st->scheduler->post(std::move(deliver));
  }
}

ReceivePort::ReceivePort() : state_(std::make_shared<detail::PortState>()) {
  if (t_loop) {
    state_->loop = t_loop;
  } else {
    state_->scheduler = &Scheduler::current();
  }
}

ReceivePort::~ReceivePort() { close(); }

void ReceivePort::listen(std::function<void(const Message&)> handler) {
  state_->handler = std::move(handler);
  auto early = std::move(state_->early);
  state_->early.clear();
  for (const auto& m : early) {
    if (state_->closed) break;
    state_->handler(m);
  }
}

void ReceivePort::close() {
  std::lock_guard lock(state_->mutex);
  state_->closed = true;
}

bool ReceivePort::isClosed() const { return state_->closed; }

std::unique_ptr<Worker> Worker::spawn(Entry entry, Message start, std::string debugName,
                                      std::optional<SendPort> onExit) {
  std::unique_ptr<Worker> w(new Worker());
  w->name_ = debugName;
  w->control_ = std::make_shared<Control>();
  w->ended_ = std::make_shared<std::atomic<bool>>(false);
  w->thread_ = std::thread([entry = std::move(entry), start = std::move(start), control = w->control_,
                            ended = w->ended_, onExit = std::move(onExit), debugName]() {
#if defined(__linux__)
    pthread_setname_np(pthread_self(), debugName.substr(0, 15).c_str());
#endif
    t_loop = std::make_shared<WorkerLoop>();
    t_control = control;
    try {
      entry(start);
    } catch (...) {
      // A worker that throws simply ends; its owner learns it from the exit notice.
    }
    {
      std::lock_guard lock(control->mutex);
      control->interrupt = nullptr;
    }
    t_control.reset();
    t_loop->end();
    t_loop.reset();
    ended->store(true);
    if (onExit) onExit->send(Message{});
  });
  return w;
}

Worker::~Worker() { kill(); }

void Worker::kill() {
  if (!thread_.joinable()) return;
  {
    std::lock_guard lock(control_->mutex);
    control_->stop = true;
    if (control_->interrupt) control_->interrupt();
  }
  if (thread_.get_id() == std::this_thread::get_id()) {
    thread_.detach();
  } else {
    thread_.join();
  }
}

void Worker::runPending() {
  if (t_loop) t_loop->runPending();
}

bool Worker::stopRequested() { return t_control && t_control->stop.load(); }

void Worker::setInterrupt(std::function<void()> hook) {
  if (!t_control) return;
  std::lock_guard lock(t_control->mutex);
  t_control->interrupt = std::move(hook);
  // kill() may already have run and found no hook to call; run this one now,
  // or a worker that blocks right after installing it would never wake.
  if (t_control->stop && t_control->interrupt) t_control->interrupt();
}

}  // namespace zentik
