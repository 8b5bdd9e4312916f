/*
 * Formats ids through snprintf: 1 becomes "0001".
 */
#include "core/transport/usb_device_spec.h"

#include <cstdio>

namespace zentik {

std::string hex4(int value) {
  // A negative value's eight digits still fit.
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04X", static_cast<unsigned>(value));
  return buf;
}

}  // namespace zentik
