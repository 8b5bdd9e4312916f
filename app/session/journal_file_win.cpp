/*
 * Keeps one journal file open through the Win32 API to append to it, cut it back, and read its
 * size and last byte. The handle is stored as an integer, turned back by handleOf() and closed by
 * the destructor. Appends and the last-byte read pass their own offsets, so the file pointer that
 * truncate() moves does not matter to them. Error texts come from lastErrorText(), which must run
 * before another system call replaces the code.
 */
#include "app/session/journal_file.h"

#include <windows.h>

namespace zentik {

namespace {

HANDLE handleOf(std::intptr_t h) { return reinterpret_cast<HANDLE>(h); }

std::string lastErrorText() {
  const DWORD code = ::GetLastError();
  char* text = nullptr;
  // With ALLOCATE_BUFFER the system stores the address of its own buffer in text, hence the cast
  // of &text; LocalFree releases it after the copy.
  const DWORD n = ::FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
      reinterpret_cast<char*>(&text), 0, nullptr);
  std::string out = n && text ? std::string(text, n) : "error " + std::to_string(code);
  if (text) ::LocalFree(text);
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r' || out.back() == ' ')) out.pop_back();
  return out;
}

}  // namespace

std::unique_ptr<JournalFile> JournalFile::open(const std::filesystem::path& path, std::string& error) {
  // The tool may read the journal while the scoreboard writes it.
  const HANDLE h = ::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    error = lastErrorText();
    return nullptr;
  }
  return std::unique_ptr<JournalFile>(new JournalFile(reinterpret_cast<std::intptr_t>(h)));
}

JournalFile::~JournalFile() { ::CloseHandle(handleOf(_handle)); }

std::int64_t JournalFile::append(std::string_view bytes, std::string& error) {
  // Offset 0xFFFFFFFF:0xFFFFFFFF writes at the end of the file, in one call.
  OVERLAPPED at{};
  at.Offset = 0xFFFFFFFF;
  at.OffsetHigh = 0xFFFFFFFF;
  DWORD written = 0;
  if (!::WriteFile(handleOf(_handle), bytes.data(), static_cast<DWORD>(bytes.size()), &written, &at)) {
    error = lastErrorText();
    // A failed write may still have put bytes in the file: their count lets JournalWriter cut them
    // off, while -1 leaves it nothing to cut.
    return written ? static_cast<std::int64_t>(written) : -1;
  }
  if (written < bytes.size()) {
    error = "the write stopped after " + std::to_string(written) + " of " + std::to_string(bytes.size()) + " bytes";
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
