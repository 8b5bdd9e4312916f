#include "tests/support/serial_helpers.h"

#include <future>
#include <gtest/gtest.h>

namespace zentik::testing {

Bytes readAtLeast(SerialPort& port, std::size_t count) {
  Bytes got;
  for (int silent = 0; got.size() < count && silent < 100;) {
    Bytes b = port.read(4096, std::chrono::milliseconds(50));
    if (b.empty()) ++silent;
    got.insert(got.end(), b.begin(), b.end());
  }
  return got;
}

void expectInterruptEndsALongRead(SerialPort& port) {
  auto reading = std::async(std::launch::async, [&] { return port.read(4096, std::chrono::hours(1)); });
  port.interrupt();
  ASSERT_EQ(reading.wait_for(std::chrono::seconds(10)), std::future_status::ready) << "interrupt() did not end the read";
  EXPECT_TRUE(reading.get().empty());
  EXPECT_TRUE(port.isOpen());
  EXPECT_TRUE(port.read(4096, std::chrono::hours(1)).empty());
}

std::string errorText(const Future<void>& f) {
  try {
    f.get();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "(no error)";
}

}  // namespace zentik::testing
