#include "platform/runtime/worker.h"

#include <condition_variable>
#include <deque>
#include <vector>

#include "platform/runtime/scheduler.h"

#if defined(__linux__)
#include <pthread.h>
#endif

namespace zentik {

namespace {

// The queue of a worker thread; the main thread uses the scheduler instead.
struct WorkerLoop {
  std::mutex mutex;
  std::deque<std::function<void()>> tasks;
  // Run under the mutex, so that once it is removed no sender still runs it.
  std::function<void()> wake;
  bool ended = false;
  void post(std::function<void()> fn) {
    std::lock_guard lock(mutex);
    if (ended) return;
    tasks.push_back(std::move(fn));
    if (wake) wake();
  }
  void setWake(std::function<void()> hook) {
    std::lock_guard lock(mutex);
    wake = std::move(hook);
    if (wake && !tasks.empty()) wake();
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
      wake = nullptr;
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

}  // namespace

struct Worker::Control {
  std::mutex mutex;
  std::atomic<bool> stop{false};
  std::function<void()> interrupt;
  // Set under the mutex as the thread's very last step, so that a join after
  // it returns at once.
  bool finished = false;
  std::condition_variable finishedChanged;
};

namespace {

// What a worker's own code finds of its thread: its loop and its control,
// owned by the thread's function for as long as the entry runs.
struct WorkerThread {
  std::shared_ptr<WorkerLoop> loop;
  std::shared_ptr<Worker::Control> control;
};

// A plain pointer, set and cleared by the thread's function: no thread-local
// here has a destructor, because MinGW-w64's emulated thread-locals free a
// thread's storage before such destructors run (and they then crash).
thread_local WorkerThread* t_worker = nullptr;

// Joins a killed worker's thread off the caller's thread, whenever that
// thread ends. The joiner outlives the worker and ends right after it.
void reap(std::thread thread) {
  std::thread([thread = std::move(thread)]() mutable { thread.join(); }).detach();
}

}  // namespace

namespace detail {

struct PortState : Scheduler::Resident {
  std::mutex mutex;
  std::atomic<bool> closed{false};
  // Exactly one of these is the port's home: a worker's loop, or the main
  // thread's scheduler.
  std::shared_ptr<WorkerLoop> loop;
  std::shared_ptr<Scheduler::Mailbox> mailbox;
  std::function<void(const Message&)> handler;  // touched on the home thread only
  std::vector<Message> early;                   // arrived before listen()

  // A port on the main thread whose scheduler has gone can never deliver
  // again: it closes and lets go of its listener, which may be what keeps
  // the port's own owner alive.
  void schedulerGone() override {
    std::function<void(const Message&)> released;
    std::vector<Message> dropped;
    {
      std::lock_guard lock(mutex);
      closed = true;
      released.swap(handler);
      dropped.swap(early);
    }
  }
};

}  // namespace detail

void SendPort::send(Message message) const {
  if (!_state) return;
  auto st = _state;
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
  } else if (st->mailbox) {
    st->mailbox->post(std::move(deliver));
  }
}

ReceivePort::ReceivePort() : _state(std::make_shared<detail::PortState>()) {
  if (t_worker) {
    _state->loop = t_worker->loop;
  } else {
    _state->mailbox = Scheduler::current().mailbox();
    _state->mailbox->add(_state);
  }
}

ReceivePort::~ReceivePort() { close(); }

void ReceivePort::listen(std::function<void(const Message&)> handler) {
  if (_state->closed) return;  // nothing will come; holding the listener could only leak it
  _state->handler = std::move(handler);
  auto early = std::move(_state->early);
  _state->early.clear();
  for (const auto& m : early) {
    if (_state->closed) break;
    _state->handler(m);
  }
}

void ReceivePort::close() {
  std::lock_guard lock(_state->mutex);
  _state->closed = true;
}

bool ReceivePort::isClosed() const { return _state->closed; }

std::unique_ptr<Worker> Worker::spawn(Entry entry, Message start, std::string debugName,
                                      std::optional<SendPort> onExit) {
  std::unique_ptr<Worker> w(new Worker());
  w->_name = debugName;
  w->_control = std::make_shared<Control>();
  w->_ended = std::make_shared<std::atomic<bool>>(false);
  w->_thread = std::thread([entry = std::move(entry), start = std::move(start), control = w->_control,
                            ended = w->_ended, onExit = std::move(onExit), debugName]() {
#if defined(__linux__)
    pthread_setname_np(pthread_self(), debugName.substr(0, 15).c_str());
#endif
    WorkerThread self{std::make_shared<WorkerLoop>(), control};
    t_worker = &self;
    try {
      entry(start);
    } catch (...) {
      // A worker that throws simply ends; its owner learns it from the exit notice.
    }
    {
      std::lock_guard lock(control->mutex);
      control->interrupt = nullptr;
    }
    t_worker = nullptr;
    self.loop->end();
    self.loop.reset();
    ended->store(true);
    if (onExit) onExit->send(Message{});
    {
      std::lock_guard lock(control->mutex);
      control->finished = true;
    }
    control->finishedChanged.notify_all();
  });
  return w;
}

Worker::~Worker() { kill(); }

void Worker::kill() {
  if (!_thread.joinable()) return;
  std::unique_lock lock(_control->mutex);
  _control->stop = true;
  if (_control->interrupt) _control->interrupt();
  if (_thread.get_id() == std::this_thread::get_id()) {
    lock.unlock();
    _thread.detach();
    return;
  }
  const bool finished = _control->finishedChanged.wait_for(lock, killWait, [this] { return _control->finished; });
  lock.unlock();
  if (finished) {
    _thread.join();
  } else {
    reap(std::move(_thread));
  }
}

void Worker::runPending() {
  if (t_worker) t_worker->loop->runPending();
}

void Worker::setWake(std::function<void()> hook) {
  if (t_worker) t_worker->loop->setWake(std::move(hook));
}

bool Worker::stopRequested() { return t_worker && t_worker->control->stop.load(); }

void Worker::setInterrupt(std::function<void()> hook) {
  if (!t_worker) return;
  Control& control = *t_worker->control;
  std::lock_guard lock(control.mutex);
  control.interrupt = std::move(hook);
  // kill() may already have run and found no hook to call; run this one now,
  // or a worker that blocks right after installing it would never wake.
  if (control.stop && control.interrupt) control.interrupt();
}

}  // namespace zentik
