// The main window with the test engine in this process, under Wine on a
// private X server: creation, the first frame, the embedded view, the
// channels, closing, the title-bar theme and the command-line helpers.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "host/windows/host_window.h"
#include "host/windows/launch.h"
#include "host/windows/plugins/bluetooth_le_plugin.h"
#include "host/windows/plugins/url_launcher_plugin.h"
#include "host/windows/test_engine/test_engine.h"
#include "platform/channel_codec.h"

namespace zentik::host {
namespace {

// Runs the window thread's messages until `done` holds or two seconds pass.
bool PumpUntil(const std::function<bool()>& done) {
  const ULONGLONG deadline = GetTickCount64() + 2000;
  for (;;) {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    if (done()) return true;
    const ULONGLONG now = GetTickCount64();
    if (now >= deadline) return false;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(deadline - now), QS_ALLINPUT);
  }
}

// Everything the fake sound system and the engine's shutdown did, in order.
std::vector<std::string> events;
BOOL playResult = TRUE;
// The beginnings of two WAV files, as long as the fake reads of what it plays.
const Bytes wav = {'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'A', 'V', 'E'};
const Bytes otherWav = {'R', 'I', 'F', 'F', 8, 0, 0, 0, 'W', 'A', 'V', 'E'};
std::vector<std::uint8_t> playing;  // a copy of what the fake was handed
const std::uint8_t* playingFrom = nullptr;

BOOL WINAPI FakePlaySound(LPCWSTR sound, HMODULE, DWORD flags) {
  if (!sound) {
    // The bytes being played must still be intact when playback stops.
    const bool intact =
        !playingFrom || std::memcmp(playingFrom, playing.data(), playing.size()) == 0;
    events.push_back(intact ? "stop" : "stop after the bytes changed");
    playingFrom = nullptr;
    return TRUE;
  }
  std::ostringstream text;
  text << "play flags " << flags;
  events.push_back(text.str());
  if (playResult) {
    playingFrom = reinterpret_cast<const std::uint8_t*>(sound);
    playing.assign(playingFrom, playingFrom + wav.size());
  }
  return playResult;
}

void ZENTIK_EMBEDDING_CALL OnEngineShutdown(void*) { events.push_back("engine shut down"); }

LaunchSettings Settings(std::vector<std::string> arguments = {}) {
  return LaunchSettings::FromDataFolder(L"data", std::move(arguments));
}

RECT WindowRect(HWND hwnd) {
  RECT rect{};
  GetWindowRect(hwnd, &rect);
  return rect;
}

bool SameRect(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// Every title-bar attribute set, and on which window.
std::vector<std::pair<DWORD, BOOL>> attributesSet;
std::vector<HWND> attributedWindows;

HRESULT WINAPI RecordAttribute(HWND hwnd, DWORD attribute, LPCVOID value, DWORD size) {
  EXPECT_EQ(size, 4u);
  attributesSet.emplace_back(attribute, *static_cast<const BOOL*>(value));
  attributedWindows.push_back(hwnd);
  return S_OK;
}

constexpr const wchar_t* personalizeKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";

// Sets (or, with no value, deletes) AppsUseLightTheme for one test.
class ThemeValue {
 public:
  explicit ThemeValue(std::optional<DWORD> value) {
    RegCreateKeyExW(HKEY_CURRENT_USER, personalizeKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &_key, nullptr);
    DWORD size = sizeof _saved;
    _hadValue = RegQueryValueExW(_key, L"AppsUseLightTheme", nullptr, nullptr,
                                 reinterpret_cast<BYTE*>(&_saved), &size) == ERROR_SUCCESS;
    Set(value);
  }
  ~ThemeValue() {
    Set(_hadValue ? std::optional<DWORD>(_saved) : std::nullopt);
    RegCloseKey(_key);
  }

 private:
  void Set(std::optional<DWORD> value) {
    if (value) {
      RegSetValueExW(_key, L"AppsUseLightTheme", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&*value),
                     sizeof *value);
    } else {
      RegDeleteValueW(_key, L"AppsUseLightTheme");
    }
  }
  HKEY _key = nullptr;
  DWORD _saved = 0;
  bool _hadValue = false;
};

// One call on a fresh window, after some calls whose replies do not matter.
struct ChannelCase {
  const char* name;
  std::vector<MethodCall> before;
  MethodCall call;
  ChannelReply reply;
};

class HostWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    events.clear();
    playResult = TRUE;
    playingFrom = nullptr;
    ZentikTestEngineSetShutdownObserver(&OnEngineShutdown, nullptr);
  }
  void TearDown() override {
    window.reset();
    ZentikTestEngineSetShutdownObserver(nullptr, nullptr);
    ZentikTestEngineSetFramesOnResize(true);
    SetEnvironmentVariableW(L"ZENTIK_TEST_ENGINE_FAIL_VIEW", nullptr);
  }

