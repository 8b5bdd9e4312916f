#include "app/service/url_launcher.h"

#include <QDesktopServices>
#include <exception>
#include <iostream>
#include <string>

namespace zentik {

namespace {

void reportNotOpened(const QUrl& url, const std::string& why) {
  std::cerr << "zentik: " << url.toString().toStdString() << " was not opened: " << why << "\n";
}

// A free coroutine that keeps what it needs by value, so that nothing it
// reaches back into can go while it waits for the host.
Future<void> askHost(MethodChannel channel, QUrl url) {
  std::string why;
  try {
    const ChannelValue taken = co_await channel.invokeMethod("launch", url.toString(QUrl::FullyEncoded).toStdString());
    if (taken == ChannelValue(false)) why = "the system did not take it";
  } catch (const std::exception& e) {
    why = e.what();
  } catch (...) {
    why = "unknown failure";
  }
  if (!why.empty()) reportNotOpened(url, why);
}

}  // namespace

Future<void> launchUrlThroughHost(const QUrl& url, BinaryMessenger& messenger) {
  return askHost(MethodChannel(urlLauncherChannelName, messenger), url);
}

void launchUrlOnDesktop(const QUrl& url) {
  if (!QDesktopServices::openUrl(url)) reportNotOpened(url, "the desktop did not take it");
}

void launchUrl(const QUrl& url) {
#ifdef _WIN32
  unawaited(launchUrlThroughHost(url));
#else
  launchUrlOnDesktop(url);
#endif
}

}  // namespace zentik
