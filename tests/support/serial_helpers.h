#pragma once
// Small helpers shared by the serial port and transport tests.

#include <cstddef>
#include <string>

#include "core/transport/serial_port.h"
#include "platform/future.h"

namespace zentik::testing {

// Sets the Hub's line up the way the port worker does.
void setUpHubLine(SerialPort& port);

// Reads until `count` bytes came or 100 read windows passed without any.
Bytes readAtLeast(SerialPort& port, std::size_t count);

// The text of a completed future's error, or "(no error)".
std::string errorText(const Future<void>& f);

}  // namespace zentik::testing
