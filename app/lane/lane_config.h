#pragma once
// What the program remembers of a lane across runs: its number, its name,
// its shooter, its Hub and whether it chimes while the range grid is shown.
//
// Lane 1 always exists. Its Hub is the remembered Hub of a one-lane program
// (the `preferredHubSerial` setting), so a settings file from before lanes
// still gives the same lane 1; every further lane is tied to the USB serial
// of the Hub it was made for.

#include <optional>
#include <string>
#include <vector>

namespace zentik {

using LaneNumber = int;
inline constexpr LaneNumber firstLane = 1;

struct LaneConfig {
  LaneNumber number = firstLane;
  // Shown on the tile and in the window title; "Lane 3" until renamed.
  std::string name;
  // Empty when none is set.
  std::string shooter;
  // The lane's Hub; none for lane 1 until a Hub is accepted there.
  std::optional<std::string> hubSerial;
  // Chimes for a centre hit while the grid is shown; off until turned on,
  // so that eight lanes do not chime at once by surprise.
  bool soundOn = false;
  // Its Hub has answered as a Hub. A lane is made when a device with the
  // Hub's USB identity and a new serial appears, but shown only from its
  // first frame, so a device that merely looks like a Hub gets no tile.
  bool accepted = true;
  bool operator==(const LaneConfig&) const = default;
};

// "Lane 3"
std::string defaultLaneName(LaneNumber number);

// The stored form: a JSON array of objects {"lane", "name", "shooter",
// "hub", "sound", "accepted"}, in lane order ("accepted" true when absent).
std::string lanesText(const std::vector<LaneConfig>& lanes);
// The lanes a stored text describes, lane 1 first and always there (with
// `preferredHubSerial` as its Hub), no number twice and no Hub on two
// lanes; entries that are not well formed are left out, and a text that is
// no JSON array at all gives lane 1 alone.
std::vector<LaneConfig> lanesFromText(const std::optional<std::string>& text,
                                      const std::optional<std::string>& preferredHubSerial);

// The lanes a screen shows: lane 1 and every accepted one.
std::vector<LaneConfig> shownLanes(const std::vector<LaneConfig>& lanes);

// The lane of `lanes` with this number, if there is one. Not of a
// temporary list: the answer points into it.
const LaneConfig* findLane(const std::vector<LaneConfig>& lanes, LaneNumber number);
const LaneConfig* findLane(std::vector<LaneConfig>&& lanes, LaneNumber number) = delete;

}  // namespace zentik
