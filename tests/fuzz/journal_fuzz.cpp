// Feeds arbitrary text to the journal reader, as a whole journal and line by
// line with the checksum made to match (so that the fields behind it are
// reached), and as a time. Reading must never crash; every shot and lane
// label it reads writes out as a line that reads back as the same, and
// every time as text that reads back as the same time.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "app/session/journal_entry.h"
#include "app/session/journal_reader.h"

namespace {

void require(bool ok) {
  if (!ok) std::abort();
}

void requireRoundTrip(const zentik::JournalEntry& entry) {
  using namespace zentik;
  const std::string line = journalLine(entry);
  require(!line.empty() && line.back() == '\n');
  require(parseJournalLine(std::string_view(line).substr(0, line.size() - 1)) == entry);
}

void requireRoundTrip(const zentik::LaneLabel& label) {
  using namespace zentik;
  const std::string line = laneLine(label);
  require(!line.empty() && line.back() == '\n' && line.find('\n') == line.size() - 1);
  require(parseLaneLine(std::string_view(line).substr(0, line.size() - 1)) == label);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zentik;
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  const JournalContents journal = parseJournal(text);
  for (const auto& e : journal.entries) requireRoundTrip(e);
  for (const auto& l : journal.labels) requireRoundTrip(l.label);
  require(journal.entries.size() + journal.labels.size() + journal.skippedLines.size() <= size);

  for (std::size_t start = 0; start <= size;) {
    auto end = text.find('\n', start);
    if (end == std::string_view::npos) end = size;
    const std::string_view body = text.substr(start, end - start);
    const std::string summed = std::string(body) + '\t' + journalChecksum(body);
    if (auto entry = parseJournalLine(summed)) requireRoundTrip(*entry);
    if (auto label = parseLaneLine(summed)) requireRoundTrip(*label);
    start = end + 1;
  }

  if (auto time = parseWallTime(text)) require(parseWallTime(formatWallTime(*time)) == time);
  return 0;
}
