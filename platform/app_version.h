#pragma once
// The program's version as shown to the user: the release and the build
// number, "0.1.0+1". Read asynchronously, like the platform services that
// answer it on other systems.

#include <string>

#include "platform/future.h"

namespace zentik {

// The version text, known at build time.
std::string appVersionText();
// The same, as one asynchronous read (completes through the main thread's
// scheduler).
Future<std::string> readAppVersion();

}  // namespace zentik
