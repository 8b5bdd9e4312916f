/*
 * Implements the engine's embedding interface with painted frames and recorded calls, so that a
 * test can run the host and observe it. A view controller takes over the engine and opens a child
 * window whose posted messages drive it: a present message paints a numbered frame and fires the
 * next-frame callback, a deliver message hands test data to the channel's handler. What the host
 * offers or sends is recorded in the engine and read back through the test controls. An engine
 * ends in ShutDown, which leaves the names of channels still registered in state that outlives it.
 */
#define ZENTIK_EMBEDDING_IMPLEMENTATION
#include "host/windows/test_engine/test_engine.h"
#include "platform/engine/monitor_dpi.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// Posted to the view rather than sent, so that frames and deliveries happen from the message loop
// and not inside the call that asked for them.
constexpr UINT presentMessage = WM_APP + 1;
constexpr UINT deliverMessage = WM_APP + 2;
constexpr const wchar_t* viewClassName = L"ZENTIK_TEST_ENGINE_VIEW";

// Does not own the engine: set by ZentikEngineCreate, and cleared by ShutDown only if it still
// names the engine that is ending.
ZentikEngineRef currentEngine = nullptr;
ZentikVoidCallback shutdownObserver = nullptr;
void* shutdownObserverData = nullptr;
std::vector<std::string> channelsLeftAtShutdown;
bool framesOnResize = true;

std::string Narrow(const wchar_t* text) {
  if (!text) return {};
  const int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  // With a length of -1 the count includes the terminator: "ab" gives 3 and a string of 2, whose
  // own terminator takes the last byte written. Empty text gives 1, a failure 0.
  if (n <= 1) return {};
  std::string result(static_cast<std::size_t>(n - 1), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, -1, result.data(), n, nullptr, nullptr);
  return result;
}

// Read from the process's environment itself (not the C runtime's copy made
// at start), so that a test may change it.
bool EnvironmentSet(const wchar_t* name) {
  wchar_t value[8];
  // Gives the length without the terminator when the value fits, the needed size when it does not,
  // and 0 when it is unset or empty. So "1" counts as set, while "0" and anything of 8 or more
  // characters do not.
  const DWORD n = GetEnvironmentVariableW(name, value, 8);
  return n > 0 && n < 8 && std::wstring(value) != L"0";
}

// A test's message on its way through the window's queue; it holds copies of the name and bytes
// because the sender's may be gone by the time it is delivered.
struct PendingMessage {
  std::string channel;
  std::vector<std::uint8_t> bytes;
  ZentikTestReplyCallback reply;
  void* userData;
};

}  // namespace

// Made by Deliver for one message and freed by ZentikMessengerSendResponse, so a handler may
// answer with it once only.
struct ZentikMessageResponse {
  ZentikTestReplyCallback reply;
  void* userData;
};

struct ZentikMessenger {
  struct Entry {
    ZentikMessageCallback callback;
    void* userData;
  };
  struct Sent {
    std::string channel;
    std::vector<std::uint8_t> bytes;
  };
  std::map<std::string, Entry> callbacks;
  std::vector<Sent> sentToModule;
};

struct ZentikPluginRegistrar {
  ZentikMessenger* messenger;
};

// Its messenger is handed out by address, to registrars among others, so the engine stays in place
// on the heap and only its ownership moves.
struct ZentikEngine {
  std::string assetsPath, icuDataPath, aotLibraryPath, entryPoint;
  std::vector<std::string> arguments;
  ZentikMessenger messenger;
  std::map<std::string, std::unique_ptr<ZentikPluginRegistrar>> registrars;
  std::vector<std::string> registrarNames;
  ZentikVoidCallback nextFrame = nullptr;
  void* nextFrameData = nullptr;
  int framesPresented = 0;
  int fontReloads = 0;
  std::map<unsigned, int> offered;
  std::map<unsigned, intptr_t> consumed;
  HWND view = nullptr;  // set while a view controller runs the engine
};

struct ZentikView {
  HWND window = nullptr;
  HBITMAP frame = nullptr;
  SIZE frameSize{};
  bool presentPending = false;
};