  // Opens the window as the program does and waits for the first frame.
  void OpenAndShow() {
    window = std::make_unique<HostWindow>(Settings(), &FakePlaySound);
    ASSERT_TRUE(window->Open(L"Zentik Scoreboard", {10, 10}, {1200, 760}));
    engine = ZentikTestEngineCurrent();
    ASSERT_NE(engine, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return IsWindowVisible(window->NativeHandle()) != 0; }));
  }

  HWND View() const { return GetWindow(window->NativeHandle(), GW_CHILD); }

  // "setFullScreen" handed to the window directly, answered at once.
  std::optional<ChannelReply> SetFullScreen(bool fullScreen) {
    std::optional<Bytes> reply;
    MethodResult result(BinaryReply("test", [&](std::optional<Bytes> bytes) { reply = std::move(bytes); }));
    window->HandleWindowCall({"setFullScreen", fullScreen}, result);
    return reply ? decodeReply(*reply) : std::nullopt;
  }

  // What the host told the module on the window channel, in order.
  std::vector<MethodCall> ToldToTheModule() const {
    std::vector<MethodCall> told;
    const char* channel = nullptr;
    std::size_t size = 0;
    for (int i = 0; i < ZentikTestEngineMessagesToModule(engine); ++i) {
      const std::uint8_t* bytes = ZentikTestEngineMessageToModule(engine, i, &channel, &size);
      EXPECT_STREQ(channel, windowChannelName);
      if (auto call = decodeMethodCall(Bytes(bytes, bytes + size))) told.push_back(*call);
    }
    return told;
  }

  // One method call on a channel, as the module makes it; none when nobody
  // handles the channel.
  std::optional<ChannelReply> Call(const char* channel, const MethodCall& call) {
    struct Outcome {
      bool done = false;
      bool handled = false;
      Bytes bytes;
    } outcome;
    const Bytes message = encodeMethodCall(call);
    ZentikTestEngineSendMessage(
        engine, channel, message.data(), message.size(),
        [](void* data, bool handled, const std::uint8_t* bytes, std::size_t size) {
          auto* outcome = static_cast<Outcome*>(data);
          outcome->done = true;
          outcome->handled = handled;
          outcome->bytes.assign(bytes, bytes + size);
        },
        &outcome);
    EXPECT_TRUE(PumpUntil([&] { return outcome.done; })) << "no reply to " << call;
    if (!outcome.handled) return std::nullopt;
    return decodeReply(outcome.bytes);
  }

  // Each case on a window of its own.
  void ExpectAnswers(const char* channel, const std::vector<ChannelCase>& cases) {
    for (const auto& c : cases) {
      OpenAndShow();
      for (const auto& call : c.before) Call(channel, call);
      EXPECT_EQ(Call(channel, c.call), c.reply) << c.name;
      window.reset();
    }
  }

  std::unique_ptr<HostWindow> window;
  ZentikEngineRef engine = nullptr;
};

const ChannelReply success = SuccessReply{};
const ChannelReply notImplemented = NotImplementedReply{};
const ChannelReply notPlayed = ErrorReply{"not_played", "PlaySound failed", {}};
const ChannelReply badArgument = ErrorReply{"bad_argument", "load takes the WAV's bytes", {}};

