// The resources read back from the built zentik_scoreboard.exe: the icon
// group's nine PNG images and what they show, the version block and the
// application manifest.

#include <gtest/gtest.h>

#include "tests/host/windows/built_program.h"

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace {

using zentik::host::testing::BuiltProgramPath;

#pragma pack(push, 2)
// Packing to 2 bytes makes an entry 14 bytes long, as the resource stores it. Default alignment
// would pad it to 16 and every entry after the first would be read from the wrong place.
struct IconGroupEntry {
  BYTE width, height, colourCount, reserved;
  WORD planes, bitCount;
  DWORD bytes;
  WORD id;
};
// The array of one stands for as many entries as `count` says. They begin at byte 6, right after
// the three words, so `count` and the resource's size must be checked before indexing further.
struct IconGroup {
  WORD reserved, type, count;
  IconGroupEntry entries[1];
};
#pragma pack(pop)

class Resources : public ::testing::Test {
 protected:
  void SetUp() override {
    // Loaded as data, the program's entry point does not run; its resources can still be looked up
    // through the handle.
    program = LoadLibraryExW(BuiltProgramPath().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE(program, nullptr);
  }
  void TearDown() override { FreeLibrary(program); }

  // Returns a copy of the resource's bytes, so the result does not depend on the module staying
  // loaded. A resource that is not found gives an empty string, which the callers' size checks
  // turn into a failure.
  std::string Resource(LPCWSTR name, LPCWSTR type) {
    HRSRC found = FindResourceW(program, name, type);
    if (!found) return {};
    const auto* data = static_cast<const char*>(LockResource(LoadResource(program, found)));
    return std::string(data, SizeofResource(program, found));
  }

  HMODULE program = nullptr;
};

std::uint32_t BigEndian(const std::string& bytes, std::size_t at) {
  std::uint32_t value = 0;
  // The cast keeps bytes from 0x80 up from being sign-extended into the higher bits. The bytes 00
  // 00 01 00 give 256. The caller makes sure that four bytes are there.
  for (std::size_t i = 0; i < 4; ++i) value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

TEST_F(Resources, IconGroup101HoldsNineSquarePngImagesOf32BitsPerPixel) {
  const std::string group = Resource(MAKEINTRESOURCEW(101), RT_GROUP_ICON);
  ASSERT_GE(group.size(), 6u);
  const auto* header = reinterpret_cast<const IconGroup*>(group.data());
  ASSERT_EQ(header->count, 9);
  // Nine entries take 6 + 9 * 14 = 132 bytes. This must hold before the loop, which reads that far
  // through the pointer.
  ASSERT_EQ(group.size(), 6u + 9u * sizeof(IconGroupEntry));
  std::set<int> sizes;
  for (int i = 0; i < header->count; ++i) {
    const IconGroupEntry& entry = header->entries[i];
    // One byte cannot hold 256, so the icon format writes it as 0.
    const int size = entry.width == 0 ? 256 : entry.width;
    SCOPED_TRACE(size);
    EXPECT_EQ(entry.width, entry.height);
    EXPECT_EQ(entry.bitCount, 32);
    const std::string image = Resource(MAKEINTRESOURCEW(entry.id), RT_ICON);
    // The 8-byte signature and the whole IHDR chunk (length 4, type 4, data 13, checksum 4) make
    // 33 bytes, which covers every offset read below.
    ASSERT_GE(image.size(), 33u);
    EXPECT_EQ(image.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    EXPECT_EQ(image.substr(12, 4), "IHDR");
    EXPECT_EQ(BigEndian(image, 16), static_cast<std::uint32_t>(size));
    EXPECT_EQ(BigEndian(image, 20), static_cast<std::uint32_t>(size));
    EXPECT_EQ(image[24], 8);  // 8 bits per channel
    EXPECT_EQ(image[25], 6);  // red, green, blue and alpha
    sizes.insert(size);
  }
  // With exactly nine entries, nine different sizes also mean that none occurs twice.
  EXPECT_EQ(sizes, (std::set<int>{16, 20, 24, 32, 40, 48, 64, 128, 256}));
}

// The picture: a white target on a blue square with rounded corners.
TEST_F(Resources, TheIconShowsAWhiteTargetOnABlueRoundedSquare) {
  HICON icon = static_cast<HICON>(LoadImageW(program, MAKEINTRESOURCEW(101), IMAGE_ICON, 256, 256, 0));
  ASSERT_NE(icon, nullptr);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = 256;
  // A negative height puts the top row first in memory, so `y * 256 + x` finds a pixel counted
  // from the top left.
  info.bmiHeader.biHeight = -256;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ previous = SelectObject(dc, bitmap);
  const RECT all{0, 0, 256, 256};
  HBRUSH magenta = CreateSolidBrush(RGB(255, 0, 255));
  // Magenta is not in the picture, so wherever it survives the drawing the icon is transparent.
  FillRect(dc, &all, magenta);
  DeleteObject(magenta);
  ASSERT_TRUE(DrawIconEx(dc, 0, 0, icon, 256, 256, 0, nullptr, DI_NORMAL));
  // GDI may batch its drawing; it has to be finished before the bitmap's memory is read directly.
  GdiFlush();
  auto pixel = [&](int x, int y) {
    const auto value = static_cast<const std::uint32_t*>(bits)[y * 256 + x];
    // The bitmap keeps red in bits 16 to 23, a COLORREF keeps it in the lowest byte, so the
    // channels are taken apart and reassembled.
    return RGB((value >> 16) & 0xFF, (value >> 8) & 0xFF, value & 0xFF);
  };
  // The lead over red rules out white: 255 is not more than 255 + 60.
  auto blue = [](COLORREF c) { return GetBValue(c) > 150 && GetBValue(c) > GetRValue(c) + 60; };
  EXPECT_EQ(pixel(1, 1), RGB(255, 0, 255)) << "the corner is cut round";
  EXPECT_EQ(pixel(128, 132), RGB(255, 255, 255)) << "centre dot";
  EXPECT_EQ(pixel(128, 132 + 84), RGB(255, 255, 255)) << "outer ring";
  EXPECT_EQ(pixel(128, 132 + 48), RGB(255, 255, 255)) << "inner ring";
  EXPECT_TRUE(blue(pixel(128, 132 + 66))) << "between the rings";
  EXPECT_TRUE(blue(pixel(20, 128))) << "the square";
  EXPECT_TRUE(blue(pixel(30, 30))) << "inside the rounded corner";
  // A bitmap still selected into a device context cannot be deleted, so the previous one goes back
  // first.
  SelectObject(dc, previous);
  DeleteObject(bitmap);
  DeleteDC(dc);
  DestroyIcon(icon);
}

std::wstring VersionString(const std::vector<BYTE>& block, const std::wstring& name) {
  wchar_t* value = nullptr;
  UINT length = 0;
  const std::wstring path = L"\\StringFileInfo\\040904e4\\" + name;
  // A missing string becomes "?", so the comparison fails with a readable value.
  if (!VerQueryValueW(block.data(), path.c_str(), reinterpret_cast<void**>(&value), &length) || !value) return L"?";
  // The length counts the terminating NUL, which is dropped; a length of 0 must not wrap around.
  return std::wstring(value, length > 0 ? length - 1 : 0);
}

TEST_F(Resources, TheVersionBlockNamesTheProductAndItsVersion) {
  const std::wstring path = BuiltProgramPath();
  const DWORD size = GetFileVersionInfoSizeW(path.c_str(), nullptr);
  ASSERT_GT(size, 0u);
  std::vector<BYTE> block(size);
  ASSERT_TRUE(GetFileVersionInfoW(path.c_str(), 0, size, block.data()));

  const std::vector<std::pair<std::wstring, std::wstring>> strings = {
      {L"CompanyName", L"Zentik"},
      {L"FileDescription", L"Zentik Scoreboard"},
      {L"ProductName", L"Zentik Scoreboard"},
      {L"InternalName", L"zentik_scoreboard"},
      {L"OriginalFilename", L"zentik_scoreboard.exe"},
      {L"FileVersion", L"0.1.0+1"},
      {L"ProductVersion", L"0.1.0+1"},
  };
  for (const auto& [name, value] : strings) EXPECT_EQ(VersionString(block, name), value);
  EXPECT_NE(VersionString(block, L"LegalCopyright").find(L"Zentik"), std::wstring::npos);

  // This will point into `block`, which has to outlive it.
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
  // The high 16 bits hold the first number and the low 16 bits the second.
  EXPECT_EQ(fixed->dwFileVersionMS, 0x00000001u);  // 0.1
  EXPECT_EQ(fixed->dwFileVersionLS, 0x00000001u);  // .0.1
  EXPECT_EQ(fixed->dwProductVersionMS, 0x00000001u);
  EXPECT_EQ(fixed->dwProductVersionLS, 0x00000001u);
}

TEST_F(Resources, TheManifestAsksForNoElevationPerMonitorDpiAndWindows10) {
  const std::string manifest = Resource(MAKEINTRESOURCEW(1), RT_MANIFEST);
  ASSERT_FALSE(manifest.empty());
  for (const char* part : {"level=\"asInvoker\"", "uiAccess=\"false\"", ">PerMonitorV2</dpiAwareness>",
                           "<supportedOS Id=\"{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}\"/>"}) {
    EXPECT_NE(manifest.find(part), std::string::npos) << part;
  }
  // Windows 10 is the only system named.
  EXPECT_EQ(manifest.find("supportedOS"), manifest.rfind("supportedOS"));
}

}  // namespace