struct ZentikViewController {
  std::unique_ptr<ZentikEngine> engine;
  ZentikView view;
};

namespace {

void WriteReport(const ZentikEngine& engine) {
  const char* path = std::getenv("ZENTIK_TEST_ENGINE_REPORT");
  if (!path || !*path) return;
  FILE* file = std::fopen(path, "w");
  if (!file) return;
  std::fprintf(file, "assets %s\nicu %s\naot %s\nentry %s\n", engine.assetsPath.c_str(), engine.icuDataPath.c_str(),
               engine.aotLibraryPath.c_str(), engine.entryPoint.c_str());
  // Each argument as hex, so that spaces and empty arguments read back exactly.
  for (const auto& argument : engine.arguments) {
    std::fprintf(file, "argument ");
    // The argument "a b" becomes 612062; an empty one leaves nothing after the word.
    for (unsigned char c : argument) std::fprintf(file, "%02x", c);
    std::fprintf(file, "\n");
  }
  std::fclose(file);
}

// The final step for an engine, whoever owned it. A null engine is accepted: the list is emptied
// and the observer still called.
void ShutDown(std::unique_ptr<ZentikEngine> engine) {
  if (currentEngine == engine.get()) currentEngine = nullptr;
  channelsLeftAtShutdown.clear();
  if (engine) {
    // Gathered before the reset below destroys the messenger; the map gives the names in sorted
    // order.
    for (const auto& [name, entry] : engine->messenger.callbacks) channelsLeftAtShutdown.push_back(name);
  }
  engine.reset();
  // Called after the engine is destroyed, so the observer can look at what outlived it but must
  // not use the engine.
  if (shutdownObserver) shutdownObserver(shutdownObserverData);
}

// Draws a new frame into the view's back buffer, puts it on screen and tells
// whoever waits for a frame.
void Present(ZentikViewController* controller) {
  ZentikView& view = controller->view;
  // Cleared first, so that a redraw asked for by the callback below posts a new message instead of
  // being merged into this one.
  view.presentPending = false;
  RECT client{};
  GetClientRect(view.window, &client);
  // A view without area still gets a bitmap of 1 by 1, so the frame is counted and the callback
  // fires for it as well.
  const SIZE size{std::max<LONG>(client.right, 1), std::max<LONG>(client.bottom, 1)};
  HDC screen = GetDC(view.window);
  HDC memory = CreateCompatibleDC(screen);
  if (!view.frame || view.frameSize.cx != size.cx || view.frameSize.cy != size.cy) {
    if (view.frame) DeleteObject(view.frame);
    view.frame = CreateCompatibleBitmap(screen, size.cx, size.cy);
    view.frameSize = size;
  }
  HGDIOBJ previous = SelectObject(memory, view.frame);
  HBRUSH brush = CreateSolidBrush(zentikTestEngineFrameColour);
  const RECT all{0, 0, size.cx, size.cy};
  FillRect(memory, &all, brush);
  DeleteObject(brush);
  const int frame = ++controller->engine->framesPresented;
  const std::wstring label = L"frame " + std::to_wstring(frame);
  SetBkMode(memory, TRANSPARENT);
  SetTextColor(memory, RGB(255, 255, 255));
  TextOutW(memory, 8, 8, label.c_str(), static_cast<int>(label.size()));
  BitBlt(screen, 0, 0, size.cx, size.cy, memory, 0, 0, SRCCOPY);
  SelectObject(memory, previous);
  DeleteDC(memory);
  ReleaseDC(view.window, screen);

  ZentikEngine& engine = *controller->engine;
  if (ZentikVoidCallback callback = engine.nextFrame) {
    void* data = engine.nextFrameData;
    // Forgotten before the call, so that the callback can ask for a further frame without its
    // request being wiped out.
    engine.nextFrame = nullptr;
    engine.nextFrameData = nullptr;
    callback(data);
  }
}

void SchedulePresent(ZentikViewController* controller) {
  // Several requests before the message is handled make one frame: two resizes and a redraw in a
  // row add 1 to the count.
  if (controller->view.presentPending) return;
  controller->view.presentPending = true;
  PostMessageW(controller->view.window, presentMessage, 0, 0);
}

// Hands the message to its channel's handler. Without a handler the test is told at once, with
// false and no data; with one, the answer comes when the handler uses the response, possibly after
// this returns.
void Deliver(ZentikEngine& engine, std::unique_ptr<PendingMessage> message) {
  auto it = engine.messenger.callbacks.find(message->channel);
  if (it == engine.messenger.callbacks.end()) {
    if (message->reply) message->reply(message->userData, false, nullptr, 0);
    return;
  }
  auto* response = new ZentikMessageResponse{message->reply, message->userData};
  // A copy, since the handler may replace or remove its own registration while it runs.
  const ZentikMessenger::Entry entry = it->second;
  entry.callback(&engine.messenger, message->channel.c_str(), message->bytes.data(), message->bytes.size(),
                 response, entry.userData);
}

LRESULT CALLBACK ViewProcedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  // Null before WM_NCCREATE has stored it and again after WM_DESTROY, hence the checks below.
  auto* controller = reinterpret_cast<ZentikViewController*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  switch (message) {
    case WM_NCCREATE: {
      auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
      SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
      // Known before CreateWindowExW returns: its first WM_SIZE asks for a frame.
      static_cast<ZentikViewController*>(create->lpCreateParams)->view.window = hwnd;
      break;
    }
    case presentMessage:
      if (controller) Present(controller);
      return 0;
    case deliverMessage:
      // Takes back the ownership that ZentikTestEngineSendMessage let go when it posted the
      // message.
      if (controller) Deliver(*controller->engine, std::unique_ptr<PendingMessage>(reinterpret_cast<PendingMessage*>(lparam)));
      return 0;
    case WM_SIZE:
      // A new size is a new frame, as with most engines.
      if (controller && framesOnResize) SchedulePresent(controller);
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT paint;
      HDC dc = BeginPaint(hwnd, &paint);
      if (controller && controller->view.frame) {
        HDC memory = CreateCompatibleDC(dc);
        HGDIOBJ previous = SelectObject(memory, controller->view.frame);
        BitBlt(dc, 0, 0, controller->view.frameSize.cx, controller->view.frameSize.cy, memory, 0, 0, SRCCOPY);
        SelectObject(memory, previous);
        DeleteDC(memory);
      }
      EndPaint(hwnd, &paint);
      return 0;
    }
    case WM_ERASEBKGND:
      return 1;
    case WM_DESTROY:
      // A parent that is destroyed takes the view with it; clearing the handle keeps
      // ZentikViewControllerDestroy from destroying it again.
      if (controller) controller->view.window = nullptr;
      SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
      return 0;
    default:
      break;
  }
  return DefWindowProcW(hwnd, message, wparam, lparam);
}

