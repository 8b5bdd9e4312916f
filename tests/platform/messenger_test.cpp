/*
 * Exercises calls and raw messages from sender to handler and back, on a clock that the tests turn
 * by hand. Sending only queues work, so a test sends, flushes the clock and then looks at the
 * future, which holds either a value or the exception that the outcome was turned into.
 * MethodChannel works on top of BinaryMessenger: the same missing or silent handler can therefore
 * look different through invokeMethod and through a raw send, and several tests compare the two
 * levels. Handler faults are looked for on stderr as well as in the caller's future.
 */
#include "platform/channels/messenger.h"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/virtual_time.h"

namespace zentik {
namespace {

using Messenger = testing::VirtualTimeTest;

const std::string channelName = "zentik_scoreboard/test";

// The outcome of a future once the main thread has run what is queued.
template <class T>
const T& settled(VirtualScheduler& clock, const Future<T>& f) {
  // Both the delivery to the handler and the reply are queued work, so without this flush the
  // future would still be open.
  clock.flush();
  EXPECT_TRUE(f.isCompleted());
  // For a failed future this throws, so the helper suits only outcomes expected to be values;
  // failureOf is for the others.
  return f.get();
}

// The exception a settled future failed with, when it is an E.
template <class E, class T>
std::optional<E> failureOf(const Future<T>& f) {
  // Success and an exception of another type both end as nullopt, which is why callers assert on
  // the result before they dereference it.
  try {
    f.get();
  } catch (const E& e) {
    return e;
  } catch (...) {
  }
  return std::nullopt;
}

TEST_F(Messenger, ACallWithoutAHandlerFailsForTheCallerOnly) {
  BinaryMessenger messenger;
  MethodChannel channel(channelName, messenger);
  Future<ChannelValue> call = channel.invokeMethod("play");
  Future<std::optional<Bytes>> raw = messenger.send(channelName, encodeMethodCall({"play", {}}));
  clock.flush();
  ASSERT_TRUE(call.isCompleted() && raw.isCompleted());
  // EXPECT_THROW also accepts types derived from the one it names; the last test expects
  // MissingPluginError from invokeMethod in the same situation.
  EXPECT_THROW(call.get(), NotImplementedError);
  auto missing = failureOf<MissingPluginError>(raw);
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->channel(), channelName);
}

TEST_F(Messenger, MessagesReachTheHandlerOnlyAfterTheSendersHandlingReturns) {
  BinaryMessenger messenger;
  std::vector<std::string> log;
  MethodChannel channel(channelName, messenger);
  channel.setMethodCallHandler([&](const MethodCall& call, MethodResult& result) {
    log.push_back("handled " + call.method);
    result.success();
  });
  // Posting the send makes it happen inside a running main-thread task. If delivery were a direct
  // call, "handled a" would be logged before "sender goes on".
  clock.post([&] {
    unawaited(channel.invokeMethod("a"));
    log.push_back("sender goes on");
  });
  clock.flush();
  EXPECT_EQ(log, (std::vector<std::string>{"sender goes on", "handled a"}));
}

// How each kind of answer from the host reaches the caller of invokeMethod.
TEST_F(Messenger, EachAnswerReachesTheCallerAsItsOwnOutcome) {
  BinaryMessenger messenger;
  MethodChannel channel(channelName, messenger);
  // Lives outside the handler so that the "later" call can be answered after the handler has
  // returned.
  std::optional<MethodResult> kept;
  channel.setMethodCallHandler([&](const MethodCall& call, MethodResult& result) {
    const std::string& m = call.method;
    // The tests are independent ifs, but a method name matches at most one, so a call gets at most
    // one answer here.
    if (m == "echo") result.success(call.argument);
    if (m == "refuse") result.error("bad_argument", "load takes the WAV's bytes", ChannelValue::Map{{"n", 1}});
    if (m == "unknown") result.notImplemented();
    if (m == "throw") throw std::runtime_error("broken");
    // The copy keeps the call open: returning without an answer would otherwise count as not
    // implemented, as it does for "ignore".
    if (m == "later") kept = result;
    // "ignore": neither answers nor keeps the result
  });

  // Nests a number, a string and raw bytes in a list, so the echo shows that a mixed value
  // survives encoding in both directions.
  const ChannelValue argument = ChannelValue::List{1, "two", Bytes{3}};
  auto echo = channel.invokeMethod("echo", argument);
  auto refuse = channel.invokeMethod("refuse");
  auto unknown = channel.invokeMethod("unknown");
  auto ignored = channel.invokeMethod("ignore");
  auto thrown = channel.invokeMethod("throw");
  auto later = channel.invokeMethod("later");
  clock.flush();

  EXPECT_EQ(settled(clock, echo), argument);
  auto refused = failureOf<PlatformError>(refuse);
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->code(), "bad_argument");
  EXPECT_EQ(refused->message(), "load takes the WAV's bytes");
  EXPECT_EQ(refused->details(), (ChannelValue::Map{{"n", 1}}));
  EXPECT_THROW(unknown.get(), NotImplementedError);
  EXPECT_THROW(ignored.get(), NotImplementedError);
  auto broken = failureOf<PlatformError>(thrown);
  ASSERT_TRUE(broken);
  // The handler gave no code of its own, so the exception arrives under the general code "error"
  // with its what() text as the message.
  EXPECT_EQ(broken->code(), "error");
  EXPECT_EQ(broken->message(), "broken");

  EXPECT_FALSE(later.isCompleted()) << "a kept result answers when the host is ready";
  // Answers outside any handler call; settled then flushes once more so that this reply can travel
  // back to the caller.
  kept->success(true);
  EXPECT_EQ(settled(clock, later), ChannelValue(true));
}

