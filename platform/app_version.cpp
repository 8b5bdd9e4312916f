#include "platform/app_version.h"

#ifndef ZENTIK_VERSION
#error "ZENTIK_VERSION is set by the build"
#endif

namespace zentik {

std::string appVersionText() { return ZENTIK_VERSION; }

// Awaiting a future always resumes through the scheduler, so the reader sees
// an asynchronous answer even though it is known at once.
Future<std::string> readAppVersion() { return Future<std::string>::value(appVersionText()); }

}  // namespace zentik
