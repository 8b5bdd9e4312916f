#pragma once
// The test engine: an implementation of the desktop embedding interface
// (platform/engine/desktop_embedding.h) for Windows builds without the real
// engine, made to be driven by tests under Wine.
//
// It makes a real child window and presents real frames into it (a plain
// picture painted with GDI), calls the next-frame callback on the window
// thread after presenting, keeps named channels and delivers messages to
// them on the window thread. It runs no application module.
//
// Besides the interface it offers tests a few controls, declared here.
// Environment variables shape what a whole program does:
//   ZENTIK_TEST_ENGINE_FAIL_VIEW=1    no view controller can be created
//   ZENTIK_TEST_ENGINE_REPORT=<file>  each engine writes what it was started
//                                     with to <file> (see below)

#include "platform/engine/desktop_embedding.h"

#ifdef __cplusplus
extern "C" {
#endif

// The colour of every presented frame (0x00BBGGRR).
#define zentikTestEngineFrameColour 0x00C06515u

// The engine created last, while it is running; null otherwise.
ZENTIK_EMBEDDING_API ZentikEngineRef ZentikTestEngineCurrent(void);
ZENTIK_EMBEDDING_API int ZentikTestEngineFramesPresented(ZentikEngineRef engine);
ZENTIK_EMBEDDING_API int ZentikTestEngineFontReloads(ZentikEngineRef engine);
// How many times the top-level window offered `message` to the engine.
ZENTIK_EMBEDDING_API int ZentikTestEngineMessagesOffered(ZentikEngineRef engine, unsigned int message);
// From now on the engine consumes `message`, answering `result`.
ZENTIK_EMBEDDING_API void ZentikTestEngineConsumeMessage(ZentikEngineRef engine, unsigned int message,
                                                         intptr_t result);
// The registration names asked for, in order; null past the end.
ZENTIK_EMBEDDING_API const char* ZentikTestEngineRegistrarName(ZentikEngineRef engine, int index);
ZENTIK_EMBEDDING_API int ZentikTestEngineArgumentCount(ZentikEngineRef engine);
ZENTIK_EMBEDDING_API const char* ZentikTestEngineArgument(ZentikEngineRef engine, int index);

// Sends one message on a channel, as the module would; delivered on the
// window thread by the message loop. `reply` runs once: `handled` false when
// no handler is installed for the channel, else the response's bytes (none
// for "not implemented").
typedef void(ZENTIK_EMBEDDING_CALL* ZentikTestReplyCallback)(void* userData, bool handled, const uint8_t* data,
                                                              size_t size);
ZENTIK_EMBEDDING_API void ZentikTestEngineSendMessage(ZentikEngineRef engine, const char* channel,
                                                      const uint8_t* message, size_t size,
                                                      ZentikTestReplyCallback reply, void* userData);

// Runs `callback` whenever an engine shuts down (null: no longer).
ZENTIK_EMBEDDING_API void ZentikTestEngineSetShutdownObserver(ZentikVoidCallback callback, void* userData);
// The channels that still had a callback when the engine last shut down, in
// name order; null past the end.
ZENTIK_EMBEDDING_API const char* ZentikTestEngineChannelLeftAtShutdown(int index);

// Whether engines present a new frame whenever their view is resized (the
// default). Without, a frame comes only when it is asked for.
ZENTIK_EMBEDDING_API void ZentikTestEngineSetFramesOnResize(bool framesOnResize);

// The messages the host sent to the module (ZentikMessengerSend), in order:
// how many, and one of them with its channel; null past the end.
ZENTIK_EMBEDDING_API int ZentikTestEngineMessagesToModule(ZentikEngineRef engine);
ZENTIK_EMBEDDING_API const uint8_t* ZentikTestEngineMessageToModule(ZentikEngineRef engine, int index,
                                                                   const char** channel, size_t* size);

#ifdef __cplusplus
}
#endif
