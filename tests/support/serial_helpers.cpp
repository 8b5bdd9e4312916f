#include "tests/support/serial_helpers.h"

namespace zentik::testing {

void setUpHubLine(SerialPort& port) {
  port.setBaudRate(115200);
  port.setDataBits(8);
  port.setParity(SerialParity::none);
  port.setStopBits(SerialStopBits::one);
  port.setDtr(true);
  port.setRts(true);
}

Bytes readAtLeast(SerialPort& port, std::size_t count) {
  Bytes got;
  for (int silent = 0; got.size() < count && silent < 100;) {
    Bytes b = port.read(4096, std::chrono::milliseconds(50));
    if (b.empty()) ++silent;
    got.insert(got.end(), b.begin(), b.end());
  }
  return got;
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
