#pragma once
// One lane's tile in the range officer's grid (lane_grid.h): the lane's name
// and shooter, the target with the lit zone (animated as on the big screen),
// the score and quarter in large numerals, the shot number, the series'
// total and the link's dot.
//
// It shows the values it is given and calls the actions it is given; it
// reads no providers. The same values again change nothing.
//
// - Header: the dot (idle "No Hub", warning for a quiet pad or a device that
//   is not a Hub, live), the name in Inter 700, the shooter after it in the
//   muted colour, a speaker while the lane's sound is on, the menu button.
// - Body: the target's box, and beside it (below it in a narrow tile) the
//   score column: the score in the readout's numerals, fitted with an
//   invisible "88" so one and two digits are the same size, the quarter
//   under it in the accent colour, then "Shot 14 · Series 27". A new shot
//   pops the number and lights the shot number as the readout does; while
//   the link is not live the column shows at 45 % and the target dimmed.
//   Without a shot a muted icon and a few words say why.
// - The menu (its button, the context menu, the Menu key or Shift+F10):
//   "Lane name…", "Shooter…", "Sound" (checked while on), and "Remove
//   lane" while the lane has no Hub. Names are asked for in a small dialog
//   and trimmed; an empty shooter means none, an empty name is refused.
// - Enter, Return, Space or a click open the lane (onOpen); with the focus
//   the tile wears a ring in the accent colour. The menu button takes no
//   focus, so the grid stays one stop of the Tab chain.
//
// For assistive technology the tile is one focusable button named by its
// whole reading (laneTileReading); a screen reader's press opens it. The
// tile's face is a notification with the same name, shown again for every
// new shot of the lane, so screen readers read each new shot once (Qt 6.4
// has no announcements over AT-SPI; the single-lane readout does the same).
// The first values, a shot that comes back after the Hub was away, and
// every other change announce nothing.

#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "app/service/scoreboard.h"
#include "app/ui/new_shot_animation.h"

class QInputDialog;
class QMenu;

namespace zentik {

class IconButton;
class MenuStyle;
class TargetView;

struct LaneTileValues {
  int number = 1;                       // the lane's number, 1..
  QString name;                         // "Lane 3" (never empty)
  QString shooter;                      // empty when none
  HubLink link = HubLink::searching;
  bool foreignDeviceAttached = false;
  std::optional<Shot> shot;             // numbered in the session; none while no Hub or no shot
  std::optional<int> seriesTotal;       // the current series' total, none before its first shot
  bool soundOn = false;                 // this lane's chime while the grid is shown
  bool operator==(const LaneTileValues&) const = default;
};

struct LaneTileActions {
  std::function<void(int lane)> onOpen;                    // follow the lane full size
  std::function<void(int lane, const QString&)> onRename;  // "Lane name…", trimmed, never empty
  std::function<void(int lane, const QString&)> onShooter; // "Shooter…", trimmed, empty: none
  std::function<void(int lane)> onToggleSound;             // "Sound"
  std::function<void(int lane)> onRemove;                  // "Remove lane", only while it has no Hub
};

// "Lane 2, Anna: score 3, Left, shot 14"; "Lane 2: score 7, shot 3" (no
// shooter, no quarter); "Lane 2: no shot yet"; "Lane 2: No Hub"; while the
// pad is quiet ", Pad not connected" follows the reading.
QString laneTileReading(const LaneTileValues& values);

// Where a tile's parts go in a tile of `size` (logical pixels).
struct LaneTileLayout {
  double pad = 16;
  QRectF header;  // the dot, the names, the speaker and the menu button in one row
  QRectF dot;
  QRectF names;   // the name and the shooter
  QRectF sound;   // the speaker, when the sound is on
  QRectF menu;    // the menu button
  QRectF target;  // the target's box
  QRectF column;  // the score column (or the hint)
  bool stacked = false;  // the column under the target rather than beside it
};
LaneTileLayout layoutLaneTile(QSizeF size);

class LaneTile : public QWidget {
 public:
  // `actions` outlive the tile (the grid holds them).
  LaneTile(const LaneTileActions& actions, QWidget* parent);
  ~LaneTile() override;

  void setValues(const LaneTileValues& values);
  const LaneTileValues& values() const { return _values; }

  // Opens the tile's menu at `global` (screen coordinates).
  void openMenu(QPoint global);
  // The menu or the name dialog while it is open, else null.
  QMenu* openedMenu() const;
  QInputDialog* openedDialog() const;

  TargetView* target() const { return _target; }
  QWidget* face() const;
  const NewShotAnimator& animator() const { return _animator; }

  // The score column's opacity: 1 live, 0.45 otherwise.
  double columnOpacity() const { return _values.link == HubLink::live ? 1.0 : 0.45; }

  QSize sizeHint() const override { return {480, 400}; }

 protected:
  void resizeEvent(QResizeEvent*) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  class Face;
  friend class Face;

  void _place();
  void _apply(bool first);
  // Asks for a name in a small dialog; `accept` takes the trimmed text, and
  // with `mayBeEmpty` false the dialog refuses an empty one.
  void _askName(const QString& title, const QString& label, const QString& text, bool mayBeEmpty,
                std::function<void(const QString&)> accept);

  const LaneTileActions& _actions;
  LaneTileValues _values;
  bool _hasValues = false;
  std::optional<Shot> _announced;  // the last shot told to assistive technology
  TargetView* _target;
  Face* _face;
  IconButton* _menuButton;
  std::unique_ptr<MenuStyle> _menuStyle;
  QPointer<QMenu> _menu;
  QPointer<QInputDialog> _dialog;
  NewShotAnimator _animator;
};

}  // namespace zentik
