#pragma once
// The text half of the main screen: the last shot's score in very large
// numerals, the quarter it hit and the line "Shot 1  ·  09:05:03"; without a
// shot, a large icon and one sentence saying what to do next.
//
// The number is fitted, with an invisible "88" beside it, into a box of 72 %
// of the height the two text lines leave, so one- and two-digit scores are
// drawn at the same size. A new shot (a new frame counter) makes the number
// pop and the shot number light up for one second (new_shot_animation.h).
// While the pad is silent (link not live) the score shows at 45 % opacity,
// fading over 450 ms either way.
//
// For assistive technology the readout is one element whose name is the
// whole reading, "Score 2, Left", "Score 0, Centre" or "Score 7" (or the hint
// sentence); the painted texts are not separate elements. It is a live
// region: a notification, shown again (and so read out by screen readers)
// for every new shot, even one that reads like the last, and for every new
// hint; nothing is told while the reading stays as it is.
//
// ScoreReadoutPainter paints from plain values into any QPainter; the widget
// holds the values, the animator and the fade.

#include <QPointer>
#include <QWidget>
#include <optional>

#include "app/service/scoreboard.h"
#include "app/ui/new_shot_animation.h"
#include "app/ui/theme.h"
#include "app/ui/widgets/frame_tween.h"
#include "app/ui/widgets/material_icon.h"
#include "app/ui/widgets/tabular_text.h"

namespace zentik {

// "Top", "Left", "Bottom", "Right".
QString quarterName(TargetQuarter quarter);
// "Centre" for ring 0, the quarter's name for rings 1 to 3, none otherwise.
std::optional<QString> quarterText(const TargetZone& zone);
// "Score 2, Left" / "Score 0, Centre" / "Score 7".
QString scoreLabel(const Shot& shot);

// The shot line's two runs: "Shot 1" and "  ·  09:05:03".
struct ShotLineText {
  QString number, time;
};
ShotLineText shotLineText(const Shot& shot);

struct ReadoutHint {
  MaterialIcon icon;
  QString text;
};
// What to show without a shot, from the link state.
ReadoutHint readoutHint(HubLink link, bool foreignDeviceAttached);

struct ScoreReadoutValues {
  std::optional<Shot> shot;  // none: the hint
  HubLink link = HubLink::searching;
  bool foreignDeviceAttached = false;
  double scale = 1.0;  // 1.0 to 1.8, for all text and icons

  bool operator==(const ScoreReadoutValues&) const = default;
};

// One picture of the readout.
struct ScoreReadoutFrame {
  ScoreReadoutValues values;
  double opacity = 1.0;             // of the score column
  std::optional<Duration> elapsed;  // of the new-shot animation; none at rest
};

// Where the score column's parts land in a box of a given size (logical
// pixels); the widget's tests probe these.
struct ScoreLayout {
  QRectF numberBox;  // the fitted "88"-wide box the number is centred in
  double numberScale = 1;  // of the numerals' design size (480) before the pop
  QRectF quarterLine;
  QRectF shotLine;
};

class ScoreReadoutPainter {
 public:
  void paint(QPainter& painter, QSizeF size, const ColorsRef& colors, const ScoreReadoutFrame& frame);
  // The score column's layout for `shot` in `size` (requires a shot).
  ScoreLayout layout(QSizeF size, const ColorsRef& colors, const Shot& shot, double scale);
  // Loads, ahead of the first shot, what painting a shot at `scale` would
  // load on first use: the fonts of each line at their sizes, and the
  // small lines' glyphs.
  void prepare(const ColorsRef& colors, double scale);

 private:
  struct Lines {
    ShapedLine number, placeholder, quarter, shotLine;
  };
  const Lines& _linesFor(const ColorsRef& colors, const Shot& shot, double scale);
  void _paintScore(QPainter& painter, QSizeF size, const ColorsRef& colors, const ScoreReadoutFrame& frame);
  void _paintHint(QPainter& painter, QSizeF size, const ColorsRef& colors, const ScoreReadoutValues& values);

  // Shaped once per shot and scale; the colours (animated, and following the
  // theme) are applied when painting.
  struct Key {
    std::int64_t number = -1, count = -1;
    int score = -1;
    WallTime time;
    std::optional<TargetQuarter> quarter;
    double scale = 0;
    bool operator==(const Key&) const = default;
  };
  std::optional<Key> _key;
  Lines _lines;
};

class ScoreReadout : public QWidget {
 public:
  explicit ScoreReadout(QWidget* parent = nullptr);

  void setValues(const ScoreReadoutValues& values);
  const ScoreReadoutValues& values() const { return _values; }

  // The score column's opacity now (1.0 live, 0.45 otherwise, in between while fading).
  double opacity() const;
  const NewShotAnimator& animator() const { return _animator; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void _announce(bool first, bool newShot);
  // Once the event loop has time after this paint: prepares the painter for
  // a shot at the current scale.
  void _prepareSoon();

  ScoreReadoutValues _values;
  bool _hasValues = false;
  ScoreReadoutPainter _painter;
  std::optional<double> _preparedScale;  // of the last preparation asked for
  NewShotAnimator _animator{[this] { update(); }};

  // The 450 ms opacity fade from one opacity to the other.
  double _fadeFrom = 1, _fadeTarget = 1;
  FrameTween _fade;
};

}  // namespace zentik
