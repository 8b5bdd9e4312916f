// The serial transport's worker protocol with a scripted port, for the paths a
// real device cannot be made to take on demand: a worker that dies, a line
// setting that fails, a driver call that never returns. The worker thread is
// real; the main thread runs on virtual time.

#include <atomic>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>

#include "core/transport/serial_transport.h"
#include "tests/support/serial_helpers.h"
#include "tests/support/virtual_time.h"

namespace zentik {
namespace {

using testing::errorText;

using namespace std::chrono_literals;

// Not a std::exception: stands for a fault inside the worker itself.
struct InternalFault {};

// What the scripted port does, shared between the test and the worker.
struct Line {
  enum class Read { quiet, gated, stuck, internalFault };
  Read read = Read::quiet;
  bool openBlocks = false;
  bool settingFails = false;

  std::mutex mutex;
  std::condition_variable changed;
  bool inOpen = false;
  bool inRead = false;
  bool gateOpen = false;
  bool gateFails = false;  // the gated read fails instead, as on an unplug
  Bytes gatedBytes;
  bool interrupted = false;
  bool woken = false;  // taken by the next quiet read
  bool closed = false;
  bool destroyed = false;
  // The status query after a read: how the port answers it.
  enum class Status { answers, saysClosed, fails };
  Status status = Status::answers;

  // Waits (for real) until the worker is where the test needs it.
  bool waitFor(bool Line::*flag) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, 5s, [&] { return this->*flag; });
  }
  void set(bool Line::*flag) {
    std::lock_guard lock(mutex);
    this->*flag = true;
    changed.notify_all();
  }
};

class ScriptedPort final : public SerialPort {
 public:
  ScriptedPort(std::string path, std::shared_ptr<Line> line) : _path(std::move(path)), _line(std::move(line)) {}
  ~ScriptedPort() override { _line->set(&Line::destroyed); }

  const std::string& path() const override { return _path; }
  void open() override {
    if (!_line->openBlocks) return;
    std::unique_lock lock(_line->mutex);
    _line->inOpen = true;
    _line->changed.notify_all();
    _line->changed.wait(lock, [&] { return _line->interrupted; });
    throw SerialError("interrupted");
  }
  void setBaudRate(int) override {
    if (_line->settingFails) throw SerialError("refused by the driver");
  }
  void setDataBits(int) override {}
  void setParity(SerialParity) override {}
  void setStopBits(SerialStopBits) override {}
  void setDtr(bool) override {}
  void setRts(bool) override {}

  Bytes read(std::size_t, Duration wait) override {
    std::unique_lock lock(_line->mutex);
    _line->inRead = true;
    _line->changed.notify_all();
    switch (_line->read) {
      case Line::Read::quiet:
        if (wait == noTimeLimit) {
          _line->changed.wait(lock, [&] { return _line->interrupted || std::exchange(_line->woken, false); });
        } else {
          _line->changed.wait_for(lock, wait, [&] { return _line->interrupted; });
        }
        return {};
      case Line::Read::gated:
        _line->changed.wait(lock, [&] { return _line->gateOpen || _line->interrupted; });
        if (_line->gateFails && _line->gateOpen) throw SerialError("device removed");
        return std::exchange(_line->gatedBytes, {});
      case Line::Read::stuck:  // a driver that ignores the wait
        _line->changed.wait(lock, [&] { return _line->interrupted; });
        return {};
      case Line::Read::internalFault:
        throw InternalFault{};
    }
    return {};
  }
  bool isOpen() override {
    std::lock_guard lock(_line->mutex);
    if (_line->status == Line::Status::fails) throw SerialError("status query failed");
    return !_line->closed && _line->status == Line::Status::answers;
  }
  void close() noexcept override { _line->set(&Line::closed); }
  void interrupt() noexcept override { _line->set(&Line::interrupted); }
  void wake() noexcept override { _line->set(&Line::woken); }

 private:
  std::string _path;
  std::shared_ptr<Line> _line;
};

class SerialTransportProtocol : public testing::VirtualTimeTest {
 protected:
  std::shared_ptr<SerialTransport> make() {
    return SerialTransport::create("COM7", [line = line](const std::string& path) {
      return std::make_unique<ScriptedPort>(path, line);
    });
  }
  bool await(const Future<void>& f) {
    return clock.pumpUntil([&] { return f.isCompleted(); });
  }
  void openOk(SerialTransport& t) {
    auto f = t.open();
    ASSERT_TRUE(await(f));
    ASSERT_FALSE(f.hasError()) << errorText(f);
  }

