/*
 * Keeps collectors in one list for the process and runs them on demand into a sink; collectAll
 * passes a sink that never stops.
 */
#include "platform/resources/license_registry.h"

namespace zentik {

LicenseRegistry& LicenseRegistry::instance() {
  static LicenseRegistry registry;
  return registry;
}

void LicenseRegistry::addLicense(LicenseCollector collector) { _collectors.push_back(std::move(collector)); }

void LicenseRegistry::collect(const LicenseSink& sink) const {
  bool wantMore = true;
  // Remembers the stop: if a collector ignores the false and goes on, its further entries never
  // reach the sink.
  const LicenseSink guarded = [&](const LicenseEntry& e) {
    if (!wantMore) return false;
    wantMore = sink(e);
    return wantMore;
  };
  for (const auto& c : _collectors) {
    if (!wantMore) return;
    c(guarded);
  }
}

std::vector<LicenseEntry> LicenseRegistry::collectAll() const {
  std::vector<LicenseEntry> all;
  collect([&](const LicenseEntry& e) {
    all.push_back(e);
    return true;
  });
  return all;
}

// Blank lines become empty paragraphs: "a\r\n\r\nb" gives "a", "" and "b". A final line break adds
// none.
std::vector<std::string> licenseParagraphs(const std::string& text) {
  std::vector<std::string> out;
  std::string current;
  for (char ch : text) {
    if (ch == '\r') continue;
    if (ch == '\n') {
      out.push_back(current);
      current.clear();
    } else {
      current.push_back(ch);
    }
  }
  if (!current.empty()) out.push_back(current);
  return out;
}

}  // namespace zentik
