// COM ports on Windows: an exclusive overlapped handle, the line set through
// the device control block, and reads that wait on the driver (its timeouts
// end a quiet read within a window; with no time limit the wait is INFINITE
// and only a byte, a failure or an event ends it) and on events that another
// thread sets to end a read at once: one for interrupt(), one for wake().
//
// interrupt() must free the worker from any driver call, not only from the
// read's wait: it cancels every I/O in progress on the handle, from any
// thread (CancelIoEx with no OVERLAPPED: the read, and the requests behind
// GetCommState, SetCommState and ClearCommError), and a synchronous open
// (CancelSynchronousIo). A cancelled read is waited for only so long: a
// driver that never ends it leaves the read's memory to the driver and the
// port to the worker's teardown, rather than holding the worker for good.

#ifndef _WIN32_WINNT
#define _WIN32_WINNT 0x0601
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "core/transport/serial_port.h"

namespace zentik {

namespace {

std::string windowsText(DWORD err) {
  char* buffer = nullptr;
  const DWORD n = ::FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, err,
      MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<char*>(&buffer), 0, nullptr);
  std::string text = n && buffer ? std::string(buffer, n) : std::string();
  if (buffer) ::LocalFree(buffer);
  while (!text.empty() && (text.back() == '\r' || text.back() == '\n' || text.back() == ' ' || text.back() == '.')) {
    text.pop_back();
  }
  if (text.empty()) text = "system error";
  return text + " (Windows error " + std::to_string(err) + ")";
}

std::wstring widen(const std::string& s) {
  if (s.empty()) return {};
  const int n = ::MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  std::wstring w(static_cast<std::size_t>(n), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
  return w;
}

// "COM5" becomes \\.\COM5, which also reaches ports numbered above 9.
std::wstring devicePath(const std::string& name) {
  const std::wstring wide = widen(name);
  if (wide.rfind(L"\\\\.\\", 0) == 0) return wide;
  return L"\\\\.\\" + wide;
}

class WinSerialPort final : public SerialPort {
 public:
  explicit WinSerialPort(std::string path) : _path(std::move(path)) {
    // Made now, on the thread that will read, so that interrupt() from
    // another thread never races with their creation.
    _interruptEvent = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    // Auto-reset: the read that it ends takes it.
    _wakeEvent = ::CreateEventW(nullptr, FALSE, FALSE, nullptr);
    _readEvent = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!::DuplicateHandle(::GetCurrentProcess(), ::GetCurrentThread(), ::GetCurrentProcess(), &_thread, 0, FALSE,
                           DUPLICATE_SAME_ACCESS)) {
      _thread = nullptr;
    }
    if (!_interruptEvent || !_wakeEvent || !_readEvent) {
      const DWORD err = ::GetLastError();
      release();
      throw SerialError(windowsText(err));
    }
  }

  ~WinSerialPort() override {
    close();
    release();
  }

  const std::string& path() const override { return _path; }

  void open() override {
    if (_handle != INVALID_HANDLE_VALUE) return;
    HANDLE h = ::CreateFileW(devicePath(_path).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                             FILE_FLAG_OVERLAPPED, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
      const DWORD err = ::GetLastError();
      if (err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND) {
        throw SerialError("no such port (" + windowsText(err) + ")", SerialError::Cause::missing);
      }
      if (err == ERROR_ACCESS_DENIED || err == ERROR_SHARING_VIOLATION) {
        throw SerialError("the port is in use by another program", SerialError::Cause::busy);
      }
      throw SerialError(windowsText(err));
    }
    // Known from here on, so that interrupt() can cancel the set-up below.
    setHandle(h);
    auto fail = [this](const std::string& why) {
      close();
      throw SerialError(why);
    };
    if (_interrupted.load()) fail("interrupted while opening");
    // A plain binary line with no handshaking and no abort on line errors,
    // whatever the program before us left in the driver.
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    if (!::GetCommState(h, &dcb)) fail("not a serial port (" + windowsText(::GetLastError()) + ")");
    dcb.fBinary = TRUE;
    dcb.fOutxCtsFlow = FALSE;
    dcb.fOutxDsrFlow = FALSE;
    dcb.fDtrControl = DTR_CONTROL_ENABLE;
    dcb.fDsrSensitivity = FALSE;
    dcb.fOutX = FALSE;
    dcb.fInX = FALSE;
    dcb.fErrorChar = FALSE;
    dcb.fNull = FALSE;
    dcb.fRtsControl = RTS_CONTROL_ENABLE;
    dcb.fAbortOnError = FALSE;
    if (!::SetCommState(h, &dcb)) fail(windowsText(::GetLastError()));
    _timeoutMs = 0;  // set by the first read
  }

  void setBaudRate(int baud) override {
    change([baud](DCB& d) { d.BaudRate = static_cast<DWORD>(baud); });
  }

  void setDataBits(int bits) override {
    if (bits < 5 || bits > 8) throw SerialError("unsupported data bits " + std::to_string(bits));
    change([bits](DCB& d) { d.ByteSize = static_cast<BYTE>(bits); });
  }

  void setParity(SerialParity parity) override {
    change([parity](DCB& d) {
      d.Parity = parity == SerialParity::odd ? ODDPARITY : parity == SerialParity::even ? EVENPARITY : NOPARITY;
      d.fParity = parity != SerialParity::none;
    });
  }

  void setStopBits(SerialStopBits stopBits) override {
    change([stopBits](DCB& d) { d.StopBits = stopBits == SerialStopBits::two ? TWOSTOPBITS : ONESTOPBIT; });
  }

  // The result is not looked at: a line the device lacks is no failure.
  void setDtr(bool on) override {
    if (_handle != INVALID_HANDLE_VALUE) ::EscapeCommFunction(_handle, on ? SETDTR : CLRDTR);
  }
  void setRts(bool on) override {
    if (_handle != INVALID_HANDLE_VALUE) ::EscapeCommFunction(_handle, on ? SETRTS : CLRRTS);
  }

  Bytes read(std::size_t maxBytes, Duration wait) override {
    if (_handle == INVALID_HANDLE_VALUE) throw SerialError("the port is not open");
    if (_interrupted.load()) return {};
    const bool bounded = wait != noTimeLimit;
    const DWORD waitMs = bounded ? windowMs(wait) : INFINITE;
    if (waitMs != _timeoutMs) {
      COMMTIMEOUTS t{};
      if (bounded) {
        // Return at once with whatever is waiting; when nothing is, with the
        // first bytes to come, or with none once the window has passed.
        t.ReadIntervalTimeout = MAXDWORD;
        t.ReadTotalTimeoutMultiplier = MAXDWORD;
        t.ReadTotalTimeoutConstant = waitMs;
      }
      // Otherwise no timeouts at all: a read ends when it has its count, and
      // the reads below ask for one byte, then only for what is queued.
      if (!::SetCommTimeouts(_handle, &t)) throw SerialError(windowsText(::GetLastError()));
      _timeoutMs = waitMs;
    }

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(bounded ? waitMs : 0);
    // On the heap: a read that the driver never ends keeps it.
    auto live = std::make_unique<LiveRead>(maxBytes);
    // The first byte on its own: a read of one byte ends as soon as it comes
    // on every driver, where Wine keeps a larger one waiting until the window
    // ends even though bytes came. Then whatever came with it or behind it,
    // which the driver hands over at once, within what is left of the window.
    std::size_t got = readInto(live, 0, std::min<std::size_t>(maxBytes, 1), waitMs);
    if (got == 1 && maxBytes > 1 && !_interrupted.load()) {
      DWORD errors = 0;
      COMSTAT status{};
      // A port that fails here fails the next read or isOpen(); this byte is kept.
      if (::ClearCommError(_handle, &errors, &status) && status.cbInQue > 0) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        got += readInto(live, 1, std::min<std::size_t>(maxBytes - 1, status.cbInQue),
                        bounded ? static_cast<DWORD>(std::max<std::chrono::milliseconds::rep>(left.count(), 0))
                                : INFINITE);
      }
    }
    live->buffer.resize(got);
    return std::move(live->buffer);
  }

