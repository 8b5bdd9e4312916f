#pragma once
// A named method channel on an engine's messenger (desktop_embedding.h):
// each message is decoded with our codec and handed to a method-call
// handler, whose reply goes back to the engine exactly once; a message that
// is not a method call, or a handler that never answers, gets "not
// implemented". Destroying the channel removes its handler from the
// messenger. Window thread only.

#include <string>

#include "platform/engine/desktop_embedding.h"
#include "platform/messenger.h"

namespace zentik {

class EngineMethodChannel {
 public:
  EngineMethodChannel(ZentikMessengerRef messenger, std::string name);
  ~EngineMethodChannel();
  EngineMethodChannel(const EngineMethodChannel&) = delete;
  EngineMethodChannel& operator=(const EngineMethodChannel&) = delete;

  const std::string& name() const { return _name; }
  // An empty handler removes it.
  void setMethodCallHandler(MethodCallHandler handler);
  // Tells the module something on this channel; its answer is not waited for.
  void invokeMethod(const std::string& method, ChannelValue argument) const;

 private:
  static void ZENTIK_EMBEDDING_CALL onMessage(ZentikMessengerRef messenger, const char* channel,
                                              const std::uint8_t* message, std::size_t size,
                                              ZentikMessageResponseRef response, void* self);

  ZentikMessengerRef _messenger;
  std::string _name;
  BinaryMessenger::Handler _handler;
};

}  // namespace zentik
