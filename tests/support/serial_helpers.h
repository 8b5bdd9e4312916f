#pragma once
// Small helpers shared by the serial port and transport tests.

#include <cstddef>
#include <string>

#include "core/transport/serial_port.h"
#include "platform/runtime/future.h"

namespace zentik::testing {

// Reads until `count` bytes came or 100 read windows passed without any.
Bytes readAtLeast(SerialPort& port, std::size_t count);

// Checks that interrupt() from another thread ends a read that would
// otherwise wait an hour, and that is already waiting when it comes; that it
// leaves the port open; and that later reads return at once. The port must
// be open on a silent line.
void expectInterruptEndsALongRead(SerialPort& port);

// The text of a completed future's error, or "(no error)".
std::string errorText(const Future<void>& f);

}  // namespace zentik::testing
