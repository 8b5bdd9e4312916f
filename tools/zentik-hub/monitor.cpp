// zentik-hub monitor: finds a Hub as the scoreboard does and prints what
// happens, either as raw connector states and chunks or, with --service, as
// the scoreboard's own state.

#include <cstdio>
#include <memory>

#include "app/startup.h"
#include "app/protocol/hub_frame_reader.h"
#include "app/service/scoreboard.h"
#include "app/service/settings.h"
#include "core/connection/auto_connector.h"
#include "platform/runtime/providers.h"
#include "platform/qt/file_preferences_store.h"
#include "tools/zentik-hub/cli.h"

namespace zentik::hubtool {

namespace {

// Watches a Hub on a single event loop and prints a time-stamped line per event, flushed at once
// so that a pipe sees it live. runMonitor reads the options, makes the loop the current scheduler,
// which the time stamps rely on, and picks one of two modes. One drives a connector directly and
// feeds its bytes to a frame reader, whose results settle the port's identity; the other runs the
// scoreboard's providers and prints their state. Both stay in loop.run() until it quits, then run
// the loop again briefly to close the port.
void say(const std::string& line) {
  std::printf("%s %s\n", clockText(Scheduler::current().wallNow()).c_str(), line.c_str());
  std::fflush(stdout);
}

// Also serves as the change test in monitorService: two states that give the same text count as
// one, so a field left out here never causes a line.
std::string stateLine(const ScoreboardState& s) {
  std::string line = "link " + toString(s.link) + ", port " + (s.port ? toString(*s.port) : "none") +
                     ", foreign device " + (s.foreignDeviceAttached ? "yes" : "no") + ", ";
  if (!s.shot) return line + "no shot";
  const Shot& shot = *s.shot;
  line += "shot " + std::to_string(shot.number) + ": score " + std::to_string(shot.score());
  if (shot.zone.quarter) line += " " + toString(*shot.zone.quarter);
  return line + " (counter " + std::to_string(shot.count) + ") at " + clockText(shot.time);
}

int monitorConnector(EventLoop& loop, SerialAutoConnector::DiscoverPorts discover) {
  auto connector = std::make_shared<SerialAutoConnector>(std::nullopt, discover, createSerialTransport);
  HubFrameReader reader;
  int garbage = 0;
  Timer burst;
  std::optional<DiscoveredPort> port;
  // Confirms on the first good frame and rejects on the third garbage burst,
  // as the scoreboard does, so that what is printed is what it would see.
  auto handle = [&](const std::vector<HubReadResult>& results) {
    for (const auto& r : results) {
      // Read anew for each result, since confirming or rejecting on an earlier one from the same
      // chunk may have changed the phase.
      const bool identifying = connector->state().phase == AutoConnectPhase::identifying;
      if (const auto* f = std::get_if<HubFrameRead>(&r)) {
        say("frame " + toString(f->frame));
        if (identifying) connector->confirmIdentity();
      } else {
        say("garbage burst");
        // Bursts count only while identifying, because the && skips the increment otherwise. Good
        // frames do not reset the count.
        if (identifying && ++garbage >= 3) connector->rejectIdentity();
      }
    }
  };
  auto states = connector->states().listen([&](const AutoConnectState& s) {
    // A change of phase on the same port keeps the reader's partial data and the count; another
    // port, or none, starts afresh so that two devices' bytes never mix.
    if (s.port != port) {
      reader.reset();
      garbage = 0;
      port = s.port;
    }
    say("state " + toString(s));
  });
  auto bytes = connector->bytes().listen([&](const Bytes& chunk) {
    say("chunk " + hexText(chunk));
    handle(reader.add(chunk, loop.monoNow()));
    // Each chunk restarts the wait, so idle() runs only after hubFrameGap without bytes. It lets
    // the reader judge what it holds when no further chunk comes to prompt it.
    burst.cancel();
    burst = loop.oneShot(hubFrameGap, [&] { handle(reader.idle(loop.monoNow())); });
  });
  say("searching for a " + std::string(hubDeviceSpec.name) + " (" + hex4(hubDeviceSpec.vendorId) + ":" +
      hex4(hubDeviceSpec.productId) + " interface " + std::to_string(hubDeviceSpec.interfaceNumber) + ")");
  // Started only after both listeners are in place, so that they miss none of the first events.
  connector->start();
  loop.run();
  // The loop runs once more below, so the timer and listeners, which refer to this function's
  // locals, are stopped first.
  burst.cancel();
  states.cancel();
  bytes.cancel();
  auto disposed = connector->dispose();
  // Disposal completes through the loop, so it must keep running; the five-second limit keeps a
  // stuck port from blocking the exit.
  loop.runUntil([&] { return disposed.isCompleted(); }, std::chrono::seconds(5));
  return exitOk;
}

int monitorService(EventLoop& loop, std::optional<SerialAutoConnector::DiscoverPorts> discover,
                   const std::string& settingsPath) {
  auto store = FilePreferencesStore::open(QString::fromStdString(settingsPath), settingsKeys());
  std::vector<Override> overrides{preferencesProvider.overrideWithValue(store)};
  // Without --port the provider keeps its own discovery.
  if (discover) overrides.push_back(discoverPortsProvider.overrideWithValue(*discover));
  {
    ProviderContainer root(std::move(overrides));
    say("settings " + settingsPath);
    // Every frame replaces the state; a keep-alive changes nothing worth a line.
    std::string last = stateLine(root.read(scoreboardProvider(firstLane)));
    say(last);
    auto sub = root.listen(scoreboardProvider(firstLane), [&last](const ScoreboardState&, const ScoreboardState& next) {
      // Assigns and prints in one go, so the next state is compared with the line last shown.
      if (auto line = stateLine(next); line != last) say(last = line);
    });
    loop.run();
    sub.cancel();
    // Close the port before the scope goes; its own dispose is then a no-op.
    auto disposed = root.read(hubConnectorProvider(firstLane))->dispose();
    loop.runUntil([&] { return disposed.isCompleted(); }, std::chrono::seconds(5));
  }
  return exitOk;
}

}  // namespace

int runMonitor(Args args) {
  // Stays empty without --port, and each mode then falls back to its own default search.
  std::optional<SerialAutoConnector::DiscoverPorts> discover;
  bool service = false;
  std::optional<std::string> settings;
  while (!args.empty()) {
    const std::string a = args.next();
    if (a == "--port") {
      discover = fixedPortDiscovery(args.value(a));  // "/dev/pts/3=SERIAL"
    } else if (a == "--service") {
      service = true;
    } else if (a == "--settings") {
      settings = args.value(a);
    } else {
      throw UsageError("unknown option '" + a + "' for monitor");
    }
  }
  // Checked after all options are read, so --settings may come before --service.
  if (settings && !service) throw UsageError("--settings needs --service");
  EventLoop loop;
  Scheduler::Scope scope(loop);
  // Set up before either mode starts its work, as quitOnSignal must come before any other thread.
  quitOnSignal(loop);
  if (service) return monitorService(loop, discover, settings.value_or(defaultPreferencesPath().toStdString()));
  return monitorConnector(loop, discover.value_or(SerialAutoConnector::DiscoverPorts(discoverSerialPorts)));
}

}  // namespace zentik::hubtool
