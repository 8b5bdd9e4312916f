#pragma once
// The engine: runs the application module inside this program.
//
// It loads the module (data/app.so), runs its entry point with the program's
// command-line arguments, and hands the module's root view to the host, which
// embeds it. Messages that the module sends on a named channel reach the
// handler that the host installed on `messenger()` under that name; the
// answer goes back to the module. The contract with the module is
// platform/engine/module_abi.h.
//
// Main thread only, after the QApplication exists. While it lives, the engine
// is the main thread's scheduler for our futures and channels.

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/module_abi.h"
#include "platform/messenger.h"
#include "platform/qt/qt_scheduler.h"

namespace zentik {

// What the engine is started with. Relative paths are taken from the folder
// of the program.
struct LaunchSettings {
  std::string assetsPath;      // the module's asset folder
  std::string aotLibraryPath;  // the module
  std::string entryPoint;      // the module's entry symbol; empty: the default one
  std::vector<std::string> entryPointArguments;
};

// The settings of an installation: data/app.so with its assets in
// data/app_assets, and the given arguments.
LaunchSettings installedLaunchSettings(std::vector<std::string> arguments);

class Engine {
 public:
  explicit Engine(LaunchSettings settings);
  // Shuts the module down if that has not happened yet.
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // Loads the module and runs its entry point. False, with the reason on
  // standard error, when the module cannot be loaded or does not start.
  bool run();

  // Where the host installs the handlers of its channels.
  BinaryMessenger& messenger() { return _messenger; }

  // Hands the module a message from the host on a named channel; the
  // module's answer is not passed back. Nothing happens outside the run.
  void sendToModule(const std::string& channel, const Bytes& message);

  // The module's root view, until shutdown; null before a successful run.
  QWidget* view() const { return _view; }

  // Runs `callback` once, later, on the main thread, after the view has next
  // been painted. A new callback replaces one not yet run.
  void setNextFrameCallback(std::function<void()> callback);

  // Paints a new frame of the view: on screen when it is shown and exposed,
  // otherwise off screen (so that a window can be shown only once its
  // content exists).
  void forceRedraw();

  // Ends the module's run: the view is deleted, then the module disposes of
  // its state (its Hub port is closed). Answers still on their way to the
  // module are dropped. Does nothing the second time.
  void shutdown();

 private:
  class FrameWatch;
  static void sendFromModule(void* engine, const char* channel, const std::uint8_t* message, std::size_t size,
                             ZentikReplyFn reply, void* context);

  LaunchSettings _settings;
  std::string _assetsPath;  // absolute, handed to the module
  QtScheduler _scheduler;
  Scheduler::Scope _scope{_scheduler};
  BinaryMessenger _messenger;
  ZentikEngineServices _services{};
  ZentikModuleRun _run{};
  QPointer<QWidget> _view;
  std::unique_ptr<FrameWatch> _frameWatch;
  // Held while the module runs; answers check it before they reach it.
  std::shared_ptr<bool> _alive;
};

}  // namespace zentik
