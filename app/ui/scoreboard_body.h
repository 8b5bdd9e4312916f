#pragma once
// The screen's body: the readout, the target in the target layout, and the
// session panel while it is open, placed in the space below the bar (the
// whole screen less its insets in full screen).
//
// Layout (layoutBody):
// - scale = clamp(shorter side / 400, 1.0, 1.8), for the readout's texts;
// - score layout: the readout alone;
// - landscape (width >= height): the target box, min(height, 0.55 × width)
//   wide, a gap of 16, then the readout;
// - portrait: the readout, a gap of 16, then the target box,
//   min(width, 0.58 × height) high;
// - the session panel, while it is open: in the target layout at the right,
//   beside the readout (clamp(0.36 × width, 360, 560), at most 0.45 × width;
//   the target box then at most half of what is left), as long as the
//   readout keeps 190 × scale of width for its shot line; otherwise in the
//   readout's place, under the readout (a landscape body: the target box
//   0.45 × width at the left, the readout the top 40 % of the right; a
//   portrait one: the readout, the panel and a target box of 0.36 × height
//   in a column). In the score layout below the readout
//   (clamp(0.42 × height, 240, 420), at most 0.6 × height). Its texts scale
//   with its own size, never beyond the readout's scale. Closed, the body is
//   exactly as without a panel.
//
// The body shows the values it is given and hands each child its own only
// when they differ from what the child shows, so a frame that brings
// nothing new (the pad's keep-alive, a repeated counter) touches no widget.
// The target exists only in its layout (a hidden one would still run its
// animation; one that appears greets the shot on show), the panel from its
// first opening on.

#include <QRectF>
#include <QSizeF>
#include <QWidget>
#include <optional>

#include "app/service/scoreboard.h"
#include "app/service/settings.h"
#include "app/ui/widgets/session_panel.h"
#include "app/ui/widgets/target_view.h"

namespace zentik {

class ScoreReadout;

// Where the body's parts go, in the body's own coordinates.
struct BodyLayout {
  double scale = 1.0;
  QRectF readout;
  std::optional<QRectF> target;  // the target's box; the target is centred in it
  std::optional<QRectF> panel;   // the session panel's, while it is open
  double panelScale = 1.0;
};
BodyLayout layoutBody(QSizeF space, ScoreView view, bool panelOpen = false);

// What the body shows.
struct BodyValues {
  std::optional<Shot> shot;  // none: the readout's hint, the target without a lit zone
  HubLink link = HubLink::searching;
  bool foreignDeviceAttached = false;
  ScoreView view = ScoreView::target;
  bool panelOpen = false;
  std::optional<ZoneHits> zoneMap;  // the target's zone map; none while the map is off
  SessionPanelValues session;

  bool operator==(const BodyValues&) const = default;
};

class ScoreboardBody : public QWidget {
 public:
  static constexpr int gap = 16;

  // `screen` holds the body, and the target beside it: the target's blurred
  // backdrop fades out well beyond its box, into the insets, the gap and the
  // readout's space, so the target view is the screen's child rather than
  // the body's. It covers its box grown by the backdrop's reach (as far as
  // the screen goes) and lies under everything else, which does not fill its
  // background, so the blur shows through.
  ScoreboardBody(const BodyValues& values, QWidget* screen);

  // The same values again change nothing.
  void setValues(const BodyValues& values);
  const BodyValues& values() const { return _values; }

  ScoreReadout* readout() const { return _readout; }
  TargetView* target() const { return _target; }  // null in the score layout
  SessionPanel* panel() const { return _panel; }  // null until the panel first opens

  // The target is the screen's child (it lies under the bar's backdrop), so
  // it goes and comes back with the body: the range's grid hides the body.
  void setVisible(bool visible) override;

 protected:
  void resizeEvent(QResizeEvent*) override { _place(); }
  void moveEvent(QMoveEvent*) override { _place(); }


 private:
  // Makes or drops the target and the panel as the values say, and hands the
  // target and the panel what changed since `was` (everything to a new one).
  void _showParts(const BodyValues* was);
  void _place();
  // `box` in the screen's coordinates.
  void _placeTarget(const QRect& box);

  BodyValues _values;
  ScoreReadout* _readout;
  bool _readoutTold = false;  // the readout has had its first values
  TargetView* _target = nullptr;
  SessionPanel* _panel = nullptr;
};

}  // namespace zentik
