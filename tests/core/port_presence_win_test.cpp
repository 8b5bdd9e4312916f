// Whether a port named by the user is there, by its DOS device name (run
// under Wine).

#include "core/transport/port_presence.h"

#include <gtest/gtest.h>

namespace zentik {
namespace {

TEST(PortPresence, ANameIsPresentWhileItLeadsToADevice) {
  // NUL is there on every Windows; COM250 on none of ours.
  const auto nul = devicePresentAt("NUL");
  ASSERT_TRUE(nul.has_value());
  EXPECT_FALSE(nul->empty()) << "the token names the device behind the name";
  EXPECT_EQ(devicePresentAt("NUL"), nul) << "the same device gives the same token";
  EXPECT_EQ(devicePresentAt("\\\\.\\NUL"), nul) << "the device path names the same";

  EXPECT_EQ(devicePresentAt("COM250"), std::nullopt);
  EXPECT_EQ(devicePresentAt(""), std::nullopt);
  EXPECT_EQ(devicePresentAt("\\\\.\\"), std::nullopt);
}

}  // namespace
}  // namespace zentik
