/*
 * Carries byte messages by channel name to the handler set for that name, and layers method calls
 * on top. Sending posts a task to the current scheduler; the task finds the handler, runs it and
 * completes the sender's future through a BinaryReply. For method calls, invokeMethod encodes the
 * call, the wrapper made by methodCallMessageHandler decodes it and answers through a
 * MethodResult, and invoke turns the reply bytes back into a value or an exception. Copies of a
 * reply share one state, which is what holds them to a single answer between them.
 */
#include "platform/messenger.h"

#include <iostream>

namespace zentik {

MissingPluginError::MissingPluginError(const std::string& channel)
    : NotImplementedError("no handler for channel " + channel), _channel(channel) {}

// The base class is initialised first, so code and message are still whole when joined for what();
// code "error" with message "no file" reads "error: no file".
PlatformError::PlatformError(std::string code, std::string message, ChannelValue details)
    : std::runtime_error(code + ": " + message),
      _code(std::move(code)),
      _message(std::move(message)),
      _details(std::move(details)) {}

struct BinaryReply::State {
  State(std::string channel, Sink sink) : channel(std::move(channel)), sink(std::move(sink)) {}
  // Runs when the last copy of the reply goes. An unanswered one then delivers an empty optional,
  // which invoke reports as NotImplementedError, so the sender is not left waiting.
  ~State() {
    if (!sent) sink(std::optional<Bytes>());
  }
  State(const State&) = delete;
  State& operator=(const State&) = delete;

  std::string channel;
  Sink sink;
  bool sent = false;
};

BinaryReply::BinaryReply(std::string channel, Sink sink)
    : _state(std::make_shared<State>(std::move(channel), std::move(sink))) {}

void BinaryReply::send(std::optional<Bytes> reply) const {
  if (_state->sent) throw std::logic_error("a reply on channel " + _state->channel + " was sent twice");
  // Set before the sink runs: if the sink throws or comes back here, neither another send nor the
  // destructor can answer again.
  _state->sent = true;
  _state->sink(std::move(reply));
}

bool BinaryReply::isSent() const { return _state->sent; }

const std::string& BinaryReply::channel() const { return _state->channel; }

void reportHandlerFailure(const std::string& channel, std::exception_ptr failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& e) {
    std::cerr << "zentik: the handler of channel " << channel << " failed: " << e.what() << "\n";
  } catch (...) {
    std::cerr << "zentik: the handler of channel " << channel << " failed\n";
  }
}

BinaryMessenger::BinaryMessenger() : _handlers(std::make_shared<Handlers>()) {}
BinaryMessenger::~BinaryMessenger() = default;

void BinaryMessenger::setMessageHandler(const std::string& channel, Handler handler) {
  if (handler) {
    (*_handlers)[channel] = std::move(handler);
  } else {
    _handlers->erase(channel);
  }
}

bool BinaryMessenger::hasHandler(const std::string& channel) const { return _handlers->contains(channel); }

Future<std::optional<Bytes>> BinaryMessenger::send(const std::string& channel, Bytes message) {
  Completer<std::optional<Bytes>> completer;
  // Weak, because the posted task may outlive the messenger. The lock then fails and the sender
  // gets MissingPluginError, as for a channel without a handler.
  std::weak_ptr<Handlers> weakHandlers = _handlers;
  Scheduler::current().post([weakHandlers, channel, message = std::move(message), completer]() mutable {
    Handler handler;
    if (auto handlers = weakHandlers.lock()) {
      // Looked up when the task runs, not when the message was sent: a handler set or removed in
      // between decides the outcome.
      auto it = handlers->find(channel);
      if (it != handlers->end()) handler = it->second;  // a copy: it may remove itself
    }
    if (!handler) {
      completer.completeError(MissingPluginError(channel));
      return;
    }
    // Without the reply the handler's copies go away when it returns or
    // throws, and the sender is answered "not implemented".
    try {
      handler(std::move(message),
              BinaryReply(channel, [completer](std::optional<Bytes> reply) mutable { completer.complete(std::move(reply)); }));
    } catch (...) {
      reportHandlerFailure(channel, std::current_exception());
    }
  });
  return completer.future();
}