bool RegisterViewClass() {
  // The class stays registered once made, and a second registration would fail; a failed attempt
  // is tried again on the next call.
  static bool registered = false;
  if (registered) return true;
  WNDCLASSW viewClass{};
  viewClass.lpfnWndProc = ViewProcedure;
  viewClass.hInstance = GetModuleHandleW(nullptr);
  viewClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  viewClass.lpszClassName = viewClassName;
  registered = RegisterClassW(&viewClass) != 0;
  return registered;
}

}  // namespace

extern "C" {

ZentikEngineRef ZentikEngineCreate(const ZentikEngineProperties* properties) {
  if (!properties || properties->structSize < sizeof(ZentikEngineProperties)) return nullptr;
  if (!properties->assetsPath || !properties->icuDataPath) return nullptr;
  auto engine = std::make_unique<ZentikEngine>();
  engine->assetsPath = Narrow(properties->assetsPath);
  engine->icuDataPath = Narrow(properties->icuDataPath);
  engine->aotLibraryPath = Narrow(properties->aotLibraryPath);
  engine->entryPoint = properties->entryPoint ? properties->entryPoint : "";
  for (int i = 0; i < properties->entryPointArgumentCount; ++i) {
    engine->arguments.emplace_back(properties->entryPointArguments[i]);
  }
  WriteReport(*engine);
  currentEngine = engine.get();
  return engine.release();
}

void ZentikEngineDestroy(ZentikEngineRef engine) {
  if (engine) ShutDown(std::unique_ptr<ZentikEngine>(engine));
}

ZentikMessengerRef ZentikEngineGetMessenger(ZentikEngineRef engine) { return &engine->messenger; }

// Holds one callback at a time: a later call replaces an earlier one that has not fired, and null
// withdraws it.
void ZentikEngineSetNextFrameCallback(ZentikEngineRef engine, ZentikVoidCallback callback, void* userData) {
  engine->nextFrame = callback;
  engine->nextFrameData = userData;
}

void ZentikEngineReloadSystemFonts(ZentikEngineRef engine) { ++engine->fontReloads; }

ZentikPluginRegistrarRef ZentikEngineGetPluginRegistrar(ZentikEngineRef engine, const char* pluginName) {
  // Noted on each call, repeats included, in the order asked; the registrar itself is made once
  // per name.
  engine->registrarNames.emplace_back(pluginName);
  auto& registrar = engine->registrars[pluginName];
  if (!registrar) registrar = std::make_unique<ZentikPluginRegistrar>(ZentikPluginRegistrar{&engine->messenger});
  return registrar.get();
}

ZentikViewControllerRef ZentikViewControllerCreate(int width, int height, ZentikEngineRef engine) {
  // Ownership passes here even on failure, so the caller must not destroy the engine after a null
  // result.
  std::unique_ptr<ZentikEngine> owned(engine);
  if (!owned || EnvironmentSet(L"ZENTIK_TEST_ENGINE_FAIL_VIEW") || !RegisterViewClass()) {
    ShutDown(std::move(owned));
    return nullptr;
  }
  auto controller = std::make_unique<ZentikViewController>();
  controller->engine = std::move(owned);
  // A child window waits among the message-only windows until the host
  // gives it a parent.
  controller->view.window = CreateWindowExW(0, viewClassName, L"", WS_CHILD | WS_VISIBLE, 0, 0, width, height,
                                            HWND_MESSAGE, nullptr, GetModuleHandleW(nullptr), controller.get());
  if (!controller->view.window) {
    ShutDown(std::move(controller->engine));
    return nullptr;
  }
  controller->engine->view = controller->view.window;
  return controller.release();
}

void ZentikViewControllerDestroy(ZentikViewControllerRef controller) {
  if (!controller) return;
  // First, while the controller is alive: WM_DESTROY writes to it. The engine is shut down after
  // the window is gone, and the controller is freed last.
  if (controller->view.window) DestroyWindow(controller->view.window);
  if (controller->view.frame) DeleteObject(controller->view.frame);
  ShutDown(std::move(controller->engine));
  delete controller;
}

ZentikEngineRef ZentikViewControllerGetEngine(ZentikViewControllerRef controller) {
  return controller->engine.get();
}

ZentikViewRef ZentikViewControllerGetView(ZentikViewControllerRef controller) { return &controller->view; }

void ZentikViewControllerForceRedraw(ZentikViewControllerRef controller) { SchedulePresent(controller); }

bool ZentikViewControllerHandleTopLevelWindowProc(ZentikViewControllerRef controller, ZentikNativeWindow,
                                                  unsigned int message, uintptr_t, intptr_t, intptr_t* result) {
  ZentikEngine& engine = *controller->engine;
  // Counted before the lookup, so consumed messages are included; the result is written only when
  // true is returned.
  ++engine.offered[message];
  auto it = engine.consumed.find(message);
  if (it == engine.consumed.end()) return false;
  *result = it->second;
  return true;
}

ZentikNativeWindow ZentikViewGetNativeWindow(ZentikViewRef view) { return view->window; }

void ZentikMessengerSetCallback(ZentikMessengerRef messenger, const char* channel, ZentikMessageCallback callback,
                                void* userData) {
  // A null callback removes the channel, which keeps it out of the list taken at shutdown.
  if (callback) {
    messenger->callbacks[channel] = {callback, userData};
  } else {
    messenger->callbacks.erase(channel);
  }
}

void ZentikMessengerSend(ZentikMessengerRef messenger, const char* channel, const uint8_t* message, size_t size) {
  messenger->sentToModule.push_back({channel, std::vector<std::uint8_t>(message, message + size)});
}

bool ZentikMessengerSendResponse(ZentikMessengerRef, ZentikMessageResponseRef response, const uint8_t* data,
                                 size_t size) {
  if (!response) return false;
  // The reply gets the caller's own bytes, not a copy, so it must take what it needs before
  // returning.
  if (response->reply) response->reply(response->userData, true, data, size);
  delete response;
  return true;
}

ZentikMessengerRef ZentikPluginRegistrarGetMessenger(ZentikPluginRegistrarRef registrar) {
  return registrar->messenger;
}

unsigned int ZentikGetDpiForMonitor(ZentikNativeMonitor monitor) { return zentik::MonitorDpi(monitor); }

// The test engine writes to no stream of its own.
void ZentikResyncOutputStreams(void) {}

// --- test controls -------------------------------------------------------------

ZentikEngineRef ZentikTestEngineCurrent(void) { return currentEngine; }

int ZentikTestEngineFramesPresented(ZentikEngineRef engine) { return engine->framesPresented; }

int ZentikTestEngineFontReloads(ZentikEngineRef engine) { return engine->fontReloads; }

int ZentikTestEngineMessagesOffered(ZentikEngineRef engine, unsigned int message) {
  auto it = engine->offered.find(message);
  return it == engine->offered.end() ? 0 : it->second;
}

void ZentikTestEngineConsumeMessage(ZentikEngineRef engine, unsigned int message, intptr_t result) {
  engine->consumed[message] = result;
}

const char* ZentikTestEngineRegistrarName(ZentikEngineRef engine, int index) {
  if (index < 0 || index >= static_cast<int>(engine->registrarNames.size())) return nullptr;
  return engine->registrarNames[static_cast<std::size_t>(index)].c_str();
}

int ZentikTestEngineArgumentCount(ZentikEngineRef engine) { return static_cast<int>(engine->arguments.size()); }

const char* ZentikTestEngineArgument(ZentikEngineRef engine, int index) {
  if (index < 0 || index >= static_cast<int>(engine->arguments.size())) return nullptr;
  return engine->arguments[static_cast<std::size_t>(index)].c_str();
}

void ZentikTestEngineSendMessage(ZentikEngineRef engine, const char* channel, const uint8_t* message, size_t size,
                                 ZentikTestReplyCallback reply, void* userData) {
  auto pending = std::make_unique<PendingMessage>(
      PendingMessage{channel, std::vector<std::uint8_t>(message, message + size), reply, userData});
  // The posted message owns the data only once posting succeeds. Without a view, or on failure,
  // the data is freed here and the reply is not called.
  if (engine->view && PostMessageW(engine->view, deliverMessage, 0, reinterpret_cast<LPARAM>(pending.get()))) {
    pending.release();
  }
}

void ZentikTestEngineSetShutdownObserver(ZentikVoidCallback callback, void* userData) {
  shutdownObserver = callback;
  shutdownObserverData = userData;
}

const char* ZentikTestEngineChannelLeftAtShutdown(int index) {
  if (index < 0 || index >= static_cast<int>(channelsLeftAtShutdown.size())) return nullptr;
  return channelsLeftAtShutdown[static_cast<std::size_t>(index)].c_str();
}

// With false, a resize asks for no frame and only ZentikViewControllerForceRedraw does.
void ZentikTestEngineSetFramesOnResize(bool value) { framesOnResize = value; }

int ZentikTestEngineMessagesToModule(ZentikEngineRef engine) {
  return static_cast<int>(engine->messenger.sentToModule.size());
}

// The pointers lead into the engine's own log, so they end with the engine. An index out of range
// gives null and leaves channel and size untouched.
const uint8_t* ZentikTestEngineMessageToModule(ZentikEngineRef engine, int index, const char** channel,
                                               size_t* size) {
  const auto& sent = engine->messenger.sentToModule;
  if (index < 0 || index >= static_cast<int>(sent.size())) return nullptr;
  const auto& message = sent[static_cast<std::size_t>(index)];
  if (channel) *channel = message.channel.c_str();
  if (size) *size = message.bytes.size();
  return message.bytes.data();
}

}  // extern "C"
