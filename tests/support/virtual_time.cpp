#include "tests/support/virtual_time.h"
