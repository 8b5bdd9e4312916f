#include "host/windows/plugins/url_launcher_plugin.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <shellapi.h>

#include <algorithm>
#include <cctype>
#include <string>

#include "platform/engine/engine_channel.h"
#include "platform/channels/host_channels.h"

namespace {

// Only links that open a browser or a mail program.
bool isWebOrMailLink(const std::string& url) {
  const auto colon = url.find(':');
  if (colon == std::string::npos) return false;
  std::string scheme = url.substr(0, colon);
  std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return scheme == "http" || scheme == "https" || scheme == "mailto";
}

std::wstring widen(const std::string& text) {
  const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), n);
  return wide;
}

void handleUrlCall(const zentik::MethodCall& call, zentik::MethodResult& result) {
  if (call.method != "launch") {
    result.notImplemented();
    return;
  }
  const std::string* url = call.argument.getIf<std::string>();
  if (!url || !isWebOrMailLink(*url) || url->find('\0') != std::string::npos) {
    result.error("bad_argument", "launch takes an http, https or mailto URL");
    return;
  }
  const auto status = reinterpret_cast<INT_PTR>(
      ShellExecuteW(nullptr, L"open", widen(*url).c_str(), nullptr, nullptr, SW_SHOWNORMAL));
  // ShellExecuteW reports success by a value above 32.
  result.success(status > 32);
}

}  // namespace

void UrlLauncherPluginRegisterWithRegistrar(ZentikPluginRegistrarRef registrar) {
  // Never destroyed: the channel serves as long as its engine does, and the
  // engine forgets its callbacks when it shuts down (removing the handler
  // then would reach into a messenger that is gone).
  auto* channel =
      new zentik::EngineMethodChannel(ZentikPluginRegistrarGetMessenger(registrar), zentik::urlLauncherChannelName);
  channel->setMethodCallHandler(handleUrlCall);
}
