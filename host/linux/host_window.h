#pragma once
// The program's main window on Linux: it starts the engine with the
// application module, makes the module's root view its only content, serves
// the module's window and sound channels, and shows itself once the first
// frame of the view has been painted.
//
// Closing it stops the sound and removes the channels before the engine, and
// with it the module, shuts down.
//
// Full screen is the module's to ask for, but the window manager can change
// it too (a desktop shortcut, a tiling gesture). Every change of the window's
// full-screen state, whoever made it, is told to the module as
// "fullScreenChanged" on the window channel, so that its screen follows the
// window; telling it also after a request keeps the two agreeing when the
// request crosses the window manager's changes on their way.

#include <QByteArray>
#include <QRect>
#include <QWidget>

#include <memory>

#include "host/linux/sdl_sound.h"
#include "platform/messenger.h"
#include "platform/qt/engine/engine.h"

namespace zentik {

class HostWindow : public QWidget {
 public:
  static constexpr const char* windowChannel = "zentik_scoreboard/window";
  static constexpr const char* soundChannel = "zentik_scoreboard/sound";

  explicit HostWindow(LaunchSettings settings);
  ~HostWindow() override;

  // Opens the window hidden at `origin` with `size` (logical pixels), starts
  // the engine and embeds its view. False when the engine cannot start; the
  // window is then never shown.
  bool open(const QString& title, QPoint origin, QSize size);

  Engine* engine() const { return _engine.get(); }

  // "setFullScreen" with a truth value; anything else is not implemented.
  void handleWindowCall(const MethodCall& call, MethodResult& result);
  // "load" with the WAV's bytes, "play"; anything else is not implemented.
  void handleSoundCall(const MethodCall& call, MethodResult& result);

 protected:
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void reveal();
  void onClosing();
  void setFullScreen(bool fullScreen);
  // "fullScreenChanged" with the form the window has now.
  void tellModule();

  LaunchSettings _settings;
  std::unique_ptr<Engine> _engine;
  bool _revealed = false;
  // The form the module knows the window to have, and the window as it was
  // before full screen.
  bool _fullScreen = false;
  Qt::WindowStates _savedState;
  QRect _savedGeometry;
  SdlSound _sound;
};

}  // namespace zentik