  std::shared_ptr<Line> line = std::make_shared<Line>();
};

TEST_F(SerialTransportProtocol, WorkerEndingUnexpectedlyAfterOpeningIsOneLoss) {
  line->read = Line::Read::internalFault;
  auto t = make();
  std::vector<TransportEvent> events;
  auto sub = t->events().listen([&](const TransportEvent& e) { events.push_back(e); });
  openOk(*t);

  // Without a loss the owner would keep a dead port as open forever.
  ASSERT_TRUE(clock.pumpUntil([&] { return !events.empty(); }));
  EXPECT_EQ(events, (std::vector<TransportEvent>{{TransportEventKind::disconnected, "COM7: the serial worker exited"}}));

  // The worker has ended: the close has nothing to wait for.
  auto closed = t->close();
  clock.flush();
  EXPECT_TRUE(closed.isCompleted());
  EXPECT_EQ(events.size(), 1u);
  EXPECT_TRUE(line->destroyed);
}

TEST_F(SerialTransportProtocol, FailingLineSettingFailsTheOpenAndReleasesThePort) {
  line->settingFails = true;
  auto t = make();
  auto opened = t->open();
  ASSERT_TRUE(await(opened));
  EXPECT_EQ(errorText(opened), "COM7: the serial worker exited");
  EXPECT_TRUE(line->closed);
  EXPECT_TRUE(line->destroyed);  // the worker was joined by the teardown
}

TEST_F(SerialTransportProtocol, WorkerThatNeverConfirmsIsStoppedAtTheCloseLimit) {
  line->read = Line::Read::stuck;
  auto t = make();
  openOk(*t);
  ASSERT_TRUE(line->waitFor(&Line::inRead));

  auto closed = t->close();
  clock.advance(SerialTransport::closeLimit - 1ms);
  EXPECT_FALSE(closed.isCompleted());
  EXPECT_FALSE(line->interrupted);

  clock.advance(1ms);
  EXPECT_TRUE(closed.isCompleted());
  EXPECT_FALSE(closed.hasError());
  // Unblocked, then joined: nothing of the worker is left.
  EXPECT_TRUE(line->interrupted);
  EXPECT_TRUE(line->closed);
  EXPECT_TRUE(line->destroyed);
}

TEST_F(SerialTransportProtocol, BytesOfTheReadDuringWhichCloseWasAskedAreDropped) {
  line->read = Line::Read::gated;
  auto t = make();
  std::vector<Bytes> chunks;
  auto sub = t->bytes().listen([&](const Bytes& b) { chunks.push_back(b); });
  openOk(*t);
  ASSERT_TRUE(line->waitFor(&Line::inRead));

  auto closed = t->close();
  {
    std::lock_guard lock(line->mutex);
    line->gatedBytes = {1, 2, 3};
    line->gateOpen = true;
    line->changed.notify_all();
  }
  // Confirmed by the worker: no virtual time passed, so not by the limit.
  ASSERT_TRUE(await(closed));
  EXPECT_TRUE(chunks.empty());
  EXPECT_TRUE(line->destroyed);
}

TEST_F(SerialTransportProtocol, LossDuringARequestedCloseIsNotReported) {
  line->read = Line::Read::gated;
  line->gateFails = true;
  auto t = make();
  std::vector<TransportEvent> events;
  auto sub = t->events().listen([&](const TransportEvent& e) { events.push_back(e); });
  openOk(*t);
  ASSERT_TRUE(line->waitFor(&Line::inRead));

  auto closed = t->close();
  line->set(&Line::gateOpen);  // the device goes while the close is on its way
  ASSERT_TRUE(await(closed));
  clock.flush();
  EXPECT_TRUE(events.empty()) << events.front();
  EXPECT_TRUE(line->destroyed);
}

