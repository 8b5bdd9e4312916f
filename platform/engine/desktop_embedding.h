#pragma once
// The engine's desktop embedding operations: what a host program calls to
// start the user-interface engine with the application module, embed its
// view in a native window, serve named channels and hear about frames.
//
// A plain C interface, so that the engine can live in a library of its own
// and be replaced without rebuilding the host. Everything here is called on
// the host's window thread, and the engine calls back (frames, channel
// messages) on that same thread.
//
// Handles are opaque. The engine is owned by whoever created it until a view
// controller takes it over; from then on destroying the view controller also
// shuts the engine down.
//
// Channel messages are bytes in the form of platform/channel_codec.h; an
// empty response means "not implemented". Every message handed to a
// callback carries a response handle that must be answered exactly once.

#include <stddef.h>
#include <stdint.h>
#ifndef __cplusplus
#include <stdbool.h>
#endif

#ifdef _WIN32
#include <wchar.h>
#define ZENTIK_EMBEDDING_CALL __cdecl
// Paths are wide on Windows, UTF-8 elsewhere.
typedef wchar_t ZentikPathChar;
#else
#define ZENTIK_EMBEDDING_CALL
typedef char ZentikPathChar;
#endif

#if defined(_WIN32) && defined(ZENTIK_EMBEDDING_IMPLEMENTATION)
#define ZENTIK_EMBEDDING_API __declspec(dllexport)
#elif defined(_WIN32) && !defined(ZENTIK_EMBEDDING_STATIC)
#define ZENTIK_EMBEDDING_API __declspec(dllimport)
#elif defined(ZENTIK_EMBEDDING_IMPLEMENTATION)
#define ZENTIK_EMBEDDING_API __attribute__((visibility("default")))
#else
#define ZENTIK_EMBEDDING_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef struct ZentikEngine* ZentikEngineRef;
typedef struct ZentikViewController* ZentikViewControllerRef;
typedef struct ZentikView* ZentikViewRef;
typedef struct ZentikMessenger* ZentikMessengerRef;
typedef struct ZentikMessageResponse* ZentikMessageResponseRef;
typedef struct ZentikPluginRegistrar* ZentikPluginRegistrarRef;

// A native window (HWND on Windows) and a monitor (HMONITOR).
typedef void* ZentikNativeWindow;
typedef void* ZentikNativeMonitor;

// What the engine is started with. Paths may be relative to the program's
// folder. Every option not named here is left at the engine's default.
typedef struct {
  size_t structSize;  // sizeof(ZentikEngineProperties)
  const ZentikPathChar* assetsPath;
  const ZentikPathChar* icuDataPath;
  const ZentikPathChar* aotLibraryPath;
  // Empty or null: the module's default entry point.
  const char* entryPoint;
  // UTF-8 arguments handed to the module's entry point; null when the count
  // is 0.
  int entryPointArgumentCount;
  const char** entryPointArguments;
} ZentikEngineProperties;

typedef void(ZENTIK_EMBEDDING_CALL* ZentikVoidCallback)(void* userData);

// One message on a named channel. `response` is answered exactly once with
// ZentikMessengerSendResponse.
typedef void(ZENTIK_EMBEDDING_CALL* ZentikMessageCallback)(ZentikMessengerRef messenger, const char* channel,
                                                            const uint8_t* message, size_t messageSize,
                                                            ZentikMessageResponseRef response, void* userData);

// --- engine ------------------------------------------------------------------

// Null when the properties cannot be used.
ZENTIK_EMBEDDING_API ZentikEngineRef ZentikEngineCreate(const ZentikEngineProperties* properties);
// Only for an engine that no view controller took over.
ZENTIK_EMBEDDING_API void ZentikEngineDestroy(ZentikEngineRef engine);
// The messenger on which named channels are installed; owned by the engine.
ZENTIK_EMBEDDING_API ZentikMessengerRef ZentikEngineGetMessenger(ZentikEngineRef engine);
// `callback` runs once, on the window thread, after the next frame has been
// presented. Replaces a callback that has not run yet; null clears it.
ZENTIK_EMBEDDING_API void ZentikEngineSetNextFrameCallback(ZentikEngineRef engine, ZentikVoidCallback callback,
                                                           void* userData);
// Installed or removed fonts become visible to the engine.
ZENTIK_EMBEDDING_API void ZentikEngineReloadSystemFonts(ZentikEngineRef engine);
// The registrar that a plugin's registration entry point takes; owned by the
// engine, one per name.
ZENTIK_EMBEDDING_API ZentikPluginRegistrarRef ZentikEngineGetPluginRegistrar(ZentikEngineRef engine,
                                                                             const char* pluginName);

// --- view controller and view ------------------------------------------------

// Takes the engine over and starts it with a view of the given physical size.
// Null on failure; the engine is then shut down too.
ZENTIK_EMBEDDING_API ZentikViewControllerRef ZentikViewControllerCreate(int width, int height,
                                                                        ZentikEngineRef engine);
// Destroys the view and shuts the engine down.
ZENTIK_EMBEDDING_API void ZentikViewControllerDestroy(ZentikViewControllerRef controller);
ZENTIK_EMBEDDING_API ZentikEngineRef ZentikViewControllerGetEngine(ZentikViewControllerRef controller);
ZENTIK_EMBEDDING_API ZentikViewRef ZentikViewControllerGetView(ZentikViewControllerRef controller);
// A new frame is drawn (and presented) soon after.
ZENTIK_EMBEDDING_API void ZentikViewControllerForceRedraw(ZentikViewControllerRef controller);
// Offers one message of the top-level window to the engine first. Returns
// whether the engine consumed it; then `*result` is what the window
// procedure returns.
ZENTIK_EMBEDDING_API bool ZentikViewControllerHandleTopLevelWindowProc(ZentikViewControllerRef controller,
                                                                       ZentikNativeWindow window,
                                                                       unsigned int message, uintptr_t wparam,
                                                                       intptr_t lparam, intptr_t* result);
// The view's native child window.
ZENTIK_EMBEDDING_API ZentikNativeWindow ZentikViewGetNativeWindow(ZentikViewRef view);

// --- channels ----------------------------------------------------------------

// Installs the callback of one channel name, replacing any earlier one; a
// null callback removes it. Messages arrive on the window thread.
ZENTIK_EMBEDDING_API void ZentikMessengerSetCallback(ZentikMessengerRef messenger, const char* channel,
                                                     ZentikMessageCallback callback, void* userData);
// Sends one message to the application module on a named channel (the host
// telling the module something); the module's answer is not passed back.
ZENTIK_EMBEDDING_API void ZentikMessengerSend(ZentikMessengerRef messenger, const char* channel,
                                              const uint8_t* message, size_t size);
// Answers one message; size 0 means "not implemented". Returns false for a
// response that was already answered or whose engine is gone.
ZENTIK_EMBEDDING_API bool ZentikMessengerSendResponse(ZentikMessengerRef messenger,
                                                      ZentikMessageResponseRef response, const uint8_t* data,
                                                      size_t size);
ZENTIK_EMBEDDING_API ZentikMessengerRef ZentikPluginRegistrarGetMessenger(ZentikPluginRegistrarRef registrar);

// --- process-wide services ---------------------------------------------------

// The monitor's DPI (96 is 100 %).
ZENTIK_EMBEDDING_API unsigned int ZentikGetDpiForMonitor(ZentikNativeMonitor monitor);
// The engine's own output streams follow a console created after start.
ZENTIK_EMBEDDING_API void ZentikResyncOutputStreams(void);

#ifdef __cplusplus
}
#endif
