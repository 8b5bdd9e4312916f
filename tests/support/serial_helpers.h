#pragma once
// Small helpers shared by the serial port and transport tests.

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>

#include "core/transport/serial_port.h"
#include "platform/runtime/future.h"

namespace zentik::testing {

// Reads until `count` bytes came or 100 read windows passed without any.
Bytes readAtLeast(SerialPort& port, std::size_t count);

// Checks that interrupt() from another thread ends a read that would
// otherwise wait `wait`, and that is already waiting when it comes; that it
// leaves the port open; and that later reads return at once. The port must
// be open on a silent line.
void expectInterruptEndsALongRead(SerialPort& port, Duration wait = std::chrono::hours(1));

// Checks that wake() ends one read with no time limit, whether it comes
// before the read or while the read waits in the driver (on Linux: in poll
// with no timeout), that the port stays open, and that the read after waits
// again. The port must be open on a silent line.
void expectWakeEndsOneReadWithNoTimeLimit(SerialPort& port);

#ifndef _WIN32
// While the thread `tid` of this process sleeps in poll() (or ppoll()):
// whether its wait has no time limit; nullopt while it is anywhere else.
std::optional<bool> pollHasNoTimeLimit(long tid);
#endif

// The text of a completed future's error, or "(no error)".
std::string errorText(const Future<void>& f);

}  // namespace zentik::testing
