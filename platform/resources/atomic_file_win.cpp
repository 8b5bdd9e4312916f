/*
 * Writes a file by filling a hidden, uniquely named neighbour, flushing it and moving it over the
 * target with Win32 calls. replaceFileIn() runs the steps in order, and TempFile closes and
 * deletes the neighbour on an early return. Failures are read from GetLastError() by
 * lastWriteFailure(), which has to run before another call replaces the code.
 */
#include "platform/resources/atomic_file.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <system_error>
#include <utility>

namespace zentik {

namespace {

// Closes the handle and removes the file unless told it has its name.
struct TempFile {
  std::filesystem::path path;
  HANDLE handle = INVALID_HANDLE_VALUE;
  bool keep = false;
  ~TempFile() {
    if (handle != INVALID_HANDLE_VALUE) ::CloseHandle(handle);
    if (!keep && !path.empty()) ::DeleteFileW(path.c_str());
  }
};

std::optional<WriteFailure> failed() { return lastWriteFailure(); }

}  // namespace

bool syncFolder(const std::filesystem::path&) { return true; }

WriteFailure lastWriteFailure() {
  const DWORD code = ::GetLastError();
  char* text = nullptr;
  // The system allocates the text, hence the LocalFree() below. Its messages end in a line break,
  // which is trimmed so that the reason fits inside a sentence.
  const DWORD n = ::FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
      reinterpret_cast<char*>(&text), 0, nullptr);
  std::string reason = n && text ? std::string(text, n) : "error " + std::to_string(code);
  if (text) ::LocalFree(text);
  while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' || reason.back() == ' ')) reason.pop_back();
  return {reason, code == ERROR_DISK_FULL || code == ERROR_HANDLE_DISK_FULL};
}

namespace detail {

std::optional<WriteFailure> replaceFileIn(const std::filesystem::path& folder, const std::filesystem::path& file,
                                          std::string_view bytes) {
  static std::atomic<unsigned> sequence{0};
  TempFile temp;
  for (;;) {
    temp.path = folder / (file.filename().wstring() + L"." + std::to_wstring(::GetCurrentProcessId()) + L"-" +
                          std::to_wstring(sequence++) + L".new");
    temp.handle = ::CreateFileW(temp.path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_HIDDEN, nullptr);
    if (temp.handle != INVALID_HANDLE_VALUE) break;
    // A name already taken is tried again with the next sequence number; another error ends the
    // attempt.
    if (::GetLastError() != ERROR_FILE_EXISTS) {
      temp.path.clear();
      return failed();
    }
  }
  for (std::size_t done = 0; done < bytes.size();) {
    // WriteFile() counts in 32 bits, so one call gets at most 1 GiB: 2.5 GiB goes out as 1, 1 and
    // 0.5.
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1u << 30));
    DWORD n = 0;
    if (!::WriteFile(temp.handle, bytes.data() + done, chunk, &n, nullptr)) return failed();
    if (n == 0) return WriteFailure{"the disk took no more bytes", true};
    done += n;
  }
  if (!::FlushFileBuffers(temp.handle)) return failed();
  ::CloseHandle(std::exchange(temp.handle, INVALID_HANDLE_VALUE));
  ::SetFileAttributesW(temp.path.c_str(), FILE_ATTRIBUTE_NORMAL);
  // The handle was opened without sharing, so it is closed before the move. The hidden attribute
  // is dropped first too, since it would follow the file to its final name.
  if (!::MoveFileExW(temp.path.c_str(), file.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return failed();
  }
  temp.keep = true;
  return std::nullopt;
}

}  // namespace detail

}  // namespace zentik
