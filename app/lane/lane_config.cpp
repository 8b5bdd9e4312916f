/*
 * Turns the list of lanes into its stored JSON text and back, and picks lanes out of such a list.
 * Writing stores the list as given; the rules are kept on reading, which parses the entries, sorts
 * them by number, filters them in one pass that relies on that order, and puts lane 1 in front if
 * it is missing.
 */
#include "app/lane/lane_config.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <algorithm>
#include <set>

namespace zentik {

std::string defaultLaneName(LaneNumber number) { return "Lane " + std::to_string(number); }

std::string lanesText(const std::vector<LaneConfig>& lanes) {
  QJsonArray array;
  for (const LaneConfig& lane : lanes) {
    QJsonObject o{{"lane", lane.number},
                  {"name", QString::fromStdString(lane.name)},
                  {"shooter", QString::fromStdString(lane.shooter)},
                  {"sound", lane.soundOn},
                  {"accepted", lane.accepted}};
    if (lane.hubSerial) o.insert("hub", QString::fromStdString(*lane.hubSerial));
    array.append(o);
  }
  return QJsonDocument(array).toJson(QJsonDocument::Compact).toStdString();
}

std::vector<LaneConfig> lanesFromText(const std::optional<std::string>& text,
                                      const std::optional<std::string>& preferredHubSerial) {
  std::vector<LaneConfig> lanes;
  if (text) {
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(*text));
    for (const QJsonValue& v : doc.array()) {
      const QJsonObject o = v.toObject();
      const QJsonValue number = o.value("lane");
      // Whole numbers from 1, as written; anything else is not ours.
      if (!number.isDouble() || number.toDouble() != static_cast<double>(number.toInt()) || number.toInt() < 1) {
        // 2.5 is dropped because toInt() gives 0 for a number that is not whole; 0 and -1 fail the
        // last test.
        continue;
      }
      LaneConfig lane;
      lane.number = number.toInt();
      lane.name = o.value("name").toString().trimmed().toStdString();
      lane.shooter = o.value("shooter").toString().trimmed().toStdString();
      lane.soundOn = o.value("sound").toBool(false);
      lane.accepted = o.value("accepted").toBool(true);
      if (o.value("hub").isString()) lane.hubSerial = o.value("hub").toString().toStdString();
      lanes.push_back(std::move(lane));
    }
  }
  // Stable, so of two entries with one number the earlier in the text is tried first; the later
  // counts only if that one was dropped.
  std::stable_sort(lanes.begin(), lanes.end(), [](const auto& a, const auto& b) { return a.number < b.number; });
  std::vector<LaneConfig> kept;
  std::set<std::string> hubs;
  // Lane 1's Hub is claimed before any lane is looked at. With "A" preferred, stored lanes 2 (A),
  // 3 (B) and 4 (B) come out as lanes 1 (A) and 3 (B).
  if (preferredHubSerial) hubs.insert(*preferredHubSerial);
  for (LaneConfig& lane : lanes) {
    if (!kept.empty() && kept.back().number == lane.number) continue;
    if (lane.number == firstLane) {
      lane.hubSerial = preferredHubSerial;
    } else if (!lane.hubSerial || !hubs.insert(*lane.hubSerial).second) {
      // A further lane exists for its Hub: without one, or with lane
      // another's, it could only show someone else's shots.
      continue;
    }
    if (lane.name.empty()) lane.name = defaultLaneName(lane.number);
    kept.push_back(std::move(lane));
  }
  // The numbers ascend from 1 at the lowest, so looking at the front is enough to know whether
  // lane 1 is there.
  if (kept.empty() || kept.front().number != firstLane) {
    kept.insert(kept.begin(), LaneConfig{.number = firstLane, .name = defaultLaneName(firstLane), .shooter = {},
                                         .hubSerial = preferredHubSerial});
  }
  return kept;
}

std::vector<LaneConfig> shownLanes(const std::vector<LaneConfig>& lanes) {
  std::vector<LaneConfig> shown;
  for (const LaneConfig& lane : lanes) {
    // Lane 1 passes even when not accepted, so a list from lanesFromText never leaves the screen
    // without a lane.
    if (lane.number == firstLane || lane.accepted) shown.push_back(lane);
  }
  return shown;
}

const LaneConfig* findLane(const std::vector<LaneConfig>& lanes, LaneNumber number) {
  auto it = std::find_if(lanes.begin(), lanes.end(), [number](const LaneConfig& l) { return l.number == number; });
  return it == lanes.end() ? nullptr : &*it;
}

}  // namespace zentik
