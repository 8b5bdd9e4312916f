// The Windows desktop's appearance against the real registry, system
// parameters and broadcasts of Wine (the test program's own user profile in
// the project's Wine prefix; every value changed is put back).

#include "platform/desktop_appearance.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

namespace zentik {
namespace {

constexpr const wchar_t* themesKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes";
constexpr const wchar_t* personalizeKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";

// Runs this thread's messages until `done` holds; false after `limitMs`.
bool pumpUntil(const std::function<bool()>& done, DWORD limitMs = 10000) {
  const ULONGLONG end = GetTickCount64() + limitMs;
  while (!done()) {
    const ULONGLONG now = GetTickCount64();
    if (now >= end) return false;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(end - now), QS_ALLINPUT);
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
  }
  return true;
}

// Another program changes the registry, as a settings tool or a policy
// would: Wine's reg.exe, waited for.
void regExe(std::wstring arguments) {
  std::wstring command = L"reg.exe " + arguments;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  ASSERT_TRUE(CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr,
                             &startup, &process));
  if (WaitForSingleObject(process.hProcess, 60000) != WAIT_OBJECT_0) TerminateProcess(process.hProcess, 1);
  DWORD status = 1;
  GetExitCodeProcess(process.hProcess, &status);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  EXPECT_EQ(status, 0u) << "reg.exe " << std::string(arguments.begin(), arguments.end());
}

void setAppMode(DWORD lightTheme) {
  regExe(L"add \"HKCU\\" + std::wstring(personalizeKey) + L"\" /v AppsUseLightTheme /t REG_DWORD /d " +
         std::to_wstring(lightTheme) + L" /f");
}

// The user's Themes key as it was before the test, put back after it.
class SavedThemes {
 public:
  SavedThemes() {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, personalizeKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return;
    DWORD value = 0, size = sizeof value, type = 0;
    if (RegQueryValueExW(key, L"AppsUseLightTheme", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) ==
            ERROR_SUCCESS &&
        type == REG_DWORD) {
      _lightTheme = value;
    }
    RegCloseKey(key);
  }
  ~SavedThemes() {
    RegDeleteTreeW(HKEY_CURRENT_USER, themesKey);
    if (_lightTheme) {
      RegSetKeyValueW(HKEY_CURRENT_USER, personalizeKey, L"AppsUseLightTheme", REG_DWORD, &*_lightTheme,
                      sizeof *_lightTheme);
    }
  }

 private:
  std::optional<DWORD> _lightTheme;
};

// The client-area animation setting, put back after the test (also in the
// user's profile, where the control panel's way of setting it writes it).
class SavedAnimation {
 public:
  SavedAnimation() { SystemParametersInfoW(SPI_GETCLIENTAREAANIMATION, 0, &_animate, 0); }
  ~SavedAnimation() { set(_animate, SPIF_UPDATEINIFILE); }
  static void set(BOOL animate, UINT flags) {
    SystemParametersInfoW(SPI_SETCLIENTAREAANIMATION, 0, reinterpret_cast<void*>(static_cast<INT_PTR>(animate)),
                          flags);
  }

 private:
  BOOL _animate = TRUE;
};

