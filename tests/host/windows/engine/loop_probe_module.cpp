// A module for the engine's own tests: it starts the kinds of work that Qt
// carries out only through its event loop, from the very places the
// scoreboard module starts them (its entry point, a timer, a posted call),
// and says on the channel "probe" when each has been carried out. Under
// the Win32 host the only loop is the host's own, so each report shows that
// kind of work runs there.
//
// It also asks the host's URL launcher plugin to open a link the plugin
// must refuse, and reports the reply it gets: that shows the plugin's
// channel, installed through its registrar, is one the module reaches.
//
// Its root view paints itself in one colour, probeViewColour.

#include <QCoreApplication>
#include <QEvent>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <memory>
#include <string>

#include "host/windows/plugins/url_launcher_plugin.h"
#include "platform/channel_codec.h"
#include "platform/engine/module_abi.h"
#include "platform/qt/qt_scheduler.h"
#include "tests/host/windows/engine/loop_probe.h"

namespace {

const ZentikEngineServices* services = nullptr;

void Report(const std::string& what) {
  if (!services) return;
  services->send(services->engine, probeChannel, reinterpret_cast<const std::uint8_t*>(what.data()), what.size(),
                 [](void*, const std::uint8_t*, std::size_t) {}, nullptr);
}

void AskTheUrlLauncher() {
  const zentik::Bytes call = zentik::encodeMethodCall({"launch", zentik::ChannelValue(std::string("file:///C:/x"))});
  services->send(services->engine, urlLauncherChannelName, call.data(), call.size(),
                 [](void*, const std::uint8_t* bytes, std::size_t size) {
                   const auto reply = bytes ? zentik::decodeReply(std::span(bytes, size)) : std::nullopt;
                   const auto* error = reply ? std::get_if<zentik::ErrorReply>(&*reply) : nullptr;
                   Report(std::string(probeUrlLauncherPrefix) + (error ? error->code : "no error"));
                 },
                 nullptr);
}

class View : public QWidget {
 protected:
  void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), QColor(probeViewColour)); }
};

// Reports its own deletion.
QObject* Doomed(const std::string& report) {
  auto* object = new QObject();
  QObject::connect(object, &QObject::destroyed, [report] { Report(report); });
  return object;
}

class PostedCall : public QObject {
 public:
  bool event(QEvent* event) override {
    if (event->type() != QEvent::User) return QObject::event(event);
    Report(probePosted);
    return true;
  }
};

struct Run {
  zentik::QtScheduler scheduler;
  zentik::Timer schedulerTimer;
  PostedCall posted;
  QPointer<View> view = new View();
};

}  // namespace

extern "C" ZENTIK_MODULE_EXPORT int zentik_app_main(const ZentikEngineServices* engineServices, int,
                                                    const char* const*, ZentikModuleRun* run) {
  services = engineServices;
  auto* module = new Run();
  // Straight from the entry point, outside any event.
  Doomed(probeDeletedFromEntry)->deleteLater();
  QCoreApplication::postEvent(&module->posted, new QEvent(QEvent::User));
  QTimer::singleShot(std::chrono::milliseconds(20), [] {
    Report(probeTimer);
    Doomed(probeDeletedFromTimer)->deleteLater();
  });
  module->scheduler.post([] { Report(probeSchedulerPost); });
  AskTheUrlLauncher();
  module->schedulerTimer =
      module->scheduler.oneShot(std::chrono::milliseconds(30), [] { Report(probeSchedulerTimer); });
  run->rootView = module->view.data();
  run->module = module;
  run->shutdown = [](void* m) {
    services = nullptr;
    delete static_cast<Run*>(m);
  };
  return 0;
}
