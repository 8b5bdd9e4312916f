#pragma once
// A list that only grows, whose copies are cheap: a copy shares the items
// and sees the ones it had when it was made, however the list grows later.
// Appending to the newest copy is amortised O(1); appending to an older one
// (whose shared items have grown past it) first copies its own items.
//
// This is what lets a notifier publish the whole session with every shot
// without copying 10 000 shots each time.
//
// Items never change once appended. Spans and references into a log stay
// valid only until the next append to any copy of it. Main thread only.
//
// Two logs are equal when they hold equal items in the same order; a log and
// its copy compare in constant time, whatever their length.

#include <algorithm>
#include <cstddef>
#include <memory>
#include <span>
#include <vector>

namespace zentik {

template <class T>
class AppendLog {
 public:
  AppendLog() = default;
  explicit AppendLog(std::vector<T> items)
      : _items(std::make_shared<std::vector<T>>(std::move(items))), _size(_items->size()) {}

  std::size_t size() const { return _size; }
  bool empty() const { return _size == 0; }
  const T& operator[](std::size_t i) const { return (*_items)[i]; }
  const T& back() const { return (*_items)[_size - 1]; }
  std::span<const T> items() const { return _items ? std::span<const T>(_items->data(), _size) : std::span<const T>(); }
  auto begin() const { return items().begin(); }
  auto end() const { return items().end(); }

  friend bool operator==(const AppendLog& a, const AppendLog& b) {
    if (a._size != b._size) return false;
    if (a._items == b._items || a._size == 0) return true;
    return std::equal(a.begin(), a.end(), b.begin());
  }

  void push_back(T item) {
    if (!_items) {
      _items = std::make_shared<std::vector<T>>();
    } else if (_items->size() != _size) {
      _items = std::make_shared<std::vector<T>>(_items->begin(), _items->begin() + static_cast<std::ptrdiff_t>(_size));
    }
    _items->push_back(std::move(item));
    ++_size;
  }

 private:
  std::shared_ptr<std::vector<T>> _items;
  std::size_t _size = 0;
};

}  // namespace zentik
