#pragma once
// A sysfs tree laid out like the kernel's, in a temporary folder: the same
// symbolic links, the same attribute files. Port discovery reads it as it
// reads /sys (enumerateSystemPorts(root)).

#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>

namespace zentik::testing {

namespace fs = std::filesystem;

// A fake root with a sys/ tree below it.
class FakeSysfs {
 public:
  FakeSysfs() {
    std::string pattern = (fs::temp_directory_path() / "zentik-sysfs-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    _root = pattern;
    fs::create_directories(_root / "sys/class/tty");
  }
  ~FakeSysfs() {
    std::error_code ec;
    fs::remove_all(_root, ec);
  }
  FakeSysfs(const FakeSysfs&) = delete;
  FakeSysfs& operator=(const FakeSysfs&) = delete;

  const fs::path& root() const { return _root; }

  struct UsbDevice {
    std::string path;  // below sys/devices, e.g. pci0000:00/0000:00:14.0/usb1/1-1
    std::string idVendor = "1915";
    std::string idProduct = "0001";
    std::optional<std::string> serial;  // the file's whole content
  };

  // A USB device folder with its identity files.
  void addUsbDevice(const UsbDevice& d) {
    const fs::path dir = _root / "sys/devices" / d.path;
    write(dir / "idVendor", d.idVendor + "\n");
    write(dir / "idProduct", d.idProduct + "\n");
    if (d.serial) write(dir / "serial", *d.serial);
  }

  // A cdc-acm tty: the tty's device is the USB interface itself.
  void addAcmTty(const std::string& name, const std::string& usbDevicePath, int interfaceNumber) {
    const std::string interfaceName = fs::path(usbDevicePath).filename().string() + ":1." +
                                      std::to_string(interfaceNumber);
    const fs::path interfaceDir = _root / "sys/devices" / usbDevicePath / interfaceName;
    writeInterfaceNumber(interfaceDir, interfaceNumber);
    addTty(name, fs::path(usbDevicePath) / interfaceName / "tty" / name, "../../../" + interfaceName);
  }

  // A usb-serial tty (ttyUSB): one device level between the interface and the tty.
  void addUsbSerialTty(const std::string& name, const std::string& usbDevicePath, int interfaceNumber) {
    const std::string interfaceName = fs::path(usbDevicePath).filename().string() + ":1." +
                                      std::to_string(interfaceNumber);
    const fs::path interfaceDir = _root / "sys/devices" / usbDevicePath / interfaceName;
    writeInterfaceNumber(interfaceDir, interfaceNumber);
    fs::create_directories(interfaceDir / name);
    addTty(name, fs::path(usbDevicePath) / interfaceName / name / "tty" / name, "../../../" + name);
  }

  // A tty with a device that is not on USB, e.g. ttyS0 on serial8250.
  void addPlatformTty(const std::string& name, const std::string& devicePath) {
    fs::create_directories(_root / "sys/devices" / devicePath);
    addTty(name, fs::path(devicePath) / "tty" / name, "../../../" + fs::path(devicePath).filename().string());
  }

  // The tty goes, as on an unplug (its device folder stays behind, which
  // the enumeration does not look at without the class link).
  void removeTty(const std::string& name) { fs::remove(_root / "sys/class/tty" / name); }

  // A virtual terminal: no device link at all.
  void addVirtualTty(const std::string& name) { addTty(name, fs::path("virtual/tty") / name, std::nullopt); }

  void write(const fs::path& file, const std::string& content) {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << content;
  }

 private:
  void writeInterfaceNumber(const fs::path& interfaceDir, int number) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "%02x\n", number);
    write(interfaceDir / "bInterfaceNumber", hex);
  }

  // sys/devices/<ttyPath> with its device link, and sys/class/tty/<name> pointing at it.
  void addTty(const std::string& name, const fs::path& ttyPath, const std::optional<std::string>& deviceLink) {
    const fs::path ttyDir = _root / "sys/devices" / ttyPath;
    fs::create_directories(ttyDir);
    write(ttyDir / "dev", "166:0\n");
    if (deviceLink) fs::create_directory_symlink(*deviceLink, ttyDir / "device");
    fs::create_directory_symlink(fs::path("../../devices") / ttyPath, _root / "sys/class/tty" / name);
  }

  fs::path _root;
};

}  // namespace zentik::testing
