/*
 * Lays out one tile per lane and moves the keyboard focus among the tiles. setLanes matches the
 * given lanes to existing tiles by number, settles the Tab stop, then places the tiles; a resize
 * repeats just the placing. The shape follows from the tile count and the contents size, and
 * _place keeps it in _shape because the arrow keys step by its columns. The Tab stop is held as a
 * lane number, so it survives a change of order. The tiles are child widgets whose events the grid
 * filters, so it sees arrows and focus changes before they do.
 */
#include "app/ui/widgets/lane_grid.h"

#include <QEvent>
#include <QKeyEvent>
#include <algorithm>
#include <cmath>

#include "platform/qt/accessible_factory.h"

namespace zentik {

namespace {

// The room a tile of the natural shape gets in one cell of `shape` over `area`.
double tileRoom(GridShape shape, QSizeF area) {
  // The gaps come off before the division, and a side stops at zero in a tiny area. For 3 × 2 in
  // 1600 × 900, w is 522.7 and h is 442; that height would allow a width of 530.4, so the width
  // decides.
  const double w = std::max(0.0, (area.width() - LaneGrid::gap * (shape.columns - 1)) / shape.columns);
  const double h = std::max(0.0, (area.height() - LaneGrid::gap * (shape.rows - 1)) / shape.rows);
  const double fittedWidth = std::min(w, h * laneTileAspect);
  return fittedWidth * (fittedWidth / laneTileAspect);
}

}  // namespace

GridShape laneGridShape(int count, QSizeF area) {
  if (count <= 0) return {};
  // The transposed area is not portrait, so the recursion ends after one call.
  if (area.height() > area.width()) {
    const GridShape wide = laneGridShape(count, area.transposed());
    return {wide.rows, wide.columns};
  }
  GridShape best;
  // Lower than a score can be, so the first shape is taken even when no tile gets any room; a
  // positive count thus never yields zero columns.
  double bestScore = -1;
  for (int columns = 1; columns <= count; ++columns) {
    const int rows = (count + columns - 1) / columns;
    // A shape with a whole empty row or column is never the answer.
    if ((rows - 1) * columns >= count) continue;
    const double score = tileRoom({columns, rows}, area);
    // Equal room goes to the shape with fewer cells, found first.
    if (score > bestScore * (1 + 1e-9)) {
      best = {columns, rows};
      bestScore = score;
    }
  }
  return best;
}

LaneGrid::LaneGrid(LaneTileActions actions, QWidget* parent) : QWidget(parent), _actions(std::move(actions)) {
  installAccessible<LaneGrid, AccessibleWithRole<QAccessible::Grouping>>();
  setAccessibleName(QStringLiteral("Lanes"));
  setContentsMargins(inset, inset, inset, inset);
}

void LaneGrid::setLanes(std::vector<LaneTileValues> lanes) {
  // Tiles follow their lane's number, not its place in the list.
  std::vector<LaneTile*> kept;
  kept.reserve(lanes.size());
  bool changed = lanes.size() != _tiles.size();
  // The old Tab stop's place, read before the list is replaced. It stays 0 on the first call,
  // which makes the first tile the stop.
  int currentWas = 0;
  for (std::size_t i = 0; i < _tiles.size(); ++i) {
    if (_tiles[i]->values().number == _current) currentWas = static_cast<int>(i);
  }
  for (const LaneTileValues& values : lanes) {
    // Claimed tiles are nulled in the old list, hence the null test. A number given twice gets a
    // second, new tile.
    auto it = std::find_if(_tiles.begin(), _tiles.end(),
                           [&](LaneTile* t) { return t && t->values().number == values.number; });
    LaneTile* tile = nullptr;
    if (it != _tiles.end()) {
      tile = *it;
      *it = nullptr;
      changed = changed || it - _tiles.begin() != static_cast<std::ptrdiff_t>(kept.size());
    } else {
      tile = new LaneTile(_actions, this);
      tile->installEventFilter(this);
      tile->setFocusPolicy(Qt::ClickFocus);
      changed = true;
    }
    tile->setValues(values);
    kept.push_back(tile);
  }
  int focusedGone = -1;
  for (std::size_t i = 0; i < _tiles.size(); ++i) {
    if (!_tiles[i]) continue;
    // Asked before the delete, since a deleted tile can no longer say that it had the focus.
    if (_tiles[i]->hasFocus()) focusedGone = static_cast<int>(i);
    delete _tiles[i];
  }
  _tiles = std::move(kept);
  // New values alone need no new layout, Tab stop or focus.
  if (!changed) return;

  // The Tab stop stays on its lane; if that lane went, on the tile nearest its place.
  int current = std::min(currentWas, static_cast<int>(_tiles.size()) - 1);
  // If the stop was the last of three tiles and its lane went, current starts as min(2, 1) = 1 and
  // this loop leaves it there.
  for (std::size_t i = 0; i < _tiles.size(); ++i) {
    if (_tiles[i]->values().number == _current) current = static_cast<int>(i);
  }
  if (!_tiles.empty()) {
    _makeCurrent(current);
    if (focusedGone >= 0) _tiles[current]->setFocus(Qt::OtherFocusReason);
  } else {
    _current = -1;
  }
  // Placed before being shown, so that a new tile does not first appear at its default geometry.
  _place();
  for (LaneTile* tile : _tiles) tile->show();
}

std::vector<QRect> laneTileRects(int count, QRect area) {
  const GridShape shape = laneGridShape(count, area.size());
  std::vector<QRect> rects;
  // Must come before the loop's divisions: the shape of no tiles has zero columns.
  if (count <= 0) return rects;
  const double w = (area.width() - LaneGrid::gap * (shape.columns - 1)) / double(shape.columns);
  const double h = (area.height() - LaneGrid::gap * (shape.rows - 1)) / double(shape.rows);
  for (int i = 0; i < count; ++i) {
    const int row = i / shape.columns;
    const int column = i % shape.columns;
    // Both edges are rounded from exact positions, not summed from rounded widths. For 3 columns
    // in 1000, w is 322.67: the edges fall at 0–323, 339–661 and 677–1000.
    const int left = area.left() + static_cast<int>(std::lround(column * (w + LaneGrid::gap)));
    const int top = area.top() + static_cast<int>(std::lround(row * (h + LaneGrid::gap)));
    const int right = area.left() + static_cast<int>(std::lround(column * (w + LaneGrid::gap) + w));
    const int bottom = area.top() + static_cast<int>(std::lround(row * (h + LaneGrid::gap) + h));
    rects.emplace_back(left, top, std::max(0, right - left), std::max(0, bottom - top));
  }
  return rects;
}

void LaneGrid::_place() {
  const QRect area = contentsRect();
  _shape = laneGridShape(static_cast<int>(_tiles.size()), area.size());
  const std::vector<QRect> rects = laneTileRects(static_cast<int>(_tiles.size()), area);
  for (std::size_t i = 0; i < _tiles.size(); ++i) _tiles[i]->setGeometry(rects[i]);
}

// Needs a valid index. One tile takes Tab and clicks; the others keep clicks alone.
void LaneGrid::_makeCurrent(int index) {
  for (std::size_t i = 0; i < _tiles.size(); ++i)
    _tiles[i]->setFocusPolicy(static_cast<int>(i) == index ? Qt::StrongFocus : Qt::ClickFocus);
  _current = _tiles[index]->values().number;
}

int LaneGrid::_neighbour(int index, int key) const {
  const int count = static_cast<int>(_tiles.size());
  const int columns = std::max(1, _shape.columns);
  const int column = index % columns;
  switch (key) {
    case Qt::Key_Left:
      return column > 0 ? index - 1 : index;
    case Qt::Key_Right:
      // The second test matters in a short last row: with 5 tiles in 3 columns, index 4 has a
      // column to its right but no tile.
      return column + 1 < columns && index + 1 < count ? index + 1 : index;
    case Qt::Key_Up:
      return index >= columns ? index - columns : index;
    case Qt::Key_Down:
      // Under a short last row's end, the last tile.
      if (index / columns + 1 < (count + columns - 1) / columns) return std::min(index + columns, count - 1);
      return index;
    case Qt::Key_Home:
      return 0;
    case Qt::Key_End:
      return count - 1;
    default:
      return index;
  }
}

bool LaneGrid::eventFilter(QObject* watched, QEvent* event) {
  const auto it = std::find(_tiles.begin(), _tiles.end(), watched);
  if (it == _tiles.end()) return QWidget::eventFilter(watched, event);
  const int index = static_cast<int>(it - _tiles.begin());
  if (event->type() == QEvent::FocusIn) {
    _makeCurrent(index);
  } else if (event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    switch (key->key()) {
      case Qt::Key_Left:
      case Qt::Key_Right:
      case Qt::Key_Up:
      case Qt::Key_Down:
      case Qt::Key_Home:
      case Qt::Key_End:
        // Arrows with Shift, Ctrl and the like go on to the tile. The keypad flag is ignored, so
        // the keypad's arrows work too.
        if (key->modifiers() & ~Qt::KeypadModifier) break;
        _tiles[_neighbour(index, key->key())]->setFocus(Qt::OtherFocusReason);
        return true;
      default:
        break;
    }
  }
  // FocusIn is passed on as well, so the tile can still redraw its ring.
  return QWidget::eventFilter(watched, event);
}

}  // namespace zentik
