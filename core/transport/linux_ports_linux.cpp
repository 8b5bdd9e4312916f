// The serial ports of a Linux system, read from sysfs.
//
// Every tty with a device behind it is listed as /dev/<name>. For one on USB
// the USB interface folder (the one with bInterfaceNumber) lies at or above
// the tty's device folder, and the USB device folder (idVendor, idProduct and,
// when the device has one, serial) right above that:
//
//   sys/class/tty/ttyACM0 -> ../../devices/pci0000:00/.../1-1/1-1:1.0/tty/ttyACM0
//   sys/class/tty/ttyACM0/device -> ../../../1-1:1.0          (cdc-acm)
//   sys/class/tty/ttyUSB0/device -> ../../../ttyUSB0           (usb-serial: one more level)

#include <algorithm>
#include <charconv>
#include <fstream>
#include <string_view>
#include <system_error>
#include <tuple>

#include "core/transport/port_discovery_internal.h"

namespace zentik {

namespace fs = std::filesystem;

namespace {

// The first line of a small sysfs attribute, without surrounding white space;
// none when it cannot be read (the device may be going away).
std::optional<std::string> readAttribute(const fs::path& file) {
  std::ifstream in(file);
  if (!in) return std::nullopt;
  std::string line;
  if (!std::getline(in, line) && !in.eof()) return std::nullopt;
  const auto isSpace = [](unsigned char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  const auto first = std::find_if_not(line.begin(), line.end(), isSpace);
  const auto last = std::find_if_not(line.rbegin(), line.rend(), isSpace).base();
  if (first >= last) return std::string();
  return std::string(first, last);
}

// A 16-bit hexadecimal attribute (idVendor "1915", bInterfaceNumber "00");
// anything larger is as malformed as rubbish.
std::optional<int> readHex(const fs::path& file) {
  const auto text = readAttribute(file);
  if (!text || text->empty() || text->size() > 8) return std::nullopt;
  unsigned value = 0;
  const char* end = text->data() + text->size();
  const auto [ptr, ec] = std::from_chars(text->data(), end, value, 16);
  if (ec != std::errc() || ptr != end || value > 0xFFFF) return std::nullopt;
  return static_cast<int>(value);
}

// ttyACM2 before ttyACM10: names compare by their stem, then by the number
// at their end (tty names have no leading zeros).
bool numberOrder(const std::string& a, const std::string& b) {
  const auto key = [](const std::string& name) {
    std::size_t stem = name.size();
    while (stem > 0 && name[stem - 1] >= '0' && name[stem - 1] <= '9') --stem;
    return std::make_tuple(std::string_view(name).substr(0, stem), name.size() - stem,
                           std::string_view(name).substr(stem));
  };
  return key(a) < key(b);
}

bool isInside(const fs::path& dir, const fs::path& top) {
  auto [d, t] = std::mismatch(dir.begin(), dir.end(), top.begin(), top.end());
  return t == top.end();
}

// The USB identity of the tty whose device folder is `device`, if it is on USB.
void readUsbIdentity(const fs::path& device, const fs::path& sysRoot, PortInfo& info) {
  for (fs::path dir = device; isInside(dir, sysRoot) && dir != sysRoot; dir = dir.parent_path()) {
    std::error_code ec;
    if (!fs::exists(dir / "bInterfaceNumber", ec)) continue;
    const fs::path usbDevice = dir.parent_path();
    const auto interfaceNumber = readHex(dir / "bInterfaceNumber");
    const auto vendorId = readHex(usbDevice / "idVendor");
    const auto productId = readHex(usbDevice / "idProduct");
    // An identity that cannot be read whole is no identity: such a port
    // must not match anything.
    if (!interfaceNumber || !vendorId || !productId) return;
    info.vendorId = vendorId;
    info.productId = productId;
    info.interfaceNumber = interfaceNumber;
    if (auto serial = readAttribute(usbDevice / "serial"); serial && !serial->empty()) info.serial = serial;
    return;
  }
}

}  // namespace

std::vector<PortInfo> enumerateSystemPorts(const fs::path& root) {
  const fs::path classDir = root / "sys" / "class" / "tty";
  std::vector<PortInfo> ports;
  std::error_code ec;
  if (!fs::is_directory(classDir, ec)) return ports;  // no sysfs: no ports
  const fs::path sysRoot = fs::canonical(root / "sys");

  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(classDir)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end(), numberOrder);

  for (const auto& name : names) {
    // Virtual terminals and pseudo-terminals have no device; skip them. A tty
    // that vanishes while we look (unplugged) is skipped as well.
    const fs::path link = classDir / name / "device";
    if (!fs::is_symlink(link, ec)) continue;  // cheap test first: most ttys are virtual
    const fs::path device = fs::canonical(link, ec);
    if (ec || !fs::is_directory(device, ec)) continue;
    PortInfo info;
    info.portName = "/dev/" + name;
    readUsbIdentity(device, sysRoot, info);
    ports.push_back(std::move(info));
  }
  return ports;
}

}  // namespace zentik