// A port that stops answering its status query after a read (some drivers
// report an unplug only there): the bytes of that read still arrive, then
// exactly one loss that names the port.
TEST_F(SerialTransportProtocol, APortThatNoLongerAnswersAfterAReadIsOneLossAfterItsBytes) {
  for (auto status : {Line::Status::saysClosed, Line::Status::fails}) {
    line = std::make_shared<Line>();
    line->read = Line::Read::gated;
    auto t = make();
    std::vector<std::string> seen;
    auto bytesSub = t->bytes().listen([&](const Bytes& b) { seen.push_back("bytes " + std::to_string(b.size())); });
    auto eventsSub = t->events().listen([&](const TransportEvent& e) { seen.push_back(e.message); });
    openOk(*t);
    ASSERT_TRUE(line->waitFor(&Line::inRead));
    {
      std::lock_guard lock(line->mutex);
      line->gatedBytes = {1, 2, 3};
      line->status = status;
      line->gateOpen = true;
      line->changed.notify_all();
    }
    ASSERT_TRUE(clock.pumpUntil([&] { return seen.size() >= 2; }));
    EXPECT_EQ(seen, (std::vector<std::string>{"bytes 3", "COM7 is no longer open"}));

    // The worker ended by itself, with the port released.
    ASSERT_TRUE(line->waitFor(&Line::destroyed));
    EXPECT_TRUE(line->closed);
    auto closed = t->close();
    ASSERT_TRUE(await(closed));
    EXPECT_FALSE(closed.hasError());
    EXPECT_EQ(seen.size(), 2u);
  }
}

TEST_F(SerialTransportProtocol, CloseWhileOpeningFailsTheOpenAndStopsTheWorker) {
  line->openBlocks = true;
  auto t = make();
  auto opened = t->open();
  ASSERT_TRUE(line->waitFor(&Line::inOpen));

  auto closed = t->close();
  clock.flush();
  EXPECT_TRUE(closed.isCompleted());
  ASSERT_TRUE(opened.isCompleted());
  EXPECT_EQ(errorText(opened), "COM7 was closed while opening");
  EXPECT_TRUE(line->interrupted);
  EXPECT_TRUE(line->destroyed);
}

// open, close, open back to back, the first open still in flight: the close
// dooms the first, and the second, asked after the close, must bring the port
// up rather than share the first one's failure. Whether the first worker was
// still stuck in the driver's open or had already come up unseen.
TEST_F(SerialTransportProtocol, AnOpenAskedAfterACloseIsNotFailedByTheOpenThatCloseEnded) {
  for (const bool stuckInOpen : {true, false}) {
    SCOPED_TRACE(stuckInOpen ? "first worker stuck in the driver's open" : "first worker up, not yet heard");
    auto first = std::make_shared<Line>();
    first->openBlocks = stuckInOpen;
    auto second = std::make_shared<Line>();
    second->read = Line::Read::gated;
    // Each worker makes its own port: the first on the first line, the next on the second.
    auto made = std::make_shared<std::atomic<int>>(0);
    auto t = SerialTransport::create("COM7", [first, second, made](const std::string& path) {
      return std::make_unique<ScriptedPort>(path, (*made)++ == 0 ? first : second);
    });
    std::vector<Bytes> chunks;
    auto sub = t->bytes().listen([&](const Bytes& b) { chunks.push_back(b); });

    auto doomed = t->open();
    ASSERT_TRUE(first->waitFor(stuckInOpen ? &Line::inOpen : &Line::inRead));
    auto closed = t->close();
    auto reopened = t->open();
    ASSERT_TRUE(await(reopened));
    EXPECT_FALSE(reopened.hasError()) << errorText(reopened);
    ASSERT_TRUE(await(doomed));
    EXPECT_EQ(errorText(doomed), "COM7 was closed while opening");
    EXPECT_TRUE(closed.isCompleted());
    EXPECT_TRUE(first->destroyed) << "the doomed worker is gone";

    // The port that is up is the second one, and its bytes flow.
    ASSERT_TRUE(second->waitFor(&Line::inRead));
    {
      std::lock_guard lock(second->mutex);
      second->gatedBytes = {1, 2, 3};
      second->gateOpen = true;
      second->changed.notify_all();
    }
    ASSERT_TRUE(clock.pumpUntil([&] { return !chunks.empty(); }));
    EXPECT_EQ(chunks, (std::vector<Bytes>{{1, 2, 3}}));
    {
      std::lock_guard lock(second->mutex);
      second->read = Line::Read::quiet;
    }
    ASSERT_TRUE(await(t->close()));
    EXPECT_TRUE(second->destroyed);
  }
}

}  // namespace
}  // namespace zentik
