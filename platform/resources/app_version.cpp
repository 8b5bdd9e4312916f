#include "platform/resources/app_version.h"

#if !defined(ZENTIK_VERSION) || !defined(ZENTIK_PROGRAM_TITLE)
#error "ZENTIK_VERSION and ZENTIK_PROGRAM_TITLE are set by the build"
#endif

namespace zentik {

const char* programTitle() { return ZENTIK_PROGRAM_TITLE; }

std::string appVersionText() { return ZENTIK_VERSION; }

// Awaiting a future always resumes through the scheduler, so the reader sees
// an asynchronous answer even though it is known at once.
Future<std::string> readAppVersion() { return Future<std::string>::value(appVersionText()); }

}  // namespace zentik
