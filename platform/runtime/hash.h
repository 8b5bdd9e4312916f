#pragma once
// Hashes of value records made of several fields.

#include <cstddef>
#include <functional>

namespace zentik {

// The hash of `first`, then each of `rest` mixed in, in order.
template <class T, class... Rest>
std::size_t hashOf(const T& first, const Rest&... rest) {
  std::size_t h = std::hash<T>{}(first);
  ((h ^= std::hash<Rest>{}(rest) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2)), ...);
  return h;
}

}  // namespace zentik
