// Feeds arbitrary text to the SVG path parser. It must never crash; a path
// it takes has finite points only and no more commands than the text has
// bytes, and written out again in absolute commands it reads as the same
// path; a path it refuses has no commands and a fault inside the text.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/resources/svg_path.h"

namespace {

void require(bool ok) {
  if (!ok) std::abort();
}

// The path as absolute SVG, every number to its last bit.
std::string absoluteText(const zentik::SvgPathResult& path) {
  using zentik::PathVerb;
  std::string text;
  char buf[32];
  auto point = [&](const zentik::PathPoint& p) {
    std::snprintf(buf, sizeof buf, " %.17g", p.x);
    text += buf;
    std::snprintf(buf, sizeof buf, " %.17g", p.y);
    text += buf;
  };
  for (const auto& c : path.commands) {
    switch (c.verb) {
      case PathVerb::move: text += 'M'; point(c.points[0]); break;
      case PathVerb::line: text += 'L'; point(c.points[0]); break;
      case PathVerb::cubic:
        text += 'C';
        for (const auto& p : c.points) point(p);
        break;
      case PathVerb::close: text += 'Z'; break;
    }
  }
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zentik;
  const SvgPathResult path = parseSvgPath(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!path.ok()) {
    require(path.commands.empty() && path.errorOffset <= size);
    return 0;
  }
  require(path.commands.size() <= size);
  for (const auto& c : path.commands) {
    for (const auto& p : c.points) require(std::isfinite(p.x) && std::isfinite(p.y));
  }
  const SvgPathResult again = parseSvgPath(absoluteText(path));
  require(again.ok() && again.commands == path.commands);
  return 0;
}