TEST_F(HostWindowTest, StaysHiddenUntilTheFirstFrameAndIsShownOnce) {
  window = std::make_unique<HostWindow>(Settings(), &FakePlaySound);
  ASSERT_TRUE(window->Open(L"Zentik Scoreboard", {10, 10}, {1200, 760}));
  engine = ZentikTestEngineCurrent();
  EXPECT_FALSE(IsWindowVisible(window->NativeHandle()));
  EXPECT_EQ(ZentikTestEngineFramesPresented(engine), 0);

  ASSERT_TRUE(PumpUntil([&] { return ZentikTestEngineFramesPresented(engine) >= 1; }));
  EXPECT_TRUE(IsWindowVisible(window->NativeHandle()));

  // Later frames (a resize makes one) do not show the window again: a
  // maximized window stays maximized, a hidden one hidden.
  HWND hwnd = window->NativeHandle();
  ShowWindow(hwnd, SW_MAXIMIZE);
  ASSERT_TRUE(PumpUntil([&] { return ZentikTestEngineFramesPresented(engine) >= 2; }));
  EXPECT_TRUE(IsZoomed(hwnd));
  ShowWindow(hwnd, SW_HIDE);
  SetWindowPos(hwnd, nullptr, 0, 0, 900, 700, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  ASSERT_TRUE(PumpUntil([&] { return ZentikTestEngineFramesPresented(engine) >= 3; }));
  EXPECT_FALSE(IsWindowVisible(hwnd));
  EXPECT_EQ(ZentikTestEngineMessagesOffered(engine, WM_SHOWWINDOW), 2) << "shown once, hidden once";
}

// The engine here draws nothing of itself, not even for the view's first
// size: the window is shown only because the host asks for the first frame.
TEST_F(HostWindowTest, TheFirstFrameIsAskedForSoAnEngineThatOnlyDrawsWhenAskedShowsTheWindowToo) {
  ZentikTestEngineSetFramesOnResize(false);
  OpenAndShow();
  EXPECT_EQ(ZentikTestEngineFramesPresented(engine), 1);
}

TEST_F(HostWindowTest, TheViewFillsTheClientAreaAfterEveryResizeAndTakesTheFocusOnActivation) {
  OpenAndShow();
  HWND view = View();
  ASSERT_NE(view, nullptr);
  for (SIZE size : {SIZE{800, 600}, SIZE{500, 900}, SIZE{1300, 820}}) {
    SetWindowPos(window->NativeHandle(), nullptr, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER);
    RECT client{}, child{};
    GetClientRect(window->NativeHandle(), &client);
    GetWindowRect(view, &child);
    MapWindowPoints(nullptr, window->NativeHandle(), reinterpret_cast<POINT*>(&child), 2);
    EXPECT_EQ(child.left, 0);
    EXPECT_EQ(child.top, 0);
    EXPECT_EQ(child.right, client.right) << size.cx << " x " << size.cy;
    EXPECT_EQ(child.bottom, client.bottom) << size.cx << " x " << size.cy;
  }

  SetFocus(window->NativeHandle());
  ASSERT_EQ(GetFocus(), window->NativeHandle());
  SendMessageW(window->NativeHandle(), WM_ACTIVATE, WA_ACTIVE, 0);
  EXPECT_EQ(GetFocus(), view);
}

TEST_F(HostWindowTest, AMoveToAMonitorOfAnotherDpiTakesTheSuggestedRectangle) {
  OpenAndShow();
  RECT suggested{40, 50, 40 + 1500, 50 + 950};
  EXPECT_EQ(SendMessageW(window->NativeHandle(), WM_DPICHANGED, MAKEWPARAM(120, 120),
                         reinterpret_cast<LPARAM>(&suggested)),
            0);
  EXPECT_TRUE(SameRect(WindowRect(window->NativeHandle()), suggested));
}

TEST_F(HostWindowTest, TheViewShowsTheEnginesFrame) {
  OpenAndShow();
  ASSERT_TRUE(PumpUntil([&] { return ZentikTestEngineFramesPresented(engine) >= 1; }));
  RedrawWindow(window->NativeHandle(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  RECT client{};
  GetClientRect(window->NativeHandle(), &client);
  HDC dc = GetDC(window->NativeHandle());
  const COLORREF probe = GetPixel(dc, client.right / 2, client.bottom / 2);
  ReleaseDC(window->NativeHandle(), dc);
  EXPECT_EQ(probe, static_cast<COLORREF>(zentikTestEngineFrameColour));
}

TEST_F(HostWindowTest, PluginsAreRegisteredBluetoothFirstThenTheUrlLauncher) {
  OpenAndShow();
  EXPECT_STREQ(ZentikTestEngineRegistrarName(engine, 0), bluetoothLePluginName);
  EXPECT_STREQ(ZentikTestEngineRegistrarName(engine, 1), urlLauncherPluginName);
  EXPECT_EQ(ZentikTestEngineRegistrarName(engine, 2), nullptr);
}

TEST_F(HostWindowTest, FontChangesReloadTheEnginesFontsUnlessTheEngineConsumedTheMessage) {
  OpenAndShow();
  SendMessageW(window->NativeHandle(), WM_FONTCHANGE, 0, 0);
  EXPECT_EQ(ZentikTestEngineFontReloads(engine), 1);
  EXPECT_EQ(ZentikTestEngineMessagesOffered(engine, WM_FONTCHANGE), 1);

  ZentikTestEngineConsumeMessage(engine, WM_FONTCHANGE, 7);
  EXPECT_EQ(SendMessageW(window->NativeHandle(), WM_FONTCHANGE, 0, 0), 7);
  EXPECT_EQ(ZentikTestEngineFontReloads(engine), 1);
}

TEST_F(HostWindowTest, AMessageTheEngineConsumesNeverReachesTheWindowsOwnHandling) {
  OpenAndShow();
  // The engine takes WM_GETMINMAXINFO: the host's minimum size is not applied.
  ZentikTestEngineConsumeMessage(engine, WM_GETMINMAXINFO, 0);
  MINMAXINFO info{};
  info.ptMinTrackSize = {1, 1};
  SendMessageW(window->NativeHandle(), WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
  EXPECT_EQ(info.ptMinTrackSize.x, 1);
  EXPECT_EQ(info.ptMinTrackSize.y, 1);
}


TEST_F(HostWindowTest, WindowChannelAnswers) {
  const std::vector<ChannelCase> cases = {
      {"null argument", {}, {"setFullScreen", nullptr}, notImplemented},
      {"number argument", {}, {"setFullScreen", 1}, notImplemented},
      {"text argument", {}, {"setFullScreen", "true"}, notImplemented},
      {"other method", {}, {"toggleFullScreen", true}, notImplemented},
      {"case differs", {}, {"SetFullScreen", true}, notImplemented},
      {"false when normal", {}, {"setFullScreen", false}, success},
      {"true", {}, {"setFullScreen", true}, success},
      {"true twice", {{"setFullScreen", true}}, {"setFullScreen", true}, success},
  };
  ExpectAnswers(windowChannelName, cases);
}

TEST_F(HostWindowTest, FullScreenCoversTheMonitorWithoutFrameAndLeavingRestoresTheWindow) {
  OpenAndShow();
  HWND hwnd = window->NativeHandle();
  const RECT before = WindowRect(hwnd);
  const LONG styleBefore = GetWindowLongW(hwnd, GWL_STYLE);

  // False while normal changes nothing.
  EXPECT_EQ(Call(windowChannelName, {"setFullScreen", false}), success);
  EXPECT_TRUE(SameRect(WindowRect(hwnd), before));
  EXPECT_EQ(GetWindowLongW(hwnd, GWL_STYLE), styleBefore);

  EXPECT_EQ(Call(windowChannelName, {"setFullScreen", true}), success);
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  GetMonitorInfoW(MonitorFromWindow(hwnd, MONITOR_DEFAULTTONEAREST), &monitor);
  EXPECT_TRUE(SameRect(WindowRect(hwnd), monitor.rcMonitor));
  const LONG style = GetWindowLongW(hwnd, GWL_STYLE);
  EXPECT_EQ(style & (WS_CAPTION | WS_THICKFRAME | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX), 0);
  EXPECT_NE(style & WS_VISIBLE, 0);

  // A second "true" keeps the placement saved by the first.
  EXPECT_EQ(Call(windowChannelName, {"setFullScreen", true}), success);
  EXPECT_EQ(Call(windowChannelName, {"setFullScreen", false}), success);
  EXPECT_TRUE(SameRect(WindowRect(hwnd), before));
  EXPECT_EQ(GetWindowLongW(hwnd, GWL_STYLE), styleBefore);
}

// The handler is called directly here and the window read before any other
// message runs: without a window manager, Wine's X11 driver later takes the
// geometry events of the earlier full-screen size for the user restoring
// the window and restores it, which the system would not do.
TEST_F(HostWindowTest, LeavingFullScreenEnteredFromAMaximizedWindowGivesAMaximizedWindow) {
  OpenAndShow();
  HWND hwnd = window->NativeHandle();
  ShowWindow(hwnd, SW_MAXIMIZE);
  ASSERT_TRUE(IsZoomed(hwnd));
  const RECT maximized = WindowRect(hwnd);

  EXPECT_EQ(SetFullScreen(true), success);
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  GetMonitorInfoW(MonitorFromWindow(hwnd, MONITOR_DEFAULTTONEAREST), &monitor);
  EXPECT_TRUE(SameRect(WindowRect(hwnd), monitor.rcMonitor));
  EXPECT_EQ(SetFullScreen(false), success);
  EXPECT_TRUE(IsZoomed(hwnd));
  EXPECT_TRUE(SameRect(WindowRect(hwnd), maximized));
}

TEST_F(HostWindowTest, EveryChangeOfFullScreenIsToldToTheModule) {
  OpenAndShow();
  for (const bool fullScreen : {false, true, true, false}) Call(windowChannelName, {"setFullScreen", fullScreen});
  EXPECT_EQ(ToldToTheModule(),
            (std::vector<MethodCall>{{"fullScreenChanged", true}, {"fullScreenChanged", false}}))
      << "the changes only, as they happened";
}

// A maximise or restore through the window manager (the taskbar's menu, a
// shortcut) ends full screen, and the module hears of it; a minimized
// full-screen window that comes back stays full screen. The window is read
// before any other message runs (see the test above).
TEST_F(HostWindowTest, AMaximiseOrRestoreThroughTheWindowManagerEndsFullScreenAndTellsTheModule) {
  struct Case {
    const char* what;
    bool minimizedFirst;
    WPARAM command;
    bool zoomed;      // afterwards
    bool fullScreen;  // afterwards: on the whole monitor without a frame
    std::vector<MethodCall> told;  // after entering full screen
  };
  const std::vector<Case> cases = {
      {"maximise", false, SC_MAXIMIZE, true, false, {{"fullScreenChanged", false}}},
      {"restore", false, SC_RESTORE, false, false, {{"fullScreenChanged", false}}},
      {"restore after minimize", true, SC_RESTORE, false, true, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    OpenAndShow();
    HWND hwnd = window->NativeHandle();
    SetWindowPos(hwnd, nullptr, 40, 50, 800, 600, SWP_NOZORDER);
    const RECT before = WindowRect(hwnd);
    const LONG styleBefore = GetWindowLongW(hwnd, GWL_STYLE);
    ASSERT_EQ(SetFullScreen(true), success);
    const std::size_t toldBefore = ToldToTheModule().size();
    if (c.minimizedFirst) ShowWindow(hwnd, SW_MINIMIZE);

    SendMessageW(hwnd, WM_SYSCOMMAND, c.command, 0);
    EXPECT_EQ(IsZoomed(hwnd) != 0, c.zoomed);
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    GetMonitorInfoW(MonitorFromWindow(hwnd, MONITOR_DEFAULTTONEAREST), &monitor);
    EXPECT_EQ(SameRect(WindowRect(hwnd), monitor.rcMonitor), c.fullScreen);
    EXPECT_EQ((GetWindowLongW(hwnd, GWL_STYLE) & WS_CAPTION) == 0, c.fullScreen);
    if (!c.fullScreen && !c.zoomed) {
      EXPECT_TRUE(SameRect(WindowRect(hwnd), before)) << "the window as it was";
      EXPECT_EQ(GetWindowLongW(hwnd, GWL_STYLE), styleBefore);
    }
    const std::vector<MethodCall> told = ToldToTheModule();
    EXPECT_EQ(std::vector<MethodCall>(told.begin() + static_cast<std::ptrdiff_t>(toldBefore), told.end()), c.told);

    // The module's own way out afterwards changes nothing more when full
    // screen is over already.
    EXPECT_EQ(SetFullScreen(false), success);
    EXPECT_EQ(IsZoomed(hwnd) != 0, c.zoomed);
    window.reset();
  }
}

TEST_F(HostWindowTest, SoundChannelAnswers) {
  const std::vector<ChannelCase> cases = {
      {"play before load", {}, {"play", nullptr}, notPlayed},
      {"play after an empty load", {{"load", Bytes{}}}, {"play", nullptr}, notPlayed},
      {"empty load", {}, {"load", Bytes{}}, success},
      {"load", {}, {"load", wav}, success},
      {"play after load", {{"load", wav}}, {"play", nullptr}, success},
      {"load of a text", {}, {"load", "centre.wav"}, badArgument},
      {"load of no argument", {}, {"load", nullptr}, badArgument},
      {"load of a list of integers", {}, {"load", ChannelValue::List{82, 73}}, badArgument},
      {"play after a refused load", {{"load", "centre.wav"}}, {"play", nullptr}, notPlayed},
      {"other method", {{"load", wav}}, {"stop", nullptr}, notImplemented},
      {"case differs", {{"load", wav}}, {"Play", nullptr}, notImplemented},
  };
  ExpectAnswers(soundChannelName, cases);
}

// --- URL launcher -------------------------------------------------------------------

// Makes the shell open links of one scheme with `command` for one scope, as
// a browser or mail program registers itself; what was there comes back.
class ProtocolHandler {
 public:
  ProtocolHandler(const std::wstring& scheme, const std::wstring& command) : _scheme(scheme) {
    HKEY existing = nullptr;
    _existed = RegOpenKeyExW(HKEY_CLASSES_ROOT, scheme.c_str(), 0, KEY_READ, &existing) == ERROR_SUCCESS;
    if (_existed) RegCloseKey(existing);
    RegCreateKeyExW(HKEY_CLASSES_ROOT, (scheme + L"\\shell\\open\\command").c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                    nullptr, &_handle, nullptr);
    wchar_t saved[1024];
    DWORD size = sizeof saved;
    if (RegQueryValueExW(_handle, nullptr, nullptr, nullptr, reinterpret_cast<BYTE*>(saved), &size) == ERROR_SUCCESS) {
      _saved = std::wstring(saved, size / sizeof(wchar_t)).c_str();
    }
    Set(command);
  }
  ~ProtocolHandler() {
    if (_saved) {
      Set(*_saved);
    } else {
      RegDeleteValueW(_handle, nullptr);
    }
    RegCloseKey(_handle);
    if (!_existed) RegDeleteTreeW(HKEY_CLASSES_ROOT, _scheme.c_str());
  }

 private:
  void Set(const std::wstring& command) {
    RegSetValueExW(_handle, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(command.c_str()),
                   static_cast<DWORD>((command.size() + 1) * sizeof(wchar_t)));
  }
  std::wstring _scheme;
  bool _existed = false;
  HKEY _handle = nullptr;
  std::optional<std::wstring> _saved;
};

// The text in `path` once a program has written a whole line there, within
// twenty seconds; none otherwise.
std::optional<std::string> LineWritten(const std::wstring& folder, const std::wstring& path) {
  HANDLE change = FindFirstChangeNotificationW(folder.c_str(), FALSE,
                                               FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_LAST_WRITE);
  const ULONGLONG deadline = GetTickCount64() + 20000;
  std::optional<std::string> line;
  for (;;) {
    std::ifstream file{std::filesystem::path(path)};
    std::string text;
    if (file && std::getline(file, text) && !file.eof()) {
      line = text.substr(0, text.find_last_not_of("\r ") + 1);
      break;
    }
    const ULONGLONG now = GetTickCount64();
    if (now >= deadline || change == INVALID_HANDLE_VALUE) break;
    WaitForSingleObject(change, static_cast<DWORD>(std::min<ULONGLONG>(deadline - now, 500)));
    FindNextChangeNotification(change);
  }
  if (change != INVALID_HANDLE_VALUE) FindCloseChangeNotification(change);
  return line;
}

// Web and mail links reach the shell exactly as given; anything else (other
// schemes, paths, no scheme, a NUL inside) is refused and never reaches it,
// even a scheme that has a program to open it.
TEST_F(HostWindowTest, TheUrlLauncherHandsOnlyWebAndMailLinksToTheShell) {
  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  const std::wstring folder = std::wstring(temp) + L"zentik-url-launcher";
  CreateDirectoryW(folder.c_str(), nullptr);
  const std::wstring opened = folder + L"\\opened.txt";
  // Every scheme here opens with a program that writes down what it got.
  const std::wstring recorder = L"C:\\windows\\system32\\cmd.exe /c echo %1> " + opened;
  std::vector<std::unique_ptr<ProtocolHandler>> handlers;
  for (const wchar_t* scheme : {L"http", L"https", L"mailto", L"zentik-test"}) {
    handlers.push_back(std::make_unique<ProtocolHandler>(scheme, recorder));
  }
  const ChannelReply refused = ErrorReply{"bad_argument", "launch takes an http, https or mailto URL", {}};
  struct Case {
    ChannelValue url;
    ChannelReply reply;
  };
  const std::vector<Case> cases = {
      {"https://zentik.example/scoreboard", SuccessReply{true}},
      {"http://zentik.example/", SuccessReply{true}},
      {"mailto:team@zentik.example", SuccessReply{true}},
      {"HTTPS://ZENTIK.EXAMPLE/", SuccessReply{true}},
      {"zentik-test:open", refused},
      {"javascript:alert(1)", refused},
      {"C:\\zentik\\no-such-program.exe", refused},
      {"zentik.example", refused},
      {"", refused},
      {std::string("https://zentik.example/\0.exe", 28), refused},
      {nullptr, refused},
      {ChannelValue::List{"https://zentik.example/"}, refused},
  };
  OpenAndShow();
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.url));
    DeleteFileW(opened.c_str());
    EXPECT_EQ(Call(urlLauncherChannelName, {"launch", c.url}), c.reply);
    if (c.reply == refused) continue;
    EXPECT_EQ(LineWritten(folder, opened), c.url.get<std::string>());
  }
  EXPECT_EQ(Call(urlLauncherChannelName, {"open", "https://zentik.example/"}), notImplemented);
  DeleteFileW(opened.c_str());
  RemoveDirectoryW(folder.c_str());
}

TEST_F(HostWindowTest, PlayStartsTheBytesFromMemoryInTheBackgroundAndAFailureIsReported) {
  OpenAndShow();
  ASSERT_EQ(Call(soundChannelName, {"load", wav}), success);
  events.clear();
  EXPECT_EQ(Call(soundChannelName, {"play", nullptr}), success);
  // SND_MEMORY | SND_NODEFAULT | SND_ASYNC, from the loaded bytes
  EXPECT_EQ(events, std::vector<std::string>{"play flags 7"});
  EXPECT_EQ(playing, wav);

  // The system refusing the bytes is "not_played", and the bytes are kept
  // for the next try.
  playResult = FALSE;
  EXPECT_EQ(Call(soundChannelName, {"play", nullptr}), notPlayed);
  playResult = TRUE;
  EXPECT_EQ(Call(soundChannelName, {"play", nullptr}), success);
}

TEST_F(HostWindowTest, LoadStopsThePlayingSoundBeforeItsBytesChange) {
  OpenAndShow();
  ASSERT_EQ(Call(soundChannelName, {"load", wav}), success);
  ASSERT_EQ(Call(soundChannelName, {"play", nullptr}), success);
  events.clear();
  EXPECT_EQ(Call(soundChannelName, {"load", otherWav}), success);
  EXPECT_EQ(events, std::vector<std::string>{"stop"});
}

TEST_F(HostWindowTest, ClosingStopsTheSoundBeforeTheEngineGoesAndRemovesTheChannels) {
  OpenAndShow();
  ASSERT_EQ(Call(soundChannelName, {"load", wav}), success);
  ASSERT_EQ(Call(soundChannelName, {"play", nullptr}), success);
  events.clear();
  window->SetExitOnClose(true);
  SendMessageW(window->NativeHandle(), WM_CLOSE, 0, 0);
  EXPECT_EQ(window->NativeHandle(), nullptr);
  EXPECT_EQ(events, (std::vector<std::string>{"stop", "engine shut down"}));
  EXPECT_EQ(ZentikTestEngineCurrent(), nullptr);
  // Only the URL launcher's channel, which lives as long as the engine, was
  // still there when the engine went.
  std::vector<std::string> left;
  for (int i = 0; ZentikTestEngineChannelLeftAtShutdown(i); ++i) left.push_back(ZentikTestEngineChannelLeftAtShutdown(i));
  EXPECT_EQ(left, std::vector<std::string>{urlLauncherChannelName});

  // The quit message ends the loop; the class stays registered while the
  // window object lives and goes with it.
  MSG message;
  EXPECT_TRUE(PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
  EXPECT_EQ(message.wParam, 0u);
  EXPECT_TRUE(Win32Window::IsClassRegistered());
  window.reset();
  EXPECT_FALSE(Win32Window::IsClassRegistered());
  WNDCLASSW info{};
  EXPECT_FALSE(GetClassInfoW(nullptr, windowClassName, &info));
}

TEST_F(HostWindowTest, DestroyingAnOpenWindowStillStopsTheSoundBeforeTheEngineGoes) {
  OpenAndShow();
  ASSERT_EQ(Call(soundChannelName, {"load", wav}), success);
  ASSERT_EQ(Call(soundChannelName, {"play", nullptr}), success);
  events.clear();
  window.reset();
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.front(), "stop");
  EXPECT_EQ(events.back(), "engine shut down");
}

TEST_F(HostWindowTest, TheTitleBarIsThemedAsTheWindowOpensAndAgainAtEveryColourChange) {
  ThemeValue dark(0);
  attributesSet.clear();
  attributedWindows.clear();
  window = std::make_unique<HostWindow>(Settings(), &FakePlaySound, &RecordAttribute);
  ASSERT_TRUE(window->Open(L"Zentik Scoreboard", {10, 10}, {1200, 760}));
  HWND hwnd = window->NativeHandle();
  EXPECT_EQ(attributesSet, (std::vector<std::pair<DWORD, BOOL>>{{20, TRUE}}));
  EXPECT_EQ(attributedWindows, std::vector<HWND>{hwnd});

  ThemeValue light(1);
  SendMessageW(hwnd, WM_DWMCOLORIZATIONCOLORCHANGED, 0, 0);
  EXPECT_EQ(attributesSet, (std::vector<std::pair<DWORD, BOOL>>{{20, TRUE}, {20, FALSE}}));
}

TEST_F(HostWindowTest, AFailingViewControllerIsReportedAndNoWindowIsShown) {
  SetEnvironmentVariableW(L"ZENTIK_TEST_ENGINE_FAIL_VIEW", L"1");
  ::testing::internal::CaptureStderr();
  window = std::make_unique<HostWindow>(Settings(), &FakePlaySound);
  const bool opened = window->Open(L"Zentik Scoreboard", {10, 10}, {1200, 760});
  const std::string errors = ::testing::internal::GetCapturedStderr();
  EXPECT_FALSE(opened);
  EXPECT_EQ(errors, "Failed to create view controller.\n");
  ASSERT_NE(window->NativeHandle(), nullptr);
  EXPECT_FALSE(IsWindowVisible(window->NativeHandle()));
  PumpUntil([] { return false; });
  EXPECT_FALSE(IsWindowVisible(window->NativeHandle()));
}

// --- title bar ---------------------------------------------------------------------

TEST(SystemTheme, TheTitleBarFollowsTheUsersAppMode) {
  struct Case {
    std::optional<DWORD> lightTheme;
    std::vector<std::pair<DWORD, BOOL>> set;
  };
  const std::vector<Case> cases = {
      {1, {{20, FALSE}}},
      {0, {{20, TRUE}}},
      {2, {{20, FALSE}}},
      {std::nullopt, {}},
  };
  for (const auto& c : cases) {
    ThemeValue value(c.lightTheme);
    attributesSet.clear();
    ApplySystemTheme(GetDesktopWindow(), &RecordAttribute);
    EXPECT_EQ(attributesSet, c.set) << (c.lightTheme ? std::to_string(*c.lightTheme) : "no value");
  }
}

TEST(SystemTheme, AValueOfAnotherTypeSetsNothing) {
  ThemeValue value(std::nullopt);
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, personalizeKey, 0, KEY_SET_VALUE, &key), ERROR_SUCCESS);
  const wchar_t text[] = L"0";
  RegSetValueExW(key, L"AppsUseLightTheme", 0, REG_SZ, reinterpret_cast<const BYTE*>(text), sizeof text);
  RegCloseKey(key);
  attributesSet.clear();
  ApplySystemTheme(GetDesktopWindow(), &RecordAttribute);
  EXPECT_TRUE(attributesSet.empty());
}

