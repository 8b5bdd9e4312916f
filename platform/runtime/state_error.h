#pragma once
// The error of an operation that failed for a reason its caller may show:
// a future abandoned before it finished, a provider scope used after it has
// gone, a store that was not put in place.

#include <stdexcept>

namespace zentik {

class StateError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace zentik
