// The real engine (zentik_engine.dll, Qt for Windows) driven through the
// desktop embedding interface exactly as the host drives it, inside a plain
// Win32 message loop of this program's own, with the loop probe module
// (loop_probe_module.cpp): Qt's posted events, timers and deferred
// deletions, and our scheduler, all run in that loop; the view is a child
// of the window it is put in, fills it and follows its size; the first
// frame is reported; a native plugin registered through the engine's
// registrar serves the module; the view's window is made without Qt's probe
// of the graphics adapter (Direct3D 9 brought up), which costs a start more
// than 150 ms under Wine and the view does not need.
// Under Wine, on a private X server.

#include <gtest/gtest.h>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cstring>
#include <functional>
#include <set>
#include <string>

#include "host/windows/plugins/url_launcher_plugin.h"
#include "platform/engine/desktop_embedding.h"
#include "tests/host/windows/engine/loop_probe.h"

namespace {

// Runs this thread's message loop, the only loop there is, until `done` or
// until a generous bound has passed (a hung engine fails instead of hanging).
bool PumpUntil(const std::function<bool()>& done) {
  const ULONGLONG deadline = GetTickCount64() + 20000;
  while (!done()) {
    if (GetTickCount64() > deadline) return false;
    MSG message;
    if (MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT) == WAIT_TIMEOUT) continue;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
  }
  return true;
}

LRESULT CALLBACK TopLevelProcedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  return DefWindowProcW(hwnd, message, wparam, lparam);
}

HWND MakeTopLevel(int width, int height) {
  WNDCLASSW windowClass{};
  windowClass.lpfnWndProc = TopLevelProcedure;
  windowClass.hInstance = GetModuleHandleW(nullptr);
  windowClass.lpszClassName = L"ZENTIK_ENGINE_TEST_TOP";
  RegisterClassW(&windowClass);
  return CreateWindowExW(0, windowClass.lpszClassName, L"engine test", WS_OVERLAPPEDWINDOW, 0, 0, width, height,
                         nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
}

// Qt's platform plugin probes the adapter through Direct3DCreate9; every
// engine's plugin is pointed at this stand-in, which counts the calls of the
// whole run and makes the probe find no adapter.
int direct3DCreations = 0;

void* WINAPI CountDirect3DCreation(UINT) {
  ++direct3DCreations;
  return nullptr;
}

// Points `module`'s import of `function` from `library` at `replacement`.
bool RedirectImport(HMODULE module, const char* library, const char* function, void* replacement) {
  auto* base = reinterpret_cast<BYTE*>(module);
  const auto* headers = reinterpret_cast<IMAGE_NT_HEADERS*>(base + reinterpret_cast<IMAGE_DOS_HEADER*>(base)->e_lfanew);
  const IMAGE_DATA_DIRECTORY& imports = headers->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  for (auto* from = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress); from->Name; ++from) {
    if (_stricmp(reinterpret_cast<const char*>(base + from->Name), library) != 0) continue;
    auto* name = reinterpret_cast<IMAGE_THUNK_DATA*>(base + from->OriginalFirstThunk);
    auto* slot = reinterpret_cast<IMAGE_THUNK_DATA*>(base + from->FirstThunk);
    for (; name->u1.AddressOfData; ++name, ++slot) {
      if (IMAGE_SNAP_BY_ORDINAL(name->u1.Ordinal)) continue;
      const auto* named = reinterpret_cast<IMAGE_IMPORT_BY_NAME*>(base + name->u1.AddressOfData);
      if (std::strcmp(reinterpret_cast<const char*>(named->Name), function) != 0) continue;
      DWORD was = 0;
      if (!VirtualProtect(&slot->u1.Function, sizeof slot->u1.Function, PAGE_READWRITE, &was)) return false;
      slot->u1.Function = reinterpret_cast<ULONG_PTR>(replacement);
      VirtualProtect(&slot->u1.Function, sizeof slot->u1.Function, was, &was);
      return true;
    }
  }
  return false;
}

RECT ClientOf(HWND window) {
  RECT rect{};
  GetClientRect(window, &rect);
  return rect;
}

