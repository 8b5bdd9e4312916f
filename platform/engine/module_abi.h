#pragma once
// The boundary between the engine and the application module it loads.
//
// Plain C on purpose: the module (data/app.so) is built with its own copy of
// our libraries, so nothing of ours may cross as a C++ object. Only Qt
// objects cross (the root view), because both sides use the one shared Qt.
//
// The engine loads the module, then calls its entry point once, on the main
// thread, after the QApplication exists:
//
//   1. the entry point runs the module's start-up and fills `ZentikModuleRun`
//      with its root view (a QWidget*, not yet shown) and its shutdown;
//   2. from then on the module sends messages to the host through
//      `ZentikEngineServices::send`; every message gets exactly one answer,
//      always later, on the main thread. The host's messages to the module
//      go the other way through `ZentikModuleRun::receive`; their answers
//      stay with the module, as the host waits for none;
//   3. at the end the engine deletes the root view, then calls `shutdown`,
//      which ends the module's run (its root scope is disposed) before it
//      returns. From the moment the engine starts this, no answer arrives:
//      the module frees whatever it kept for the answers still owed.
//
// An entry point that fails returns non-zero and leaves the run empty.

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define ZENTIK_MODULE_ABI_VERSION 1

// The name the engine looks for when the launch settings name no entry point.
#define ZENTIK_MODULE_DEFAULT_ENTRY "zentik_app_main"

// What the module marks its entry point with: the one symbol it shows.
#ifdef _WIN32
#define ZENTIK_MODULE_EXPORT __declspec(dllexport)
#else
#define ZENTIK_MODULE_EXPORT __attribute__((visibility("default")))
#endif

// The answer to one message: `reply` null means "not implemented" (no handler
// for the channel, or it did not answer), otherwise `size` encoded reply bytes.
typedef void (*ZentikReplyFn)(void* context, const uint8_t* reply, size_t size);

typedef struct ZentikEngineServices {
  int abiVersion;  // ZENTIK_MODULE_ABI_VERSION
  void* engine;
  // The folder of the module's assets, an absolute path in UTF-8.
  const char* assetsPath;
  // Sends `size` bytes on the named channel to the host; `reply` runs once
  // with `context`, later, on the main thread.
  void (*send)(void* engine, const char* channel, const uint8_t* message, size_t size, ZentikReplyFn reply,
               void* context);
} ZentikEngineServices;

typedef struct ZentikModuleRun {
  void* rootView;  // QWidget*, owned by whoever embeds it
  void* module;
  void (*shutdown)(void* module);
  // Hands the module one message from the host on the named channel, on the
  // main thread, until `shutdown` is called. Null: the module takes none.
  void (*receive)(void* module, const char* channel, const uint8_t* message, size_t size);
} ZentikModuleRun;

typedef int (*ZentikModuleEntry)(const ZentikEngineServices* services, int argc, const char* const* argv,
                                 ZentikModuleRun* run);

#ifdef __cplusplus
}
#endif
