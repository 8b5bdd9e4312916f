/*
 * Sorts the lines of a journal into entries, labels and the numbers of lines that parse as
 * neither, and words the message about the latter. readJournal() loads the file within the size
 * limit and passes its bytes to parseJournal(), which walks them once. Damaged lines do not fail a
 * read; a file that cannot be loaded does.
 */
#include "app/session/journal_reader.h"

#include "app/session/session_folder.h"
#include "platform/resources/regular_file.h"

namespace zentik {

JournalContents parseJournal(std::string_view text) {
  JournalContents out;
  std::size_t lineNumber = 0;
  std::size_t start = 0;
  while (start < text.size()) {
    const auto end = text.find('\n', start);
    const auto line = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    ++lineNumber;
    if (!line.empty()) {
      if (auto entry = parseJournalLine(line)) {
        out.entries.push_back(std::move(*entry));
      } else if (auto label = parseLaneLine(line)) {
        // The number of entries so far is the label's place: after two entries, at is 2.
        out.labels.push_back({out.entries.size(), std::move(*label)});
      } else {
        out.skippedLines.push_back(lineNumber);
      }
    }
    // A last line without a break has been parsed by now; npos + 1 would wrap to 0 and start the
    // text over.
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return out;
}

std::optional<JournalContents> readJournal(const std::filesystem::path& path, std::string& error) {
  const RegularFileRead file = readRegularFile(path, maxJournalBytes);
  switch (file.outcome) {
    case RegularFileRead::Outcome::read:
      return parseJournal(file.bytes);
    case RegularFileRead::Outcome::missing:
      error = "there is no such file";
      break;
    case RegularFileRead::Outcome::refused:
      error = file.reason;
      break;
  }
  return std::nullopt;
}

std::string damagedLinesText(const std::filesystem::path& path, const std::vector<std::size_t>& skippedLines) {
  constexpr std::size_t named = 10;
  std::string lines;
  for (std::size_t i = 0; i < skippedLines.size() && i < named; ++i) {
    lines += (i ? ", " : "") + std::to_string(skippedLines[i]);
  }
  if (skippedLines.size() > named) lines += ", ...";
  return "session journal " + pathText(path) + ": skipped " + std::to_string(skippedLines.size()) + " damaged line" +
         (skippedLines.size() == 1 ? "" : "s") + " (" + lines + ")";
}

}  // namespace zentik