  bool isOpen() override {
    if (_handle == INVALID_HANDLE_VALUE) return false;
    DWORD errors = 0;
    COMSTAT status{};
    if (::ClearCommError(_handle, &errors, &status)) return true;
    const DWORD err = ::GetLastError();
    close();
    throw SerialError(_path + " does not answer: " + windowsText(err));
  }

  void close() noexcept override {
    HANDLE h = INVALID_HANDLE_VALUE;
    {
      std::lock_guard lock(_handleMutex);
      h = std::exchange(_handle, INVALID_HANDLE_VALUE);
    }
    if (h != INVALID_HANDLE_VALUE) ::CloseHandle(h);
  }

  void wake() noexcept override {
    if (_wakeEvent) ::SetEvent(_wakeEvent);
  }

  void interrupt() noexcept override {
    _interrupted.store(true);
    if (_interruptEvent) ::SetEvent(_interruptEvent);
    {
      // Under the lock, so that the handle cannot be closed (and its value
      // reused) meanwhile.
      std::lock_guard lock(_handleMutex);
      if (_handle != INVALID_HANDLE_VALUE) ::CancelIoEx(_handle, nullptr);
    }
    // An open that hangs in the driver (some virtual and radio ports do).
    if (_thread) ::CancelSynchronousIo(_thread);
  }

