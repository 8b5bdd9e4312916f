#pragma once
// A serial port as the port worker sees it: open exclusively, set the line
// up, read (with a bounded wait, or none), ask whether the port still
// answers, close.
//
// One object is used by one thread (the worker that made it), except for
// interrupt() and wake(), which another thread calls to end a read in
// progress.
// The object must be made on the thread that will use it.

#include <cstddef>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include "core/transport/link_transport.h"
#include "platform/runtime/scheduler.h"

namespace zentik {

// A failure of the port or its driver. what() is the cause in words, with
// the system's error code where there is one.
class SerialError : public std::runtime_error {
 public:
  enum class Cause {
    missing,  // no such port
    busy,     // held by another program
    other,
  };
  explicit SerialError(const std::string& what, Cause cause = Cause::other)
      : std::runtime_error(what), _cause(cause) {}
  Cause cause() const { return _cause; }

 private:
  Cause _cause;
};

enum class SerialParity { none, odd, even };
enum class SerialStopBits { one, two };

class SerialPort {
 public:
  virtual ~SerialPort() = default;

  virtual const std::string& path() const = 0;

  // Opens the port for exclusive reading and writing. Throws SerialError
  // (cause `missing` for a port that is not there, `busy` for one that
  // another program holds).
  virtual void open() = 0;

  // Each reads the line state, changes one setting, writes it back and then
  // discards whatever is waiting in both directions. Throw on failure.
  virtual void setBaudRate(int baud) = 0;
  virtual void setDataBits(int bits) = 0;
  virtual void setParity(SerialParity parity) = 0;
  virtual void setStopBits(SerialStopBits stopBits) = 0;

  // Raise or drop a control line. Lines a device does not have are ignored.
  virtual void setDtr(bool on) = 0;
  virtual void setRts(bool on) = 0;

  // A read's wait that only bytes, a loss, wake() or interrupt() end: a
  // silent line then costs no wake-up at all.
  static constexpr Duration noTimeLimit = Duration::max();

  // Returns up to `maxBytes` as soon as any are waiting, or nothing once
  // `wait` has passed (or at once after wake() or interrupt()). Throws
  // SerialError when the port fails or the device has gone.
  virtual Bytes read(std::size_t maxBytes, Duration wait) = 0;

  // False when the port is closed; true when it answers a status query. When
  // the query fails the port is closed and a SerialError naming the port and
  // the error code is thrown.
  virtual bool isOpen() = 0;

  // Closes the port; does nothing when it is closed. Never throws.
  virtual void close() noexcept = 0;

  // From any thread: makes a read in progress, and every later read, return
  // at once. The port stays open.
  virtual void interrupt() noexcept = 0;

  // From any thread: makes the read in progress, or the next one when none
  // is, return at once (with nothing, or what it already holds), so that its
  // thread can handle a message; the reads after it wait as usual.
  virtual void wake() noexcept = 0;
};

using SerialPortFactory = std::function<std::unique_ptr<SerialPort>(const std::string& path)>;

// The platform's port for `path` (a device path such as /dev/ttyACM0, or a
// Windows port name such as COM5). Does not touch the port.
std::unique_ptr<SerialPort> makeSerialPort(const std::string& path);

}  // namespace zentik