// --- command line --------------------------------------------------------------------

TEST(CommandLine, ArgumentsAfterTheProgramsNameArriveAsUtf8InOrder) {
  struct Case {
    const wchar_t* commandLine;
    std::vector<std::string> arguments;
  };
  const std::vector<Case> cases = {
      {L"zentik_scoreboard.exe", {}},
      {L"zentik_scoreboard.exe --port \"COM 5\"", {"--port", "COM 5"}},
      {L"\"C:\\Program Files\\zentik_scoreboard.exe\" Sch\u00fctze \u20ac", {"Sch\xc3\xbctze", "\xe2\x82\xac"}},
      {L"zentik_scoreboard.exe a \"\" b", {"a", "", "b"}},
      {L"zentik_scoreboard.exe a \xD800 b", {"a", "", "b"}},
      {L"zentik_scoreboard.exe \xDC00x \xD83D\xDE00", {"", "\xf0\x9f\x98\x80"}},
  };
  for (const auto& c : cases) EXPECT_EQ(CommandLineArguments(c.commandLine), c.arguments);
}

TEST(CommandLine, ToUtf8ConvertsAtMost32767UnitsAndRefusesInvalidText) {
  EXPECT_EQ(ToUtf8(nullptr), "");
  EXPECT_EQ(ToUtf8(L""), "");
  EXPECT_EQ(ToUtf8(L"Centre"), "Centre");
  EXPECT_EQ(ToUtf8(L"\xD83D"), "");         // a lone high surrogate
  EXPECT_EQ(ToUtf8(L"ok\xDE00"), "");       // a lone low surrogate
  const std::wstring longText(40000, L'a');
  EXPECT_EQ(ToUtf8(longText.c_str()), std::string(32767, 'a'));
  // A pair cut in two by the limit leaves a lone surrogate: not text.
  std::wstring cut(32766, L'a');
  cut += L"\xD83D\xDE00";
  EXPECT_EQ(ToUtf8(cut.c_str()), "");
}

TEST(CommandLine, TheLaunchSettingsPointIntoTheDataFolder) {
  const LaunchSettings settings = LaunchSettings::FromDataFolder(L"data", {"x"});
  EXPECT_EQ(settings.assetsPath, std::wstring(L"data\\") + assetFolderName);
  EXPECT_EQ(settings.icuDataPath, L"data\\icudtl.dat");
  EXPECT_EQ(settings.aotLibraryPath, L"data\\app.so");
  EXPECT_EQ(settings.entryPoint, "");
  EXPECT_EQ(settings.entryPointArguments, std::vector<std::string>{"x"});
}

}  // namespace
}  // namespace zentik::host
