// The main window with the test engine in this process, under Wine on a
// private X server: creation, the first frame, the embedded view, the
// channels, closing, the title-bar theme and the command-line helpers.

#include <gtest/gtest.h>

#include <cstring>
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
std::vector<std::uint8_t> playing;  // a copy of what the fake plays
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
    playing.assign(playingFrom, playingFrom + 4);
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

  // Later frames (a resize makes one) do not show the window again.
  SetWindowPos(window->NativeHandle(), nullptr, 0, 0, 900, 700, SWP_NOMOVE | SWP_NOZORDER);
  ASSERT_TRUE(PumpUntil([&] { return ZentikTestEngineFramesPresented(engine) >= 2; }));
  EXPECT_EQ(ZentikTestEngineMessagesOffered(engine, WM_SHOWWINDOW), 1);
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
  auto call = [&](bool fullScreen) {
    std::optional<Bytes> reply;
    MethodResult result(BinaryReply("test", [&](std::optional<Bytes> bytes) { reply = std::move(bytes); }));
    window->HandleWindowCall({"setFullScreen", fullScreen}, result);
    return reply ? decodeReply(*reply) : std::nullopt;
  };

  EXPECT_EQ(call(true), success);
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  GetMonitorInfoW(MonitorFromWindow(hwnd, MONITOR_DEFAULTTONEAREST), &monitor);
  EXPECT_TRUE(SameRect(WindowRect(hwnd), monitor.rcMonitor));
  EXPECT_EQ(call(false), success);
  EXPECT_TRUE(IsZoomed(hwnd));
  EXPECT_TRUE(SameRect(WindowRect(hwnd), maximized));
}

TEST_F(HostWindowTest, SoundChannelAnswers) {
  const Bytes wav = {'R', 'I', 'F', 'F', 1, 2, 3, 4};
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

TEST_F(HostWindowTest, PlayStartsTheBytesFromMemoryInTheBackgroundAndAFailureIsReported) {
  OpenAndShow();
  ASSERT_EQ(Call(soundChannelName, {"load", Bytes{1, 2, 3, 4}}), success);
  events.clear();
  EXPECT_EQ(Call(soundChannelName, {"play", nullptr}), success);
  // SND_MEMORY | SND_NODEFAULT | SND_ASYNC
  EXPECT_EQ(events, std::vector<std::string>{"play flags 7"});

  // The system refusing the bytes is "not_played", and the bytes are kept
  // for the next try.
  playResult = FALSE;
  EXPECT_EQ(Call(soundChannelName, {"play", nullptr}), notPlayed);
  playResult = TRUE;
  EXPECT_EQ(Call(soundChannelName, {"play", nullptr}), success);
}

TEST_F(HostWindowTest, LoadStopsThePlayingSoundBeforeItsBytesChange) {
  OpenAndShow();
  ASSERT_EQ(Call(soundChannelName, {"load", Bytes{1, 2, 3, 4}}), success);
  ASSERT_EQ(Call(soundChannelName, {"play", nullptr}), success);
  events.clear();
  EXPECT_EQ(Call(soundChannelName, {"load", Bytes{5, 6, 7, 8}}), success);
  EXPECT_EQ(events, std::vector<std::string>{"stop"});
}

TEST_F(HostWindowTest, ClosingStopsTheSoundBeforeTheEngineGoesAndRemovesTheChannels) {
  OpenAndShow();
  ASSERT_EQ(Call(soundChannelName, {"load", Bytes{1, 2, 3, 4}}), success);
  ASSERT_EQ(Call(soundChannelName, {"play", nullptr}), success);
  events.clear();
  window->SetExitOnClose(true);
  SendMessageW(window->NativeHandle(), WM_CLOSE, 0, 0);
  EXPECT_EQ(window->NativeHandle(), nullptr);
  EXPECT_EQ(events, (std::vector<std::string>{"stop", "engine shut down"}));
  EXPECT_EQ(ZentikTestEngineCurrent(), nullptr);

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
  ASSERT_EQ(Call(soundChannelName, {"load", Bytes{1, 2, 3, 4}}), success);
  ASSERT_EQ(Call(soundChannelName, {"play", nullptr}), success);
  events.clear();
  window.reset();
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.front(), "stop");
  EXPECT_EQ(events.back(), "engine shut down");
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

std::vector<std::pair<DWORD, BOOL>> attributesSet;

HRESULT WINAPI RecordAttribute(HWND, DWORD attribute, LPCVOID value, DWORD size) {
  EXPECT_EQ(size, 4u);
  attributesSet.emplace_back(attribute, *static_cast<const BOOL*>(value));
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