class EngineLoop : public ::testing::Test {
 protected:
  void SetUp() override {
    top = MakeTopLevel(640, 480);
    ASSERT_NE(top, nullptr);
    ZentikEngineProperties properties{};
    properties.structSize = sizeof properties;
    properties.assetsPath = L"engine_probe\\assets";
    // No such file: this engine needs no ICU data.
    properties.icuDataPath = L"engine_probe\\icudtl.dat";
    properties.aotLibraryPath = L"engine_probe\\app.so";
    ZentikEngineRef engine = ZentikEngineCreate(&properties);
    ASSERT_NE(engine, nullptr);
    // The platform plugin is loaded now; the view's window is not made yet.
    HMODULE plugin = GetModuleHandleW(L"qwindows.dll");
    ASSERT_NE(plugin, nullptr);
    ASSERT_TRUE(RedirectImport(plugin, "d3d9.dll", "Direct3DCreate9", reinterpret_cast<void*>(&CountDirect3DCreation)));
    ZentikMessengerSetCallback(ZentikEngineGetMessenger(engine), probeChannel, &EngineLoop::OnProbe, this);
    // As the host registers it.
    UrlLauncherPluginRegisterWithRegistrar(ZentikEngineGetPluginRegistrar(engine, urlLauncherPluginName));
    const RECT client = ClientOf(top);
    controller = ZentikViewControllerCreate(client.right, client.bottom, engine);
    ASSERT_NE(controller, nullptr);
    view = static_cast<HWND>(ZentikViewGetNativeWindow(ZentikViewControllerGetView(controller)));
    ASSERT_NE(view, nullptr);
    // What the host does with the view (setContent), then the first frame.
    SetParent(view, top);
    MoveWindow(view, 0, 0, client.right, client.bottom, TRUE);
    ZentikEngineSetNextFrameCallback(ZentikViewControllerGetEngine(controller), &EngineLoop::OnFrame, this);
    ZentikViewControllerForceRedraw(controller);
  }

  void TearDown() override {
    if (controller) ZentikViewControllerDestroy(controller);
    if (top) DestroyWindow(top);
  }

  static void ZENTIK_EMBEDDING_CALL OnProbe(ZentikMessengerRef messenger, const char*, const uint8_t* message,
                                            size_t size, ZentikMessageResponseRef response, void* self) {
    static_cast<EngineLoop*>(self)->reports.insert(std::string(reinterpret_cast<const char*>(message), size));
    ZentikMessengerSendResponse(messenger, response, nullptr, 0);
  }

  static void ZENTIK_EMBEDDING_CALL OnFrame(void* self) {
    auto* test = static_cast<EngineLoop*>(self);
    ++test->frames;
    ShowWindow(test->top, SW_SHOWNORMAL);
  }

  HWND Content() const { return GetWindow(view, GW_CHILD); }

  HWND top = nullptr;
  HWND view = nullptr;
  ZentikViewControllerRef controller = nullptr;
  std::set<std::string> reports;
  int frames = 0;
};

TEST_F(EngineLoop, QtsEventsTimersDeletionsOurSchedulerAndThePluginsRunInTheHostsOwnLoop) {
  const std::set<std::string> expected = {probeDeletedFromEntry, probeDeletedFromTimer, probePosted,
                                          probeTimer,            probeSchedulerPost,    probeSchedulerTimer,
                                          // a file link is refused: the plugin itself answered
                                          probeUrlLauncherPrefix "bad_argument"};
  EXPECT_TRUE(PumpUntil([&] { return reports == expected; }));
  EXPECT_EQ(reports, expected);
}

TEST_F(EngineLoop, TheFirstFrameIsReportedOnceAndTheViewThenShowsInTheWindow) {
  ASSERT_TRUE(PumpUntil([&] { return frames > 0; }));
  EXPECT_TRUE(IsWindowVisible(top));
  // The module's view is a native child inside the engine's view window.
  HWND content = Content();
  ASSERT_NE(content, nullptr);
  EXPECT_EQ(GetAncestor(content, GA_ROOT), top);
  EXPECT_TRUE(GetWindowLongW(content, GWL_STYLE) & WS_CHILD);

  // Its picture reaches the screen once Qt has painted it there.
  const RECT client = ClientOf(top);
  COLORREF seen = CLR_INVALID;
  const COLORREF painted = RGB((probeViewColour >> 16) & 0xff, (probeViewColour >> 8) & 0xff, probeViewColour & 0xff);
  EXPECT_TRUE(PumpUntil([&] {
    HDC dc = GetDC(top);
    seen = GetPixel(dc, client.right / 2, client.bottom / 2);
    ReleaseDC(top, dc);
    return seen == painted;
  })) << std::hex << seen;
  // That picture was a later frame; it was not reported again.
  EXPECT_EQ(frames, 1);
  // Its window was made without a look at the graphics adapter.
  EXPECT_EQ(direct3DCreations, 0);
}

TEST_F(EngineLoop, TheViewFillsTheWindowAndFollowsItsSize) {
  ASSERT_TRUE(PumpUntil([&] { return frames > 0 && Content() != nullptr; }));
  auto fills = [&] {
    const RECT outer = ClientOf(top), inner = ClientOf(Content());
    return inner.right == outer.right && inner.bottom == outer.bottom;
  };
  EXPECT_TRUE(PumpUntil(fills));
  // The host moves the view window over its new client area.
  SetWindowPos(top, nullptr, 0, 0, 900, 700, SWP_NOMOVE | SWP_NOZORDER);
  const RECT client = ClientOf(top);
  MoveWindow(view, 0, 0, client.right, client.bottom, TRUE);
  EXPECT_TRUE(PumpUntil(fills));
  EXPECT_EQ(ClientOf(Content()).right, client.right);
}

}  // namespace
