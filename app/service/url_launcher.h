#pragma once
// Opening a web address in the user's browser, for the About box's link.
//
// In the Windows program the host opens it: the module asks the host's URL
// launcher plugin on its channel, and the plugin hands only web and mail
// links to the shell. In the Linux program the module and the host are one
// Qt program whose host serves no such channel, so the module asks the
// desktop itself.
//
// A launch is started and not waited for. One that is refused or fails
// shows the user nothing and leaves one line on standard error.

#include <QUrl>

#include "platform/channels/host_channels.h"
#include "platform/runtime/future.h"
#include "platform/channels/messenger.h"

namespace zentik {

// The host's URL launcher (urlLauncherChannelName): "launch" with the address
// as text; success true when the system took it, false when it did not; an
// error for an address the host does not open.

// Asks the host to open `url`; completes once the host has answered, or
// could not be reached. Never fails.
Future<void> launchUrlThroughHost(const QUrl& url, BinaryMessenger& messenger = defaultMessenger());

// Asks the desktop to open `url` (QDesktopServices).
void launchUrlOnDesktop(const QUrl& url);

// This program's way: through the host on Windows, on the desktop elsewhere.
void launchUrl(const QUrl& url);

}  // namespace zentik
