#include "app/session/journal_file.h"

#include <windows.h>

namespace zentik {

namespace {

HANDLE handleOf(std::intptr_t h) { return reinterpret_cast<HANDLE>(h); }

std::string lastErrorText() { return lastWriteFailure().reason; }

}  // namespace

// Windows byte-range locks are mandatory for whoever reads the bytes, so the
// lock sits on a byte no journal reaches.
constexpr DWORD lockOffsetHigh = 0x40000000;

std::unique_ptr<JournalFile> JournalFile::open(const std::filesystem::path& path, WriteFailure& error,
                                               bool& lockedElsewhere) {
  lockedElsewhere = false;
  // The tool may read the journal while the scoreboard writes it.
  const HANDLE h = ::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    error = lastWriteFailure();
    return nullptr;
  }
  OVERLAPPED at{};
  at.OffsetHigh = lockOffsetHigh;
  if (!::LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
    lockedElsewhere = ::GetLastError() == ERROR_LOCK_VIOLATION;
    error = lockedElsewhere ? WriteFailure{"another program writes it"} : lastWriteFailure();
    ::CloseHandle(h);
    return nullptr;
  }
  return std::unique_ptr<JournalFile>(new JournalFile(reinterpret_cast<std::intptr_t>(h)));
}

JournalFile::~JournalFile() { ::CloseHandle(handleOf(_handle)); }

std::int64_t JournalFile::append(std::string_view bytes, WriteFailure& error) {
  // Offset 0xFFFFFFFF:0xFFFFFFFF writes at the end of the file, in one call.
  OVERLAPPED at{};
  at.Offset = 0xFFFFFFFF;
  at.OffsetHigh = 0xFFFFFFFF;
  DWORD written = 0;
  if (!::WriteFile(handleOf(_handle), bytes.data(), static_cast<DWORD>(bytes.size()), &written, &at)) {
    error = lastWriteFailure();
    return written ? static_cast<std::int64_t>(written) : -1;
  }
  if (written < bytes.size()) {
    error = {"the write stopped after " + std::to_string(written) + " of " + std::to_string(bytes.size()) + " bytes",
             true};
  }
  return written;
}

bool JournalFile::truncate(std::uint64_t size, std::string& error) {
  LARGE_INTEGER at{};
  at.QuadPart = static_cast<LONGLONG>(size);
  // SetEndOfFile cuts at the file pointer, so the pointer has to move first.
  if (::SetFilePointerEx(handleOf(_handle), at, nullptr, FILE_BEGIN) && ::SetEndOfFile(handleOf(_handle))) return true;
  error = lastErrorText();
  return false;
}

std::optional<std::uint64_t> JournalFile::size() {
  LARGE_INTEGER s{};
  if (!::GetFileSizeEx(handleOf(_handle), &s)) return std::nullopt;
  return static_cast<std::uint64_t>(s.QuadPart);
}

bool JournalFile::sync(std::string& error) {
  if (::FlushFileBuffers(handleOf(_handle))) return true;
  error = lastErrorText();
  return false;
}

bool JournalFile::deleted() {
  // Deleted while open: gone from its folder at once (POSIX semantics), or
  // waiting for the last handle to close.
  FILE_STANDARD_INFO info{};
  return ::GetFileInformationByHandleEx(handleOf(_handle), FileStandardInfo, &info, sizeof info) &&
         (info.DeletePending || info.NumberOfLinks == 0);
}

std::optional<char> JournalFile::lastByte() {
  const auto s = size();
  if (!s || *s == 0) return std::nullopt;
  OVERLAPPED at{};
  // The offset goes in as two halves: with a size of 0x100000001 the last byte is at 0x100000000,
  // so Offset is 0 and OffsetHigh 1.
  at.Offset = static_cast<DWORD>((*s - 1) & 0xFFFFFFFFu);
  at.OffsetHigh = static_cast<DWORD>((*s - 1) >> 32);
  char c = 0;
  DWORD read = 0;
  if (!::ReadFile(handleOf(_handle), &c, 1, &read, &at) || read != 1) return std::nullopt;
  return c;
}

}  // namespace zentik
