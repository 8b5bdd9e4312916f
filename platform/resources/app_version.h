#pragma once
// The program's name and version as shown to the user: "Zentik Scoreboard",
// the release and the build number, "0.1.0+1". The version is read
// asynchronously, like the platform services that answer it on other systems.

#include <string>

#include "platform/runtime/future.h"

namespace zentik {

// The name in window titles and wherever the program names itself (UTF-8).
const char* programTitle();

// The version text, known at build time.
std::string appVersionText();
// The same, as one asynchronous read (completes through the main thread's
// scheduler).
Future<std::string> readAppVersion();

}  // namespace zentik
