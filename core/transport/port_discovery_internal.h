#pragma once
// Internal to port discovery (port_discovery.cpp and the per-platform
// enumerations beside it), and to their tests: the pieces a record is read
// with, and the platform's enumeration that systemPorts() runs on its worker.
// Nothing else of the program includes this.

#include <optional>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include "core/transport/port_discovery.h"

#if !defined(_WIN32)
#include <filesystem>
#endif

namespace zentik {

// The serial number in a device instance id such as USB\VID_1915&PID_0001\E1A2B3C4D5
// (case kept); none for fewer than three segments, an empty last segment, or
// one that the system generated for a function of a composite device.
std::optional<std::string> serialNumberIn(std::string_view instanceId);

// The three patterns, case-insensitive, compiled once on first use.
const std::regex& vidPidPattern();              // VID_(hex4)&PID_(hex4), anywhere
const std::regex& interfaceNumberPattern();     // MI_(hex2), anywhere
const std::regex& generatedInstanceIdSuffix();  // 6&1A2B3C4D&0&0000, whole text

// --- the platform's enumeration; runs on the discovery worker ---------------
#if defined(_WIN32)
// The present COM-port device interfaces, one record each in SetupAPI's order.
std::vector<PortInfo> enumerateSystemPorts();
// The device instance id of the parent of `instanceId`, through cfgmgr32;
// none when the id is empty or any step fails.
std::optional<std::string> parentInstanceIdOf(const std::string& instanceId);
#else
// The ttys under <root>/sys/class/tty that have a device, as /dev/<name>, in
// name order with the trailing numbers by value (ttyACM2 before ttyACM10).
std::vector<PortInfo> enumerateSystemPorts(const std::filesystem::path& root = "/");
#endif

}  // namespace zentik
