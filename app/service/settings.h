#pragma once
// The user's choices and the last accepted Hub, kept across runs.
//
// `settingsProvider` publishes one immutable `Settings` record; each setter
// compares first, replaces the record whole (every replacement notifies:
// `Settings` has no ==) and starts the store write without waiting for it.

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "app/lane/lane_config.h"
#include "app/session/session_stats.h"
#include "platform/system/preferences_store.h"
#include "platform/runtime/providers.h"

namespace zentik {

// The main screen's layouts, in this order.
enum class ScoreView { score, target };
// How the colours are chosen: following the operating system, or fixed.
enum class ThemeMode { system, light, dark };
// What the target tints by its hits: nothing, the current series, or the
// whole session.
enum class ZoneMap { off, series, session };

std::string name(ScoreView view);       // "score"; the stored form
std::string name(ThemeMode mode);       // "system"; the stored form
std::string name(ZoneMap map);          // "off"; the stored form
std::string toString(ScoreView view);   // "ScoreView.score"
std::string toString(ThemeMode mode);   // "ThemeMode.system"
std::string toString(ZoneMap map);      // "ZoneMap.off"
inline std::ostream& operator<<(std::ostream& os, ScoreView v) { return os << toString(v); }
inline std::ostream& operator<<(std::ostream& os, ThemeMode m) { return os << toString(m); }
inline std::ostream& operator<<(std::ostream& os, ZoneMap m) { return os << toString(m); }

struct Settings {
  ScoreView view = ScoreView::target;
  ThemeMode themeMode = ThemeMode::system;
  bool soundOn = true;
  // USB serial number of the last Hub whose identity was confirmed.
  std::optional<std::string> preferredHubSerial;
  // Shots per series in the session's numbers: 5, 10 or 20.
  int seriesSize = defaultSeriesSize;
  bool sessionPanelOpen = false;
  ZoneMap zoneMap = ZoneMap::off;
  // Lane 1 first, always there; its Hub is `preferredHubSerial`.
  std::vector<LaneConfig> lanes = lanesFromText(std::nullopt, std::nullopt);

  // The fields to change; the ones left out keep their value. A present
  // serial cannot be set back to none this way.
  struct Changes {
    std::optional<ScoreView> view = std::nullopt;
    std::optional<ThemeMode> themeMode = std::nullopt;
    std::optional<bool> soundOn = std::nullopt;
    std::optional<std::string> preferredHubSerial = std::nullopt;
    std::optional<int> seriesSize = std::nullopt;
    std::optional<bool> sessionPanelOpen = std::nullopt;
    std::optional<ZoneMap> zoneMap = std::nullopt;
    std::optional<std::vector<LaneConfig>> lanes = std::nullopt;
  };
  // settings.copyWith({.soundOn = false})
  Settings copyWith(const Changes& changes) const;
};

// "Settings(ScoreView.target, ThemeMode.system, soundOn: true, preferredHubSerial: null,
//  seriesSize: 10, sessionPanelOpen: false, ZoneMap.off)"
std::string toString(const Settings& settings);
inline std::ostream& operator<<(std::ostream& os, const Settings& s) { return os << toString(s); }

// The store keys; the only ones the program reads or writes.
inline constexpr const char* viewKey = "view";
inline constexpr const char* themeKey = "theme";
inline constexpr const char* soundKey = "sound";
inline constexpr const char* preferredHubSerialKey = "preferredHubSerial";
// The session's keys, added later: a settings file from before them simply
// lacks them and reads as the defaults.
inline constexpr const char* seriesSizeKey = "seriesSize";  // text "5", "10" or "20"
inline constexpr const char* sessionPanelKey = "sessionPanel";
inline constexpr const char* zoneMapKey = "zoneMap";
// The lanes, added with several Hubs (lane_config.h has the form); a file
// without it has lane 1 alone.
inline constexpr const char* lanesKey = "lanes";
// The allow-list the store is opened with.
std::vector<std::string> settingsKeys();

class SettingsNotifier : public Notifier<Settings> {
 public:
  // Reads the store; a missing key or an unknown name gives the default.
  Settings build() override;

  // Each does nothing when the value is the current one, and nothing at all
  // once the provider scope has been destroyed (a view or shortcut that
  // outlived it).
  void setView(ScoreView view);
  void setThemeMode(ThemeMode mode);
  void setSoundOn(bool on);
  void setPreferredHubSerial(const std::string& serial);
  // A size other than 5, 10 or 20 is ignored.
  void setSeriesSize(int size);
  void setSessionPanelOpen(bool open);
  void setZoneMap(ZoneMap map);
  // Replaces the lane with `lane`'s number (its name, shooter and sound; a
  // lane's Hub never changes this way). An empty name gives the default.
  void setLane(LaneConfig lane);
  // A new lane, numbered after the last, for the Hub with this serial; the
  // lane that already has it when there is one. Its number.
  LaneNumber addLane(const std::string& hubSerial);
  // Lane `number`'s Hub answered as a Hub: the lane is shown from now on.
  void acceptLane(LaneNumber number);
  // Forgets a lane (never lane 1).
  void removeLane(LaneNumber number);

 private:
  void _replace(const Settings::Changes& changes);
  void _storeLanes(std::vector<LaneConfig> lanes);
  std::shared_ptr<PreferencesStore> _store();
};

// Why settings changed in this run are not all on the disk yet (the store
// tries again by itself); none once they are.
class SettingsUnsavedNotifier : public Notifier<std::optional<WriteFailure>> {
 public:
  std::optional<WriteFailure> build() override;
};

// The opened store. It has no value of its own: the program's root container
// overrides it with the store it opened before anything else ran.
extern const Provider<std::shared_ptr<PreferencesStore>> preferencesProvider;
extern const NotifierProvider<SettingsNotifier> settingsProvider;
extern const NotifierProvider<SettingsUnsavedNotifier> settingsUnsavedProvider;

}  // namespace zentik
