#pragma once
// Named channels between the module and the host.
//
// A `BinaryMessenger` carries byte messages: the host installs one handler
// per channel name, the module sends a message and waits for the reply. The
// handler runs on the main thread, after the sender's current handling has
// returned, and answers through a one-shot `BinaryReply`.
//
// `MethodChannel` puts method calls and replies (channel_codec.h) on top:
// the module's `invokeMethod` completes with the success value or fails with
// `PlatformError` (an error reply) or `NotImplementedError` (a not-implemented
// reply, or no handler for the channel at all: `MissingPluginError`). The
// host's `setMethodCallHandler` decodes each message and answers a message
// that is not a method call as not implemented.
//
// Everything here belongs to the main thread.

#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "platform/channel_codec.h"
#include "platform/future.h"

namespace zentik {

// The caller's side of a not-implemented reply.
class NotImplementedError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Nobody handles the channel a message was sent on.
class MissingPluginError : public NotImplementedError {
 public:
  explicit MissingPluginError(const std::string& channel);
  const std::string& channel() const { return _channel; }

 private:
  std::string _channel;
};

// The caller's side of an error reply.
class PlatformError : public std::runtime_error {
 public:
  PlatformError(std::string code, std::string message, ChannelValue details = {});
  const std::string& code() const { return _code; }
  const std::string& message() const { return _message; }
  const ChannelValue& details() const { return _details; }

 private:
  std::string _code;
  std::string _message;
  ChannelValue _details;
};

// A reply that is not one: the bytes did not decode.
class ChannelFormatError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The answer to one message. Copies share it; it is sent exactly once: a
// second send is a programming error (std::logic_error), and when the last
// copy goes away unsent the sender gets "not implemented" (no bytes).
class BinaryReply {
 public:
  // Where the reply's bytes go: a messenger of another kind (an engine's
  // embedding interface) answers its own messages through one of these.
  using Sink = std::function<void(std::optional<Bytes> reply)>;
  BinaryReply(std::string channel, Sink sink);

  // No bytes (std::nullopt) means "not implemented".
  void send(std::optional<Bytes> reply) const;
  bool isSent() const;
  const std::string& channel() const;

 private:
  struct State;
  std::shared_ptr<State> _state;
};

class BinaryMessenger {
 public:
  using Handler = std::function<void(Bytes message, BinaryReply reply)>;

  BinaryMessenger();
  ~BinaryMessenger();
  BinaryMessenger(const BinaryMessenger&) = delete;
  BinaryMessenger& operator=(const BinaryMessenger&) = delete;

  // Installs the handler of a channel, replacing any earlier one; an empty
  // handler removes it. Messages already sent reach whichever handler is
  // installed when they are delivered.
  void setMessageHandler(const std::string& channel, Handler handler);
  bool hasHandler(const std::string& channel) const;

  // Sends a message; the future completes with the reply (none: not
  // implemented) or fails with MissingPluginError when no handler is
  // installed at delivery. A handler that throws is treated as one that
  // dropped its reply.
  Future<std::optional<Bytes>> send(const std::string& channel, Bytes message);

 private:
  using Handlers = std::map<std::string, Handler>;
  std::shared_ptr<Handlers> _handlers;
};

// One line on standard error for a handler of `channel` that failed where no
// caller can be told: it threw instead of answering, or after it answered.
void reportHandlerFailure(const std::string& channel, std::exception_ptr failure);

// The messenger between this program's module and its host: the module's
// messages go out on it, to the host's handlers.
BinaryMessenger& defaultMessenger();

// The way back: the host's messages to the module arrive on this one, at the
// handlers the module installed.
BinaryMessenger& incomingMessenger();

// The host's answer to one method call; copies share one reply.
class MethodResult {
 public:
  explicit MethodResult(BinaryReply reply) : _reply(std::move(reply)) {}
  void success(const ChannelValue& value = {}) const;
  void error(const std::string& code, const std::string& message, const ChannelValue& details = {}) const;
  void notImplemented() const;
  bool isAnswered() const { return _reply.isSent(); }

 private:
  BinaryReply _reply;
};

// A handler that neither answers nor keeps a copy of the result answers
// "not implemented"; one that throws before answering answers an error with
// code "error". A handler that answers twice, or throws after answering, has
// a fault of its own: the caller keeps the first answer and the fault is
// reported on standard error, as for any handler of the raw messenger.
using MethodCallHandler = std::function<void(const MethodCall& call, MethodResult& result)>;

// The message handler that decodes each message as a method call for
// `handler`; a message that is not one is answered as not implemented.
BinaryMessenger::Handler methodCallMessageHandler(MethodCallHandler handler);

// Installs (or, with an empty handler, removes) a method-call handler.
void setMethodCallHandler(BinaryMessenger& messenger, const std::string& channel, MethodCallHandler handler);

class MethodChannel {
 public:
  explicit MethodChannel(std::string name, BinaryMessenger& messenger = defaultMessenger())
      : _name(std::move(name)), _messenger(&messenger) {}

  const std::string& name() const { return _name; }

  Future<ChannelValue> invokeMethod(const std::string& method, ChannelValue argument = {}) const;
  void setMethodCallHandler(MethodCallHandler handler) const;

 private:
  std::string _name;
  BinaryMessenger* _messenger;
};

}  // namespace zentik
