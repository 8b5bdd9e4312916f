#pragma once
// A persistent key-value store for the user's preferences.
//
// It is opened with an allow-list of keys and has every stored value of those
// keys in memory from then on, so reads never wait. A write updates memory at
// once; the returned future completes once the value has reached the disk, or
// once the store has tried: a failed write is reported on standard error,
// never to the caller, and unsaved() says why until a later write (which
// the store tries again by itself) has put every value on the disk. A store
// whose stored values could not be read at all keeps away from them for the
// run rather than overwrite them. Either way the value stays in memory for
// the rest of the run.
//
// Main thread only. Keys outside the allow-list are refused with
// std::invalid_argument, for reads and writes alike. A value stored with
// another type than the one asked for reads as missing.

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/resources/atomic_file.h"
#include "platform/runtime/future.h"
#include "platform/runtime/subscription.h"

namespace zentik {

class PreferencesStore {
 public:
  virtual ~PreferencesStore() = default;

  virtual std::optional<std::string> getString(const std::string& key) const = 0;
  virtual std::optional<bool> getBool(const std::string& key) const = 0;

  virtual Future<void> setString(const std::string& key, const std::string& value) = 0;
  virtual Future<void> setBool(const std::string& key, bool value) = 0;

  virtual const std::vector<std::string>& allowedKeys() const = 0;

  // Why values in memory are not all on the disk yet; none once they are.
  virtual std::optional<WriteFailure> unsaved() const { return std::nullopt; }
  // Calls `listener` each time unsaved() changes, until cancelled.
  virtual Subscription listenUnsaved(std::function<void()> listener) {
    (void)listener;
    return {};
  }

  bool isAllowed(const std::string& key) const {
    for (const auto& k : allowedKeys()) {
      if (k == key) return true;
    }
    return false;
  }

 protected:
  // Throws std::invalid_argument for a key outside the allow-list.
  void requireAllowed(const std::string& key) const {
    if (!isAllowed(key)) throw std::invalid_argument("preferences key \"" + key + "\" is not allowed");
  }
};

}  // namespace zentik
