#include "platform/resources/regular_file.h"

#include <windows.h>

#include <system_error>

namespace zentik {

namespace {

using Outcome = RegularFileRead::Outcome;

RegularFileRead failed(DWORD error) {
  // Nothing there, or a folder on the way is missing.
  if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return {};
  return RegularFileRead::refused(std::system_category().message(static_cast<int>(error)));
}

}  // namespace

RegularFileRead readRegularFile(const std::filesystem::path& path, std::size_t maxBytes) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return failed(GetLastError());
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return RegularFileRead::refused("it is a folder");

  // Shared in every way: another program may be saving the file meanwhile.
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return failed(GetLastError());
  struct Closer {
    HANDLE h;
    ~Closer() { CloseHandle(h); }
  } closer{file};
  // A device name (NUL, COM1) or a pipe opens too, as something else.
  if (GetFileType(file) != FILE_TYPE_DISK) return RegularFileRead::refused("it is not a regular file");
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file, &size)) return failed(GetLastError());
  if (static_cast<unsigned long long>(size.QuadPart) > maxBytes) return RegularFileRead::tooLarge(maxBytes);

  // Up to one byte past the limit, which tells a file that grew since.
  std::string bytes;
  bytes.reserve(static_cast<std::size_t>(size.QuadPart) + 1);
  char chunk[16384];
  while (bytes.size() <= maxBytes) {
    DWORD n = 0;
    if (!ReadFile(file, chunk, sizeof chunk, &n, nullptr)) return failed(GetLastError());
    if (n == 0) return {Outcome::read, std::move(bytes), {}};
    bytes.append(chunk, n);
  }
  return RegularFileRead::tooLarge(maxBytes);
}

}  // namespace zentik
