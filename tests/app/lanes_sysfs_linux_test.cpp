// Two Hubs found by their USB identity, in a sysfs tree that stands in for
// the machine's: the real enumeration and matching feed the lanes' scans.

#include <gtest/gtest.h>

#include "core/transport/port_discovery_internal.h"
#include "tests/app/lanes_fixture.h"
#include "tests/support/fake_sysfs_linux.h"

namespace zentik {
namespace {

using namespace std::chrono_literals;
using testing::FakeSysfs;

constexpr const char* hubUsb = "pci0000:00/0000:00:14.0/usb1/1-1";
constexpr const char* hub2Usb = "pci0000:00/0000:00:14.0/usb1/1-4";
constexpr const char* ftdiUsb = "pci0000:00/0000:00:14.0/usb1/1-2";

class LanesOnSysfs : public testing::Lanes {
 protected:
  void SetUp() override {
    sys.addUsbDevice({hubUsb, "1915", "0001", "ZH-0001\n"});
    sys.addAcmTty("ttyACM0", hubUsb, 0);
    sys.addAcmTty("ttyACM1", hubUsb, 2);  // the Hub's second function: not a lane
    sys.addUsbDevice({ftdiUsb, "0403", "6001", "A50285BI\n"});
    sys.addUsbSerialTty("ttyUSB0", ftdiUsb, 0);  // another vendor's adapter
    sys.addUsbDevice({hub2Usb, "1915", "0001", "ZH-0002\n"});
    sys.addAcmTty("ttyACM3", hub2Usb, 0);
    discoverPorts = [root = sys.root()](UsbDeviceSpec spec) {
      std::vector<DiscoveredPort> found;
      for (const auto& m : matchedPortsAmong({spec}, enumerateSystemPorts(root))) found.push_back(m.port);
      return Future<std::vector<DiscoveredPort>>::value(found);
    };
    start();
  }

  FakeSysfs sys;
};

TEST_F(LanesOnSysfs, EachHubFoundByItsIdentityHasALaneAndNothingElseIsOpened) {
  clock.advance(1s);
  EXPECT_EQ(lane(1).port, (DiscoveredPort{"/dev/ttyACM0", "ZH-0001"}));
  frame(*lane(1).port, 1);
  clock.flush();
  ASSERT_EQ(lanes().size(), 2u);
  EXPECT_EQ(lane(2).port, (DiscoveredPort{"/dev/ttyACM3", "ZH-0002"}));
  frame(*lane(2).port, 9, 4);
  EXPECT_EQ(lane(2).shot->raw, 4);
  EXPECT_FALSE(lane(1).shot->raw == 4);
  EXPECT_EQ(transports->paths(), (std::vector<std::string>{"/dev/ttyACM0", "/dev/ttyACM3"}))
      << "neither the Hub's second function nor the adapter is opened";

  // The second Hub is unplugged: lane 2 is empty, lane 1 goes on.
  sys.removeTty("ttyACM3");
  transportOf({"/dev/ttyACM3", "ZH-0002"})->disconnect();
  clock.advance(3s);
  EXPECT_EQ(lane(2).link, HubLink::searching);
  frame(*lane(1).port, 2, 7);
  EXPECT_EQ(lane(1).shot->raw, 7);
}

}  // namespace
}  // namespace zentik