BinaryMessenger& defaultMessenger() {
  static BinaryMessenger messenger;
  return messenger;
}

// A separate instance from defaultMessenger, so one channel name can have a handler in each
// without either replacing the other.
BinaryMessenger& incomingMessenger() {
  static BinaryMessenger messenger;
  return messenger;
}

void MethodResult::success(const ChannelValue& value) const { _reply.send(encodeSuccess(value)); }

void MethodResult::error(const std::string& code, const std::string& message, const ChannelValue& details) const {
  _reply.send(encodeError(code, message, details));
}

void MethodResult::notImplemented() const { _reply.send(encodeNotImplemented()); }

BinaryMessenger::Handler methodCallMessageHandler(MethodCallHandler handler) {
  if (!handler) return {};
  return [handler = std::move(handler)](Bytes message, BinaryReply reply) {
    std::optional<MethodCall> call = decodeMethodCall(message);
    if (!call) {
      reply.send(encodeNotImplemented());
      return;
    }
    // Copied out before the reply is moved into the result, since reporting a late failure still
    // needs the name.
    const std::string channel = reply.channel();
    MethodResult result(std::move(reply));
    try {
      handler(*call, result);
    } catch (...) {
      // After an answer the caller has its outcome; what is left is the
      // handler's own fault (a second answer among them): reported, whatever
      // messenger carries the channel.
      if (result.isAnswered()) return reportHandlerFailure(channel, std::current_exception());
      try {
        // Rethrown only to sort it by type: a std::exception passes its what() text to the caller,
        // anything else a fixed text, both under the code "error".
        throw;
      } catch (const std::exception& e) {
        result.error("error", e.what());
      } catch (...) {
        result.error("error", "the handler failed");
      }
    }
  };
}

void setMethodCallHandler(BinaryMessenger& messenger, const std::string& channel, MethodCallHandler handler) {
  messenger.setMessageHandler(channel, methodCallMessageHandler(std::move(handler)));
}

namespace {

NotImplementedError notImplemented(const std::string& channel, const std::string& method) {
  return NotImplementedError("channel " + channel + " does not implement " + method);
}

// A coroutine: channel and method are taken by value because they are read again after the
// co_await, when the caller's strings may be gone.
Future<ChannelValue> invoke(BinaryMessenger* messenger, std::string channel, std::string method, Bytes message) {
  std::optional<Bytes> reply = co_await messenger->send(channel, std::move(message));
  if (!reply) throw notImplemented(channel, method);
  std::optional<ChannelReply> decoded = decodeReply(*reply);
  if (!decoded) throw ChannelFormatError("malformed reply on channel " + channel);
  if (auto* success = std::get_if<SuccessReply>(&*decoded)) co_return std::move(success->value);
  if (auto* error = std::get_if<ErrorReply>(&*decoded)) {
    throw PlatformError(std::move(error->code), std::move(error->message), std::move(error->details));
  }
  // Reached when the reply decoded properly but is neither a success nor an error; it ends the
  // same way as an empty reply.
  throw notImplemented(channel, method);
}

}  // namespace

Future<ChannelValue> MethodChannel::invokeMethod(const std::string& method, ChannelValue argument) const {
  Bytes message;
  try {
    message = encodeMethodCall(MethodCall{method, std::move(argument)});
  } catch (const std::exception&) {
    // An argument that cannot be encoded fails the returned future instead of throwing here, so
    // callers handle it where they handle the other failures.
    return Future<ChannelValue>::failed(std::current_exception());
  }
  return invoke(_messenger, _name, method, std::move(message));
}

void MethodChannel::setMethodCallHandler(MethodCallHandler handler) const {
  // The qualifier is needed: inside the class, the member of the same name hides the free
  // function.
  zentik::setMethodCallHandler(*_messenger, _name, std::move(handler));
}

}  // namespace zentik