TEST_F(Messenger, AMessageThatIsNotAMethodCallIsAnsweredAsNotImplemented) {
  BinaryMessenger messenger;
  int handled = 0;
  setMethodCallHandler(messenger, channelName, [&](const MethodCall&, MethodResult& result) {
    ++handled;
    result.success();
  });
  // A valid call that lacks only its final byte, so a check of the beginning alone would let it
  // through.
  Bytes truncated = encodeMethodCall({"load", Bytes{1, 2, 3}});
  truncated.pop_back();
  // The two encodeValue entries are well-formed values, just not method calls; the others cannot
  // be decoded as a call at all.
  const std::vector<Bytes> malformed = {{}, {0xFF, 0x00}, encodeValue(true), encodeValue("play"), truncated};
  for (const Bytes& message : malformed) {
    auto reply = messenger.send(channelName, message);
    const std::optional<Bytes>& bytes = settled(clock, reply);
    // The answer is an encoded "not implemented" reply, unlike a dropped BinaryReply, which gives
    // the sender no bytes.
    ASSERT_TRUE(bytes.has_value());
    EXPECT_EQ(decodeReply(*bytes), ChannelReply(NotImplementedReply{}));
  }
  EXPECT_EQ(handled, 0);
}

TEST_F(Messenger, AReplyIsUsedOnceAndADroppedOneAnswersNotImplemented) {
  BinaryMessenger messenger;
  bool secondRefused = false;
  messenger.setMessageHandler("twice", [&](Bytes, BinaryReply reply) {
    reply.send(encodeSuccess(1));
    try {
      // The second send throws inside the handler, which catches it here, so the failure does not
      // count as the handler's own.
      reply.send(encodeSuccess(2));
    } catch (const std::logic_error&) {
      secondRefused = true;
    }
  });
  messenger.setMessageHandler("dropped", [](Bytes, BinaryReply) {});

  auto twice = messenger.send("twice", {});
  auto dropped = messenger.send("dropped", {});
  EXPECT_EQ(settled(clock, twice), std::optional<Bytes>(encodeSuccess(1)));
  EXPECT_TRUE(secondRefused);
  // At the raw level silence is nullopt rather than an exception; invokeMethod turns an unanswered
  // call into NotImplementedError.
  EXPECT_EQ(settled(clock, dropped), std::nullopt);
}

// Programming errors in a method-call handler: the caller keeps the first
// answer, and the fault is not lost but reported like any failing handler.
TEST_F(Messenger, AHandlerThatAnswersTwiceOrThrowsAfterAnsweringIsReported) {
  const struct {
    const char* what;
    MethodCallHandler handler;
    std::string reported;
  } cases[] = {
      {"answers twice",
       [](const MethodCall&, MethodResult& result) {
         result.success(1);
         // This second answer throws and the handler does not catch it, so it takes the same
         // reporting route as the explicit throw in the next case.
         result.error("late", "second answer");
       },
       "a reply on channel " + channelName + " was sent twice"},
      {"throws after answering",
       [](const MethodCall&, MethodResult& result) {
         result.success(1);
         throw std::runtime_error("broken after the answer");
       },
       "broken after the answer"},
  };
  for (const auto& c : cases) {
    BinaryMessenger messenger;
    MethodChannel channel(channelName, messenger);
    channel.setMethodCallHandler(c.handler);
    ::testing::internal::CaptureStderr();
    auto call = channel.invokeMethod("play");
    clock.flush();
    // The handler runs during the flush, so the capture has to span it and end before the checks.
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(settled(clock, call), ChannelValue(1)) << c.what;
    // Compares the complete text, so a second report or any other output fails the case too.
    EXPECT_EQ(err, "zentik: the handler of channel " + channelName + " failed: " + c.reported + "\n") << c.what;
  }
}

TEST_F(Messenger, AMalformedReplyFailsTheCall) {
  BinaryMessenger messenger;
  messenger.setMessageHandler(channelName, [](Bytes, BinaryReply reply) { reply.send(Bytes{7, 9}); });
  // The channel is a temporary that is gone before the flush; the call still completes through the
  // messenger.
  auto call = MethodChannel(channelName, messenger).invokeMethod("play");
  clock.flush();
  EXPECT_THROW(call.get(), ChannelFormatError);
}

TEST_F(Messenger, TheHandlerInstalledAtDeliveryAnswers) {
  BinaryMessenger messenger;
  MethodChannel channel(channelName, messenger);
  channel.setMethodCallHandler([](const MethodCall&, MethodResult& result) { result.success(); });
  // A handler is installed when this call is made but removed before the flush, so the lookup
  // evidently happens at delivery.
  auto removedBeforeDelivery = channel.invokeMethod("play");
  channel.setMethodCallHandler({});
  EXPECT_FALSE(messenger.hasHandler(channelName));
  clock.flush();
  EXPECT_THROW(removedBeforeDelivery.get(), MissingPluginError);

  // Optional so that it can be declared outside the block and filled inside it, outliving the
  // messenger that it was sent through.
  std::optional<Future<std::optional<Bytes>>> orphan;
  {
    BinaryMessenger shortLived;
    shortLived.setMessageHandler(channelName, [](Bytes, BinaryReply reply) { reply.send(Bytes{}); });
    orphan = shortLived.send(channelName, {});
  }
  clock.flush();
  EXPECT_THROW(orphan->get(), MissingPluginError) << "a messenger gone before delivery answers nobody";
}

}  // namespace
}  // namespace zentik
