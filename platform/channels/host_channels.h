#pragma once
// The channels between the application module and the host program, named
// once for both sides. What travels on each is described where it is served:
//
//   window        app/service/full_screen.h; host/linux and host/windows
//                 host_window.h
//   sound         app/service/shot_sound.h; host/sound_channel.h
//   url_launcher  app/service/url_launcher.h;
//                 host/windows/plugins/url_launcher_plugin.h

namespace zentik {

inline constexpr const char* windowChannelName = "zentik_scoreboard/window";
inline constexpr const char* soundChannelName = "zentik_scoreboard/sound";
// The sound channel's error when the system has no sound device to play on.
inline constexpr const char* noSoundDeviceCode = "no_device";
inline constexpr const char* urlLauncherChannelName = "zentik_scoreboard/url_launcher";

}  // namespace zentik
