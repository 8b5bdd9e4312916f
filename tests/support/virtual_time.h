#pragma once
#include <gtest/gtest.h>

#include "tests/support/virtual_scheduler.h"

namespace zentik::testing {

// A test whose main thread runs on virtual time.
class VirtualTimeTest : public ::testing::Test {
 protected:
  VirtualScheduler clock;
  Scheduler::Scope scope{clock};
};

}  // namespace zentik::testing
