#include "app/session/journal_reader.h"

#include <fstream>
#include <algorithm>
#include <system_error>

#include "app/session/session_folder.h"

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
      } else {
        out.skippedLines.push_back(lineNumber);
      }
    }
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return out;
}

std::optional<JournalContents> readJournal(const std::filesystem::path& path, std::string& error) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) {
    error = ec ? ec.message() : "not a regular file";
    return std::nullopt;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot open it";
    return std::nullopt;
  }
  std::string text;
  in.seekg(0, std::ios::end);
  text.resize(static_cast<std::size_t>(std::max<std::streamoff>(in.tellg(), 0)));
  in.seekg(0, std::ios::beg);
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  if (!in) {
    error = "cannot read it";
    return std::nullopt;
  }
  return parseJournal(text);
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
