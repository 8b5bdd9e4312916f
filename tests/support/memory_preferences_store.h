#pragma once
// A preferences store held in memory, for tests of code that reads and writes
// settings. It counts writes, and its write futures complete at once (through
// the scheduler, like every future).

#include <map>
#include <variant>

#include "platform/system/preferences_store.h"

namespace zentik::testing {

class MemoryPreferencesStore : public PreferencesStore {
 public:
  using Value = std::variant<std::string, bool>;

  explicit MemoryPreferencesStore(std::vector<std::string> allowedKeys, std::map<std::string, Value> values = {})
      : _allowedKeys(std::move(allowedKeys)), _values(std::move(values)) {}

  std::optional<std::string> getString(const std::string& key) const override { return get<std::string>(key); }
  std::optional<bool> getBool(const std::string& key) const override { return get<bool>(key); }

  Future<void> setString(const std::string& key, const std::string& value) override { return set(key, value); }
  Future<void> setBool(const std::string& key, bool value) override { return set(key, value); }

  const std::vector<std::string>& allowedKeys() const override { return _allowedKeys; }

  // Every write, in order, as (key, value).
  const std::vector<std::pair<std::string, Value>>& writes() const { return _writes; }

 private:
  template <class T>
  std::optional<T> get(const std::string& key) const {
    requireAllowed(key);
    auto it = _values.find(key);
    if (it == _values.end() || !std::holds_alternative<T>(it->second)) return std::nullopt;
    return std::get<T>(it->second);
  }
  Future<void> set(const std::string& key, Value value) {
    requireAllowed(key);
    _values[key] = value;
    _writes.emplace_back(key, std::move(value));
    return Future<void>::done();
  }

  std::vector<std::string> _allowedKeys;
  std::map<std::string, Value> _values;
  std::vector<std::pair<std::string, Value>> _writes;
};

}  // namespace zentik::testing
