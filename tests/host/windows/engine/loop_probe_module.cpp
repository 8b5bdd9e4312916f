// A module for the engine's own tests: it starts the kinds of work that Qt
// carries out only through its event loop, from the very places the
// scoreboard module starts them (its entry point, a timer, a posted call),
// and says on the channel "probe" when each has been carried out. Under
// the Win32 host the only loop is the host's own, so each report shows that
// kind of work runs there.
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
