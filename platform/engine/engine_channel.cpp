#include "platform/engine/engine_channel.h"

#include <utility>

namespace zentik {

EngineMethodChannel::EngineMethodChannel(ZentikMessengerRef messenger, std::string name)
    : _messenger(messenger), _name(std::move(name)) {}

EngineMethodChannel::~EngineMethodChannel() { setMethodCallHandler({}); }

void EngineMethodChannel::setMethodCallHandler(MethodCallHandler handler) {
  _handler = methodCallMessageHandler(std::move(handler));
  ZentikMessengerSetCallback(_messenger, _name.c_str(), _handler ? &EngineMethodChannel::onMessage : nullptr, this);
}

void EngineMethodChannel::invokeMethod(const std::string& method, ChannelValue argument) const {
  const Bytes message = encodeMethodCall(MethodCall{method, std::move(argument)});
  ZentikMessengerSend(_messenger, _name.c_str(), message.data(), message.size());
}

void EngineMethodChannel::onMessage(ZentikMessengerRef messenger, const char*, const std::uint8_t* message,
                                    std::size_t size, ZentikMessageResponseRef response, void* self) {
  auto* channel = static_cast<EngineMethodChannel*>(self);
  // Nothing may unwind into the engine: a failure here leaves the reply to
  // answer "not implemented" as it goes.
  try {
    BinaryReply reply(channel->_name, [messenger, response](std::optional<Bytes> bytes) {
      // No bytes is the engine's "not implemented" too.
      const Bytes answer = bytes ? std::move(*bytes) : Bytes();
      ZentikMessengerSendResponse(messenger, response, answer.data(), answer.size());
    });
    // A copy: the handler may replace itself while it runs.
    BinaryMessenger::Handler handler = channel->_handler;
    if (handler) handler(Bytes(message, message + size), std::move(reply));
  } catch (...) {
  }
}

}  // namespace zentik
