/*
 * Loads the user's settings from the preferences store, hands them out as one immutable-style
 * value and writes changes back. build() reads each key and replaces missing or unknown texts with
 * defaults. The setters share one path: ignore a call that changes nothing, replace the state
 * through _replace, then start a write without waiting for it. Lane edits work on a copy of the
 * list and go through _storeLanes, which saves the whole list as one text. A second notifier
 * reports writes the store could not save.
 */
#include "app/service/settings.h"

#include <array>

#include "platform/runtime/future.h"

namespace zentik {

namespace {

// byName searches only these lists, so a value left out of its list could be stored but would load
// as the fallback.
constexpr std::array scoreViews{ScoreView::score, ScoreView::target};
constexpr std::array themeModes{ThemeMode::system, ThemeMode::light, ThemeMode::dark};
constexpr std::array zoneMaps{ZoneMap::off, ZoneMap::series, ZoneMap::session};

// The size whose decimal text is stored exactly ("10", not "010" or " 10").
int seriesSizeOf(const std::optional<std::string>& stored) {
  for (int size : seriesSizes) {
    // An empty optional equals no text, so a missing entry falls through to the default just as an
    // unlisted size does.
    if (stored == std::to_string(size)) return size;
  }
  return defaultSeriesSize;
}

// The first value whose name equals the stored text exactly; the fallback
// when nothing is stored or nothing matches.
template <class E, std::size_t N>
E byName(const std::array<E, N>& values, const std::optional<std::string>& stored, E fallback) {
  if (!stored) return fallback;
  for (E v : values) {
    if (name(v) == *stored) return v;
  }
  return fallback;
}

}  // namespace

// These names are also the stored texts. Renaming one makes values saved under the old name load
// as the default.
std::string name(ScoreView view) {
  switch (view) {
    case ScoreView::score: return "score";
    case ScoreView::target: return "target";
  }
  return "unknown";
}

std::string name(ThemeMode mode) {
  switch (mode) {
    case ThemeMode::system: return "system";
    case ThemeMode::light: return "light";
    case ThemeMode::dark: return "dark";
  }
  return "unknown";
}

std::string name(ZoneMap map) {
  switch (map) {
    case ZoneMap::off: return "off";
    case ZoneMap::series: return "series";
    case ZoneMap::session: return "session";
  }
  return "unknown";
}

std::string toString(ScoreView view) { return "ScoreView." + name(view); }
std::string toString(ThemeMode mode) { return "ThemeMode." + name(mode); }
std::string toString(ZoneMap map) { return "ZoneMap." + name(map); }

Settings Settings::copyWith(const Changes& changes) const {
  Settings next = *this;
  if (changes.view) next.view = *changes.view;
  if (changes.themeMode) next.themeMode = *changes.themeMode;
  if (changes.soundOn) next.soundOn = *changes.soundOn;
  // An absent serial means "keep", so this copy can replace the preferred Hub but not clear it.
  if (changes.preferredHubSerial) next.preferredHubSerial = changes.preferredHubSerial;
  if (changes.seriesSize) next.seriesSize = *changes.seriesSize;
  if (changes.sessionPanelOpen) next.sessionPanelOpen = *changes.sessionPanelOpen;
  if (changes.zoneMap) next.zoneMap = *changes.zoneMap;
  if (changes.lanes) next.lanes = *changes.lanes;
  return next;
}

std::string toString(const Settings& s) {
  return "Settings(" + toString(s.view) + ", " + toString(s.themeMode) +
         ", soundOn: " + (s.soundOn ? "true" : "false") +
         ", preferredHubSerial: " + (s.preferredHubSerial ? *s.preferredHubSerial : "null") +
         ", seriesSize: " + std::to_string(s.seriesSize) +
         ", sessionPanelOpen: " + (s.sessionPanelOpen ? "true" : "false") + ", " + toString(s.zoneMap) + ")";
}

std::vector<std::string> settingsKeys() {
  return {viewKey, themeKey, soundKey, preferredHubSerialKey, seriesSizeKey, sessionPanelKey, zoneMapKey, lanesKey};
}

Settings SettingsNotifier::build() {
  // Watched, not just read, so the settings are built again when the provider gives another store.
  const std::shared_ptr<PreferencesStore> store = ref().watch(preferencesProvider);
  Settings s;
  s.view = byName(scoreViews, store->getString(viewKey), ScoreView::target);
  s.themeMode = byName(themeModes, store->getString(themeKey), ThemeMode::system);
  s.soundOn = store->getBool(soundKey).value_or(true);
  s.preferredHubSerial = store->getString(preferredHubSerialKey);
  s.seriesSize = seriesSizeOf(store->getString(seriesSizeKey));
  s.sessionPanelOpen = store->getBool(sessionPanelKey).value_or(false);
  s.zoneMap = byName(zoneMaps, store->getString(zoneMapKey), ZoneMap::off);
  // Needs the preferred serial read above, so it has to stay after that line.
  s.lanes = lanesFromText(store->getString(lanesKey), s.preferredHubSerial);
  return s;
}

void SettingsNotifier::setView(ScoreView view) {
  // Without the equality test, choosing the current view again would notify listeners and write to
  // the store for nothing.
  if (!mounted() || state().view == view) return;
  _replace({.view = view});
  // The new state is already in force here; this setter does not take it back if the write fails.
  unawaited(_store()->setString(viewKey, name(view)));
}

void SettingsNotifier::setThemeMode(ThemeMode mode) {
  if (!mounted() || state().themeMode == mode) return;
  _replace({.themeMode = mode});
  unawaited(_store()->setString(themeKey, name(mode)));
}

void SettingsNotifier::setSoundOn(bool on) {
  if (!mounted() || state().soundOn == on) return;
  _replace({.soundOn = on});
  unawaited(_store()->setBool(soundKey, on));
}

void SettingsNotifier::setPreferredHubSerial(const std::string& serial) {
  if (!mounted() || state().preferredHubSerial == serial) return;
  std::vector<LaneConfig> lanes = state().lanes;
  // The first entry carries the preferred serial too, so both change in one replacement and
  // listeners never see them differ. The list must not be empty.
  lanes.front().hubSerial = serial;
  _replace({.preferredHubSerial = serial, .lanes = lanes});
  // Only the serial's own key is written; build() passes that value to lanesFromText along with
  // the stored lanes.
  unawaited(_store()->setString(preferredHubSerialKey, serial));
}

void SettingsNotifier::setSeriesSize(int size) {
  // A size outside the allowed ones is ignored rather than rounded, since seriesSizeOf would not
  // recognise it at the next load.
  if (!mounted() || !isSeriesSize(size) || state().seriesSize == size) return;
  _replace({.seriesSize = size});
  unawaited(_store()->setString(seriesSizeKey, std::to_string(size)));
}

void SettingsNotifier::setSessionPanelOpen(bool open) {
  if (!mounted() || state().sessionPanelOpen == open) return;
  _replace({.sessionPanelOpen = open});
  unawaited(_store()->setBool(sessionPanelKey, open));
}

void SettingsNotifier::setZoneMap(ZoneMap map) {
  if (!mounted() || state().zoneMap == map) return;
  _replace({.zoneMap = map});
  unawaited(_store()->setString(zoneMapKey, name(map)));
}

void SettingsNotifier::setLane(LaneConfig lane) {
  if (!mounted()) return;
  std::vector<LaneConfig> lanes = state().lanes;
  for (LaneConfig& l : lanes) {
    if (l.number != lane.number) continue;
    // The Hub's serial is taken from the stored lane, so a caller editing the name or shooter
    // cannot move the lane to another Hub.
    lane.hubSerial = l.hubSerial;
    if (lane.name.empty()) lane.name = defaultLaneName(lane.number);
    // Compared only after the serial and the default name are filled in. Clearing a name that
    // already was the default therefore counts as no change.
    if (l == lane) return;
    l = std::move(lane);
    // Returns at once because the list being looped over has been moved away. A number that
    // matches no lane changes nothing.
    return _storeLanes(std::move(lanes));
  }
}

LaneNumber SettingsNotifier::addLane(const std::string& hubSerial) {
  std::vector<LaneConfig> lanes = state().lanes;
  for (const LaneConfig& l : lanes) {
    // One Hub has one lane: adding a known serial returns the existing number and writes nothing.
    if (l.hubSerial == hubSerial) return l.number;
  }
  if (!mounted()) return firstLane;
  // One more than the last entry, not the first gap: with lanes 1, 2 and 4 the new one is 5.
  // Removing the last lane lets its number be used again.
  const LaneNumber number = lanes.back().number + 1;
  lanes.push_back(
      {.number = number, .name = defaultLaneName(number), .shooter = {}, .hubSerial = hubSerial, .accepted = false});
  _storeLanes(std::move(lanes));
  return number;
}

void SettingsNotifier::acceptLane(LaneNumber number) {
  if (!mounted()) return;
  std::vector<LaneConfig> lanes = state().lanes;
  for (LaneConfig& l : lanes) {
    // A lane already accepted is passed over, so repeated confirmations of the same Hub cause no
    // further writes.
    if (l.number != number || l.accepted) continue;
    l.accepted = true;
    return _storeLanes(std::move(lanes));
  }
}

void SettingsNotifier::removeLane(LaneNumber number) {
  // The first lane cannot be removed, which keeps an entry for the front() and back() calls in the
  // other methods.
  if (!mounted() || number == firstLane) return;
  std::vector<LaneConfig> lanes = state().lanes;
  std::erase_if(lanes, [number](const LaneConfig& l) { return l.number == number; });
  // An equal size means no lane had that number, so there is nothing to store.
  if (lanes.size() != state().lanes.size()) _storeLanes(std::move(lanes));
}

void SettingsNotifier::_storeLanes(std::vector<LaneConfig> lanes) {
  // Made before the list is moved into the state on the next line; afterwards it would be empty.
  const std::string text = lanesText(lanes);
  _replace({.lanes = std::move(lanes)});
  unawaited(_store()->setString(lanesKey, text));
}

void SettingsNotifier::_replace(const Settings::Changes& changes) { setState(state().copyWith(changes)); }

std::shared_ptr<PreferencesStore> SettingsNotifier::_store() { return ref().read(preferencesProvider); }

// There is no default store: the program has to override this provider before anything reads the
// settings.
const Provider<std::shared_ptr<PreferencesStore>> preferencesProvider(
    "preferencesProvider", [](Ref&) -> std::shared_ptr<PreferencesStore> {
      throw StateError("preferencesProvider is overridden in main");
    });

const NotifierProvider<SettingsNotifier> settingsProvider("settingsProvider");

std::optional<WriteFailure> SettingsUnsavedNotifier::build() {
  const std::shared_ptr<PreferencesStore> store = ref().watch(preferencesProvider);
  // The callback holds the store weakly, so a callback kept by the store does not keep the store
  // itself alive. It does nothing once the store or this notifier is gone.
  auto changes = store->listenUnsaved([this, weak = std::weak_ptr<PreferencesStore>(store)] {
    if (auto s = weak.lock(); s && mounted()) setState(s->unsaved());
  });
  ref().onDispose([changes]() mutable { changes.cancel(); });
  // Read after the listener is in place, so a failure that happened earlier shows in the first
  // state.
  return store->unsaved();
}

const NotifierProvider<SettingsUnsavedNotifier> settingsUnsavedProvider("settingsUnsavedProvider");

}  // namespace zentik
