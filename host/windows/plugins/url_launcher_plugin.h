#pragma once
// The URL launcher plugin: opens a web or mail link in the user's default
// program, for the About box's website link.
//
// Channel urlLauncherChannelName (platform/channels/host_channels.h):
//   "launch" (text: the URL) -> success true when the shell took the link,
//     false when it did not; error "bad_argument" for a non-text argument or
//     a URL that is not http:, https: or mailto: (handing the shell anything
//     else, a file path for one, would start programs).
//   any other name -> not implemented.

#include "host/windows/plugins/plugin_export.h"
#include "platform/engine/desktop_embedding.h"

#ifdef __cplusplus
extern "C" {
#endif

#define urlLauncherPluginName "UrlLauncherPlugin"

ZENTIK_PLUGIN_API void UrlLauncherPluginRegisterWithRegistrar(ZentikPluginRegistrarRef registrar);

#ifdef __cplusplus
}
#endif
