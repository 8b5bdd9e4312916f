/*
 * Checks the plain value types of the transport layer without opening a port: the hex form of USB
 * ids, the constants of the Hub, and the text, equality and hash of events and ports. The expected
 * texts are exact, so a changed format or Hub constant fails here.
 */
#include <gtest/gtest.h>

#include <string>
#include <unordered_set>

#include "core/transport/discovered_port.h"
#include "core/transport/link_transport.h"
#include "core/transport/usb_device_spec.h"

namespace zentik {
namespace {

TEST(UsbDeviceSpec, Hex4PadsToFourUpperCaseDigitsAndNeverCuts) {
  // Four digits are a minimum width: 0x12345 keeps all five. 6421 is 0x1915 written in decimal.
  const struct {
    int value;
    const char* text;
  } cases[] = {
      {6421, "1915"}, {1, "0001"}, {0, "0000"}, {0xABCD, "ABCD"}, {0x12345, "12345"},
  };
  for (const auto& c : cases) EXPECT_EQ(hex4(c.value), c.text) << c.value;
}

TEST(UsbDeviceSpec, TheHubIsVendor1915Product0001Interface0) {
  EXPECT_EQ(hex4(hubDeviceSpec.vendorId), "1915");
  EXPECT_EQ(hex4(hubDeviceSpec.productId), "0001");
  EXPECT_EQ(hubDeviceSpec.interfaceNumber, 0);
  EXPECT_EQ(hubDeviceSpec.name, "Hub");
}

TEST(TransportEvent, TextFormNamesKindAndMessage) {
  const TransportEvent event{TransportEventKind::disconnected, "COM3 is no longer open"};
  EXPECT_EQ(toString(event), "TransportEvent(TransportEventKind.disconnected, COM3 is no longer open)");
}

TEST(DiscoveredPort, ComparesByValueAndHashesConsistently) {
  const DiscoveredPort a{"COM5", "ABC123"};
  const DiscoveredPort same{"COM5", "ABC123"};
  EXPECT_EQ(a, same);
  EXPECT_EQ(std::hash<DiscoveredPort>{}(a), std::hash<DiscoveredPort>{}(same));
  EXPECT_NE(a, (DiscoveredPort{"COM6", "ABC123"}));
  EXPECT_NE(a, (DiscoveredPort{"COM5", "ABC124"}));
  // Swapped fields are a different port; a set keeps them apart.
  std::unordered_set<DiscoveredPort> set{a, same, {"ABC123", "COM5"}, {"COM5", ""}};
  // Four entries go in; a and same collapse into one, which leaves three.
  EXPECT_EQ(set.size(), 3u);
  EXPECT_EQ(toString(a), "DiscoveredPort(COM5, ABC123)");
}

}  // namespace
}  // namespace zentik
