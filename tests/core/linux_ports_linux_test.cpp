// The Linux enumeration against sysfs trees laid out like the kernel's, in a
// temporary folder: the same symbolic links, the same attribute files.

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "core/transport/port_discovery_internal.h"
#include "tests/support/fake_sysfs_linux.h"
#include "tests/support/virtual_time.h"

namespace zentik {
namespace {

namespace fs = std::filesystem;
using testing::FakeSysfs;
using testing::VirtualTimeTest;

// Device folders relative to sys/devices of the fake tree. The three Hub paths get the same vendor
// and product id in the tests, so only path, serial number and interface tell them apart.
constexpr const char* hubUsb = "pci0000:00/0000:00:14.0/usb1/1-1";
constexpr const char* hub2Usb = "pci0000:00/0000:00:14.0/usb1/1-4";
constexpr const char* ftdiUsb = "pci0000:00/0000:00:14.0/usb1/1-2";
constexpr const char* bareHubUsb = "pci0000:00/0000:00:14.0/usb2/2-1";

// A port with all four USB fields unset: what the enumeration must give for a tty that has no
// usable USB identity.
PortInfo nameOnly(const std::string& name) { return PortInfo{name, {}, {}, {}, {}}; }

class LinuxPorts : public VirtualTimeTest {
 protected:
  // The situations a user meets: a Hub on its first interface with a second
  // serial function beside it, a Hub without a serial number, another
  // vendor's adapter, the on-board UART and the virtual consoles.
  void buildTypicalMachine() {
    // The newline must not reach the result: the serial number is expected as "E1A2B3C4D5".
    sys.addUsbDevice({hubUsb, "1915", "0001", "E1A2B3C4D5\n"});
    sys.addAcmTty("ttyACM0", hubUsb, 0);
    sys.addAcmTty("ttyACM1", hubUsb, 2);
    sys.addUsbDevice({bareHubUsb, "1915", "0001", std::nullopt});
    sys.addAcmTty("ttyACM2", bareHubUsb, 0);
    // Blanks on both sides as well as the newline, all of which must be trimmed, leaving
    // "A50285BI".
    sys.addUsbDevice({ftdiUsb, "0403", "6001", "  A50285BI \n"});
    sys.addUsbSerialTty("ttyUSB0", ftdiUsb, 0);
    sys.addPlatformTty("ttyS0", "platform/serial8250");
    // These two have no device behind them, so the enumeration must leave them out: seven ttys in
    // the tree, five ports expected.
    sys.addVirtualTty("tty0");
    sys.addVirtualTty("ptmx");
  }

