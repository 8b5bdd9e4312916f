// COM ports on Windows: an exclusive overlapped handle, the line set through
// the device control block, and reads that wait on the driver (its timeouts
// end a quiet read) and on an event that another thread sets to end a read
// at once.

#ifndef _WIN32_WINNT
#define _WIN32_WINNT 0x0601
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <atomic>
#include <chrono>
#include <string>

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
  explicit WinSerialPort(std::string path) : path_(std::move(path)) {
    // Made now, on the thread that will read, so that interrupt() from
    // another thread never races with their creation.
    interruptEvent_ = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    readEvent_ = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!::DuplicateHandle(::GetCurrentProcess(), ::GetCurrentThread(), ::GetCurrentProcess(), &thread_, 0, FALSE,
                           DUPLICATE_SAME_ACCESS)) {
      thread_ = nullptr;
    }
    if (!interruptEvent_ || !readEvent_) {
      const DWORD err = ::GetLastError();
      release();
      throw SerialError(windowsText(err));
    }
  }

  ~WinSerialPort() override {
    close();
    release();
  }

  const std::string& path() const override { return path_; }

  void open() override {
    if (handle_ != INVALID_HANDLE_VALUE) return;
    HANDLE h = ::CreateFileW(devicePath(path_).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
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
    auto fail = [h](const std::string& why) {
      ::CloseHandle(h);
      throw SerialError(why);
    };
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
    handle_ = h;
    timeoutMs_ = 0;  // set by the first read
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
    if (handle_ != INVALID_HANDLE_VALUE) ::EscapeCommFunction(handle_, on ? SETDTR : CLRDTR);
  }
  void setRts(bool on) override {
    if (handle_ != INVALID_HANDLE_VALUE) ::EscapeCommFunction(handle_, on ? SETRTS : CLRRTS);
  }

  Bytes read(std::size_t maxBytes, Duration wait) override {
    if (handle_ == INVALID_HANDLE_VALUE) throw SerialError("the port is not open");
    if (interrupted_.load()) return {};
    const DWORD waitMs = windowMs(wait);
    if (waitMs != timeoutMs_) {
      // Return at once with whatever is waiting; when nothing is, with the
      // first bytes to come, or with none once the window has passed.
      COMMTIMEOUTS t{};
      t.ReadIntervalTimeout = MAXDWORD;
      t.ReadTotalTimeoutMultiplier = MAXDWORD;
      t.ReadTotalTimeoutConstant = waitMs;
      if (!::SetCommTimeouts(handle_, &t)) throw SerialError(windowsText(::GetLastError()));
      timeoutMs_ = waitMs;
    }

    Bytes buffer(maxBytes);
    OVERLAPPED ov{};
    ov.hEvent = readEvent_;
    ::ResetEvent(readEvent_);
    bool cancelled = false;
    if (!::ReadFile(handle_, buffer.data(), static_cast<DWORD>(buffer.size()), nullptr, &ov)) {
      const DWORD err = ::GetLastError();
      if (err != ERROR_IO_PENDING) throw SerialError(windowsText(err));
      HANDLE events[2] = {readEvent_, interruptEvent_};
      // Drivers that honour the timeouts end the read themselves; for those
      // that wait for the first byte regardless (Wine's among them) the
      // window is kept here.
      const DWORD woke = ::WaitForMultipleObjects(2, events, FALSE, waitMs);
      if (woke != WAIT_OBJECT_0) {
        ::CancelIoEx(handle_, &ov);
        cancelled = true;
      }
    }
    DWORD got = 0;
    // Always waited for: the OVERLAPPED must not go while the read is live.
    if (!::GetOverlappedResult(handle_, &ov, &got, TRUE)) {
      const DWORD err = ::GetLastError();
      if (!(cancelled && err == ERROR_OPERATION_ABORTED)) throw SerialError(windowsText(err));
      // A cancelled read still hands over the bytes it had taken.
    }
    buffer.resize(got);
    return buffer;
  }

  bool isOpen() override {
    if (handle_ == INVALID_HANDLE_VALUE) return false;
    DWORD errors = 0;
    COMSTAT status{};
    if (::ClearCommError(handle_, &errors, &status)) return true;
    const DWORD err = ::GetLastError();
    close();
    throw SerialError(path_ + " does not answer: " + windowsText(err));
  }

  void close() noexcept override {
    if (handle_ == INVALID_HANDLE_VALUE) return;
    ::CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
  }

  void interrupt() noexcept override {
    interrupted_.store(true);
    ::SetEvent(interruptEvent_);
    // An open that hangs in the driver (some virtual and radio ports do).
    if (thread_) ::CancelSynchronousIo(thread_);
  }

 private:
  static DWORD windowMs(Duration wait) {
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(wait).count();
    if (ms < 1) return 1;
    if (ms > 0x7fffffff) return 0x7fffffff;
    return static_cast<DWORD>(ms);
  }

  template <class F>
  void change(F&& fn) {
    if (handle_ == INVALID_HANDLE_VALUE) throw SerialError("the port is not open");
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    if (!::GetCommState(handle_, &dcb)) throw SerialError(windowsText(::GetLastError()));
    fn(dcb);
    if (!::SetCommState(handle_, &dcb)) throw SerialError(windowsText(::GetLastError()));
    ::PurgeComm(handle_, PURGE_RXCLEAR | PURGE_TXCLEAR);
  }

  void release() {
    if (interruptEvent_) ::CloseHandle(interruptEvent_);
    if (readEvent_) ::CloseHandle(readEvent_);
    if (thread_) ::CloseHandle(thread_);
    interruptEvent_ = readEvent_ = thread_ = nullptr;
  }

  std::string path_;
  HANDLE handle_ = INVALID_HANDLE_VALUE;
  HANDLE interruptEvent_ = nullptr;
  HANDLE readEvent_ = nullptr;
  HANDLE thread_ = nullptr;
  DWORD timeoutMs_ = 0;
  std::atomic<bool> interrupted_{false};
};

}  // namespace

std::unique_ptr<SerialPort> makeSerialPort(const std::string& path) {
  return std::make_unique<WinSerialPort>(path);
}

}  // namespace zentik
