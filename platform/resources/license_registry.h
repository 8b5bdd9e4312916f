#pragma once
// The licences shown on the licence page. Collectors are registered at
// start-up and run only when the page asks for the licences, so nothing is
// read before that.

#include <functional>
#include <string>
#include <vector>

namespace zentik {

struct LicenseEntry {
  std::vector<std::string> packages;
  std::vector<std::string> paragraphs;
};

// Receives one entry; returns false when it wants no more.
using LicenseSink = std::function<bool(const LicenseEntry&)>;
// Produces its entries one by one into the sink, stopping when it says so.
using LicenseCollector = std::function<void(const LicenseSink&)>;

class LicenseRegistry {
 public:
  static LicenseRegistry& instance();

  void addLicense(LicenseCollector collector);
  // Runs every collector in registration order until the sink says stop.
  void collect(const LicenseSink& sink) const;
  std::vector<LicenseEntry> collectAll() const;

 private:
  std::vector<LicenseCollector> _collectors;
};

// Splits a plain-text licence into paragraphs at its line breaks.
std::vector<std::string> licenseParagraphs(const std::string& text);

}  // namespace zentik