TEST(DesktopAppearance, DarkModeIsAnAppModeOfZero) {
  SavedThemes saved;
  struct Case {
    const char* what;
    std::function<void()> set;
    bool dark;
  };
  const DWORD zero = 0, one = 1, two = 2;
  const wchar_t text[] = L"0";
  const Case cases[] = {
      {"no Themes key", [] { RegDeleteTreeW(HKEY_CURRENT_USER, themesKey); }, false},
      {"0", [&] { RegSetKeyValueW(HKEY_CURRENT_USER, personalizeKey, L"AppsUseLightTheme", REG_DWORD, &zero, 4); },
       true},
      {"1", [&] { RegSetKeyValueW(HKEY_CURRENT_USER, personalizeKey, L"AppsUseLightTheme", REG_DWORD, &one, 4); },
       false},
      {"2", [&] { RegSetKeyValueW(HKEY_CURRENT_USER, personalizeKey, L"AppsUseLightTheme", REG_DWORD, &two, 4); },
       false},
      {"\"0\" as text",
       [&] {
         RegSetKeyValueW(HKEY_CURRENT_USER, personalizeKey, L"AppsUseLightTheme", REG_SZ, text, sizeof text);
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.set();
    EXPECT_EQ(readDesktopAppearance().prefersDark, c.dark);
  }
}

TEST(DesktopAppearance, FewerAnimationsWhenClientAreaAnimationIsOff) {
  SavedAnimation saved;
  SavedAnimation::set(FALSE, 0);
  EXPECT_TRUE(readDesktopAppearance().reduceAnimations);
  SavedAnimation::set(TRUE, 0);
  EXPECT_FALSE(readDesktopAppearance().reduceAnimations);
}

// The registry's change notification: a value written by another program,
// which broadcasts nothing, is heard; so is the key's making in a fresh
// profile, which does not have it yet.
TEST(DesktopAppearanceWatch, HearsTheAppModeWrittenByAnotherProgram) {
  for (const bool keyThere : {true, false}) {
    SCOPED_TRACE(keyThere ? "the key is there" : "no Themes key yet");
    SavedThemes saved;
    RegDeleteTreeW(HKEY_CURRENT_USER, themesKey);
    if (keyThere) setAppMode(1);

    int heard = 0;
    DesktopAppearanceWatch watch([&] { ++heard; });
    setAppMode(0);
    ASSERT_TRUE(pumpUntil([&] { return heard > 0; }));
    EXPECT_TRUE(readDesktopAppearance().prefersDark);
  }
}

TEST(DesktopAppearanceWatch, KeepsHearingAfterTheFirstChange) {
  SavedThemes saved;
  setAppMode(1);
  int heard = 0;
  DesktopAppearanceWatch watch([&] { ++heard; });
  for (const DWORD lightTheme : {0, 1, 0}) {
    const int before = heard;
    setAppMode(lightTheme);
    ASSERT_TRUE(pumpUntil([&] { return heard > before; })) << "after " << before << " changes";
  }
}

// WM_SETTINGCHANGE is broadcast to top-level windows only: a watch whose
// window were message-only would hear none of this.
TEST(DesktopAppearanceWatch, HearsTheDesktopsBroadcasts) {
  SavedAnimation saved;
  int heard = 0;
  DesktopAppearanceWatch watch([&] { ++heard; });
  const auto broadcast = [](const wchar_t* area) {
    SendMessageTimeoutW(HWND_BROADCAST, WM_SETTINGCHANGE, 0, reinterpret_cast<LPARAM>(area), SMTO_ABORTIFHUNG, 5000,
                        nullptr);
  };

  broadcast(L"Environment");  // not ours
  broadcast(L"ImmersiveColorSet");
  ASSERT_TRUE(pumpUntil([&] { return heard > 0; }));
  EXPECT_EQ(heard, 1);

  // As the control panel changes it: stored, and the change broadcast.
  SavedAnimation::set(FALSE, SPIF_UPDATEINIFILE | SPIF_SENDCHANGE);
  ASSERT_TRUE(pumpUntil([&] { return heard > 1; }));
  EXPECT_EQ(heard, 2);
  EXPECT_TRUE(readDesktopAppearance().reduceAnimations);
}

TEST(DesktopAppearanceWatch, AWatchThatIsGoneHearsNothing) {
  SavedThemes saved;
  setAppMode(1);
  int goneHeard = 0, heard = 0;
  { DesktopAppearanceWatch gone([&] { ++goneHeard; }); }
  DesktopAppearanceWatch watch([&] { ++heard; });
  setAppMode(0);
  SendMessageTimeoutW(HWND_BROADCAST, WM_SETTINGCHANGE, 0, reinterpret_cast<LPARAM>(L"ImmersiveColorSet"),
                      SMTO_ABORTIFHUNG, 5000, nullptr);
  ASSERT_TRUE(pumpUntil([&] { return heard >= 2; }));
  EXPECT_EQ(goneHeard, 0);
}

}  // namespace
}  // namespace zentik