  FakeSysfs sys;
};

TEST_F(LinuxPorts, ListsEveryTtyWithADeviceWithItsUsbIdentity) {
  buildTypicalMachine();
  // The vectors are compared whole, so the order counts too: ttyS0 comes before ttyUSB0 although
  // it was added after it.
  const std::vector<PortInfo> expected = {
      PortInfo{"/dev/ttyACM0", 0x1915, 0x0001, "E1A2B3C4D5", 0},
      PortInfo{"/dev/ttyACM1", 0x1915, 0x0001, "E1A2B3C4D5", 2},
      PortInfo{"/dev/ttyACM2", 0x1915, 0x0001, std::nullopt, 0},
      nameOnly("/dev/ttyS0"),
      PortInfo{"/dev/ttyUSB0", 0x0403, 0x6001, "A50285BI", 0},
  };
  EXPECT_EQ(enumerateSystemPorts(sys.root()), expected);
}

TEST_F(LinuxPorts, OnlyTheHubsSerialFunctionMatchesInNumberOrder) {
  buildTypicalMachine();
  // Number 10 tells number order from text order, in which "ttyACM10" would come before "ttyACM2".
  sys.addUsbDevice({hub2Usb, "1915", "0001", "F00D"});
  sys.addAcmTty("ttyACM10", hub2Usb, 0);
  // ttyACM1 drops out because it is on interface 2 and ttyUSB0 because of its ids. A Hub without a
  // serial number still matches, with an empty string in its place.
  const std::vector<DiscoveredPort> expected = {
      {"/dev/ttyACM0", "E1A2B3C4D5"}, {"/dev/ttyACM2", ""}, {"/dev/ttyACM10", "F00D"}};
  std::vector<DiscoveredPort> found;
  for (const auto& m : matchedPortsAmong({hubDeviceSpec}, enumerateSystemPorts(sys.root()))) found.push_back(m.port);
  EXPECT_EQ(found, expected);
}

TEST_F(LinuxPorts, IdentityFilesThatCannotBeReadLeaveOnlyTheName) {
  // A bad vendor or product id costs the whole identity, serial number and interface included,
  // while a blank serial costs only itself. The value decides, not the length: "00001915" fits 16
  // bits and is taken, but "11915" does not, and cutting it to 16 bits would give 0x1915, a false
  // Hub.
  const struct {
    const char* what;
    std::string idVendor;
    std::string idProduct;
    std::optional<std::string> serial;
    PortInfo expected;
  } cases[] = {
      {"lower-case hex", "abcd", "ef0a", "x", PortInfo{"/dev/ttyACM0", 0xABCD, 0xEF0A, "x", 0}},
      {"blank serial", "1915", "0001", " \n", PortInfo{"/dev/ttyACM0", 0x1915, 0x0001, std::nullopt, 0}},
      {"empty serial file", "1915", "0001", "", PortInfo{"/dev/ttyACM0", 0x1915, 0x0001, std::nullopt, 0}},
      {"vendor not hex", "zz15", "0001", "S", nameOnly("/dev/ttyACM0")},
      {"product empty", "1915", "", "S", nameOnly("/dev/ttyACM0")},
      {"trailing rubbish", "1915x", "0001", "S", nameOnly("/dev/ttyACM0")},
      {"far too long", "191500000000", "0001", "S", nameOnly("/dev/ttyACM0")},
      {"vendor above 16 bits", "11915", "0001", "S", nameOnly("/dev/ttyACM0")},
      {"product above 16 bits", "1915", "FFFFFFFF", "S", nameOnly("/dev/ttyACM0")},
      {"leading zeros", "00001915", "0001", "S", PortInfo{"/dev/ttyACM0", 0x1915, 0x0001, "S", 0}},
  };
  for (const auto& c : cases) {
    // A tree of its own for each case, since each one adds the same device and tty again.
    FakeSysfs machine;
    machine.addUsbDevice({hubUsb, c.idVendor, c.idProduct, c.serial});
    machine.addAcmTty("ttyACM0", hubUsb, 0);
    EXPECT_EQ(enumerateSystemPorts(machine.root()), std::vector<PortInfo>{c.expected}) << c.what;
  }
}

TEST_F(LinuxPorts, AUsbDeviceWithoutItsIdentityFilesIsNotOnUsb) {
  // An interface folder whose parent lacks idVendor/idProduct (a half-gone device).
  sys.addAcmTty("ttyACM0", hubUsb, 0);
  EXPECT_EQ(enumerateSystemPorts(sys.root()), std::vector<PortInfo>{nameOnly("/dev/ttyACM0")});
}

TEST_F(LinuxPorts, ATreeWithoutTtysOrWithoutSysfsHasNoPorts) {
  EXPECT_TRUE(enumerateSystemPorts(sys.root()).empty());
  // A missing root must give an empty list, not an exception.
  EXPECT_TRUE(enumerateSystemPorts(sys.root() / "nowhere").empty());
}

TEST_F(LinuxPorts, ATtyWhoseDeviceLinkIsBrokenIsSkipped) {
  buildTypicalMachine();
  // Only the device folder goes; the tty's entry stays behind with a link that leads nowhere.
  fs::remove_all(sys.root() / "sys/devices" / ftdiUsb);  // unplugged while we look
  const auto ports = enumerateSystemPorts(sys.root());
  // Five ports less ttyUSB0. This must stop the test on failure, as back() needs a list that is
  // not empty.
  ASSERT_EQ(ports.size(), 4u);
  EXPECT_EQ(ports.back(), nameOnly("/dev/ttyS0"));
}

TEST_F(LinuxPorts, SystemPortsFromRunsTheEnumerationOnAWorker) {
  buildTypicalMachine();
  // The root is captured by value, so the worker has its own copy and does not reach into the
  // fixture.
  auto future = systemPortsFrom([root = sys.root()] { return enumerateSystemPorts(root); });
  ASSERT_TRUE(clock.pumpUntil([&] { return future.isCompleted(); }));
  EXPECT_EQ(future.get(), enumerateSystemPorts(sys.root()));
}

TEST_F(LinuxPorts, TheRealSystemIsListedOnAWorker) {
  auto future = systemPorts();
  ASSERT_TRUE(clock.pumpUntil([&] { return future.isCompleted(); }, std::chrono::seconds(30)));
  // What the machine has is unknown, so only the form is checked, and an empty list passes.
  for (const auto& info : future.get()) {
    EXPECT_EQ(info.portName.rfind("/dev/", 0), 0u) << info;
    // Vendor id and interface number are either both there or both missing.
    EXPECT_EQ(info.vendorId.has_value(), info.interfaceNumber.has_value()) << info;
  }
}

}  // namespace
}  // namespace zentik
