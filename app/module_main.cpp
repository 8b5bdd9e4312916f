// The application module's entry point: what the engine runs when it has
// loaded data/app.so (see platform/engine/module_abi.h for the contract).
//
// This file is compiled into the module only; the module exports this one
// symbol and keeps everything else of its own to itself.

#include <QEventLoop>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <exception>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/lane/lanes.h"
#include "app/root_view.h"
#include "app/service/full_screen.h"
#include "app/service/scoreboard.h"
#include "app/service/settings.h"
#include "app/service/shot_sound.h"
#include "app/service/url_launcher.h"
#include "app/session/session_notifier.h"
#include "app/startup.h"
#include "app/ui/motion_preference.h"
#include "app/ui/ui_assets.h"
#include "platform/resources/asset_bundle.h"
#include "platform/engine/module_abi.h"
#include "platform/channels/messenger.h"
#include "platform/qt/desktop_settings.h"
#include "platform/qt/file_preferences_store.h"
#include "platform/qt/qt_scheduler.h"
#include "platform/system/wake_lock.h"

namespace zentik {
namespace {

// How long the end of the run waits for the Hub's port to close.
constexpr auto portCloseWait = std::chrono::seconds(3);

// The module's channels lead to the host: a message on one of them is handed
// to the engine, and the engine's answer comes back as this channel's reply.
// The engine stops answering once the run starts to end, so the replies still
// owed then are kept here and dropped with the module rather than leaked.
// The host's own messages arrive through `receive` and go to the handlers the
// module installed on the incoming messenger; the host waits for no answer.
class HostChannels {
 public:
  HostChannels(BinaryMessenger& messenger, const ZentikEngineServices& services, std::vector<std::string> channels)
      : _messenger(messenger), _services(services), _channels(std::move(channels)) {
    for (const auto& channel : _channels) {
      _messenger.setMessageHandler(channel, [this, channel](Bytes message, BinaryReply reply) {
        auto pending = std::make_unique<Pending>(Pending{this, std::move(reply)});
        auto* context = pending.get();
        _pending.emplace(context, std::move(pending));
        _services.send(_services.engine, channel.c_str(), message.data(), message.size(), &HostChannels::_answer,
                       context);
      });
    }
  }

  ~HostChannels() {
    for (const auto& channel : _channels) _messenger.setMessageHandler(channel, {});
  }

  HostChannels(const HostChannels&) = delete;
  HostChannels& operator=(const HostChannels&) = delete;

  static void receive(const char* channel, const std::uint8_t* message, std::size_t size) {
    unawaited(incomingMessenger().send(channel, Bytes(message, message + size)));
  }

 private:
  struct Pending {
    HostChannels* owner;
    BinaryReply reply;
  };

  // The engine answers each message exactly once, and never after the run
  // has begun to end, so the entry is always there.
  static void _answer(void* context, const std::uint8_t* bytes, std::size_t size) {
    auto* key = static_cast<Pending*>(context);
    auto entry = key->owner->_pending.extract(key);
    entry.mapped()->reply.send(bytes ? std::optional<Bytes>(Bytes(bytes, bytes + size)) : std::nullopt);
  }

  BinaryMessenger& _messenger;
  ZentikEngineServices _services;
  std::vector<std::string> _channels;
  std::unordered_map<Pending*, std::unique_ptr<Pending>> _pending;
};

const std::vector<std::string> hostChannels = {soundChannelName, windowChannelName, urlLauncherChannelName};

class RunningModule {
 public:
  RunningModule(const ZentikEngineServices& services, const std::vector<std::string>& arguments) {
    // Asked first, so that the desktop answers while the fonts load: the
    // root view waits for that answer before its first frame.
    _desktop = systemDesktopSettings();
    if (services.assetsPath && *services.assetsPath) setDefaultAssetRoot(std::filesystem::u8path(services.assetsPath));
    // Fonts and icons, or start-up ends here naming the one that is missing.
    loadUiAssets();
    _host = std::make_unique<HostChannels>(defaultMessenger(), services, hostChannels);

    _root = startModule(parseModuleArguments(arguments), defaultPreferencesPath());
    // The desktop's word on animations reaches every animation, live.
    MotionPreference::instance().setReduceAnimations(_desktop->reduceAnimations());
    _motion = _desktop->onReduceAnimationsChanged(
        [](bool reduce) { MotionPreference::instance().setReduceAnimations(reduce); });
    // The root view runs the lanes: each lane's session takes up its journal
    // before its scoreboard opens a Hub, so before the first shot can arrive.
    _view = createRootView(*_root, *_desktop, systemWakeLock());
  }

  ~RunningModule() {
    delete _view;  // normally gone already: the engine deletes it first
    // The Hubs' ports are closed before the scope goes, so that the next run
    // (or another program) finds them free; the scope's own dispose is then a
    // no-op.
    if (_root) {
      auto disposed = closeAllHubs(*_root);
      QEventLoop loop;
      disposed.whenComplete([&loop] { loop.quit(); });
      QTimer::singleShot(portCloseWait, &loop, &QEventLoop::quit);
      if (!disposed.isCompleted()) loop.exec();
      _root.reset();
    }
    _motion.cancel();
    _desktop.reset();
    _host.reset();
  }

  QWidget* rootView() const { return _view; }

 private:
  QtScheduler _scheduler;
  Scheduler::Scope _scope{_scheduler};
  std::unique_ptr<HostChannels> _host;
  std::unique_ptr<ProviderContainer> _root;
  std::unique_ptr<DesktopSettings> _desktop;
  Subscription _motion;
  QPointer<QWidget> _view;
};

}  // namespace
}  // namespace zentik

extern "C" ZENTIK_MODULE_EXPORT int zentik_app_main(const ZentikEngineServices* services, int argc,
                                                                     const char* const* argv, ZentikModuleRun* run) {
  if (!services || services->abiVersion != ZENTIK_MODULE_ABI_VERSION || !services->send || !run) return 1;
  std::vector<std::string> arguments;
  for (int i = 0; i < argc; ++i) arguments.emplace_back(argv[i] ? argv[i] : "");
  try {
    auto* module = new zentik::RunningModule(*services, arguments);
    run->rootView = module->rootView();
    run->module = module;
    run->shutdown = [](void* m) { delete static_cast<zentik::RunningModule*>(m); };
    run->receive = [](void*, const char* channel, const std::uint8_t* message, std::size_t size) {
      zentik::HostChannels::receive(channel, message, size);
    };
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "zentik: the application module could not start: " << e.what() << "\n";
  }
  return 1;
}