 private:
  // How long a cancelled read may take to end.
  static constexpr DWORD cancelGraceMs = 1000;

  struct LiveRead {
    explicit LiveRead(std::size_t size) : buffer(size) {}
    Bytes buffer;
    OVERLAPPED ov{};
  };

  // Reads up to `count` bytes into the live read's buffer from `offset`:
  // whatever the driver hands over within the window, or until wake() or
  // interrupt().
  std::size_t readInto(std::unique_ptr<LiveRead>& live, std::size_t offset, std::size_t count, DWORD waitMs) {
    live->ov = OVERLAPPED{};
    live->ov.hEvent = _readEvent;
    ::ResetEvent(_readEvent);
    bool cancelled = false;
    if (!::ReadFile(_handle, live->buffer.data() + offset, static_cast<DWORD>(count), nullptr, &live->ov)) {
      const DWORD err = ::GetLastError();
      if (err != ERROR_IO_PENDING) throw SerialError(windowsText(err));
      HANDLE events[3] = {_readEvent, _interruptEvent, _wakeEvent};
      // Drivers that honour the timeouts end the read themselves; for those
      // that wait for the first byte regardless (Wine's among them) the
      // window is kept here.
      const DWORD woke = ::WaitForMultipleObjects(3, events, FALSE, waitMs);
      if (woke != WAIT_OBJECT_0) {
        ::CancelIoEx(_handle, &live->ov);
        cancelled = true;
      }
    }
    if (cancelled && ::WaitForSingleObject(_readEvent, cancelGraceMs) != WAIT_OBJECT_0) {
      // The driver still owns the read: its OVERLAPPED, buffer and event
      // must outlive this object. They are given up, and the port with them.
      live.release();
      _readEvent = nullptr;
      close();
      throw SerialError("the driver did not end a cancelled read");
    }
    DWORD got = 0;
    // Complete by now (or ending at once): the OVERLAPPED must not go while
    // the read is live.
    if (!::GetOverlappedResult(_handle, &live->ov, &got, TRUE)) {
      const DWORD err = ::GetLastError();
      if (!(cancelled && err == ERROR_OPERATION_ABORTED)) throw SerialError(windowsText(err));
      // A cancelled read still hands over the bytes it had taken.
    }
    return got;
  }

  // Written on the worker's thread only, read by interrupt() from others.
  void setHandle(HANDLE h) {
    std::lock_guard lock(_handleMutex);
    _handle = h;
  }

  static DWORD windowMs(Duration wait) {
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(wait).count();
    if (ms < 1) return 1;
    if (ms > 0x7fffffff) return 0x7fffffff;
    return static_cast<DWORD>(ms);
  }

  template <class F>
  void change(F&& fn) {
    if (_handle == INVALID_HANDLE_VALUE) throw SerialError("the port is not open");
    // After interrupt() nothing new is asked of the driver.
    if (_interrupted.load()) throw SerialError("interrupted");
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    if (!::GetCommState(_handle, &dcb)) throw SerialError(windowsText(::GetLastError()));
    fn(dcb);
    if (!::SetCommState(_handle, &dcb)) throw SerialError(windowsText(::GetLastError()));
    ::PurgeComm(_handle, PURGE_RXCLEAR | PURGE_TXCLEAR);
  }

  void release() {
    if (_interruptEvent) ::CloseHandle(_interruptEvent);
    if (_wakeEvent) ::CloseHandle(_wakeEvent);
    if (_readEvent) ::CloseHandle(_readEvent);
    if (_thread) ::CloseHandle(_thread);
    _interruptEvent = _wakeEvent = _readEvent = _thread = nullptr;
  }

  std::string _path;
  HANDLE _handle = INVALID_HANDLE_VALUE;
  HANDLE _interruptEvent = nullptr;
  HANDLE _wakeEvent = nullptr;
  HANDLE _readEvent = nullptr;
  HANDLE _thread = nullptr;
  std::mutex _handleMutex;
  DWORD _timeoutMs = 0;
  std::atomic<bool> _interrupted{false};
};

}  // namespace

std::unique_ptr<SerialPort> makeSerialPort(const std::string& path) {
  return std::make_unique<WinSerialPort>(path);
}

}  // namespace zentik
