#pragma once
// What the loop probe module (loop_probe_module.cpp) reports, and how its
// view looks.

#define probeChannel "probe"
#define probeDeletedFromEntry "deleteLater from the entry point"
#define probeDeletedFromTimer "deleteLater from a timer"
#define probePosted "posted event"
#define probeTimer "timer"
#define probeSchedulerPost "scheduler post"
#define probeSchedulerTimer "scheduler timer"
// Followed by the error code of the URL launcher's reply.
#define probeUrlLauncherPrefix "url launcher: "
// 0xRRGGBB
#define probeViewColour 0x3c8d2fu
