#pragma once
// The range officer's overview: one tile per lane (lane_tile.h), in a grid
// whose shape suits the number of lanes and the shape of the space.
//
// - laneGridShape: the columns and rows that give the tiles the most room
//   at the tile's natural shape (a little wider than high), the one with
//   fewer cells where two give the same; a portrait space gets the
//   landscape answer transposed. So in 16:9: 2 side by side, 4 as 2 × 2, 6 as 3 × 2, 8 as
//   4 × 2, 9 as 3 × 3.
// - Tiles are laid in the contents rectangle (the screen's inset of 16 on
//   every side unless told otherwise), 16 apart, row by row; a last row that
//   is short stays at the left, under the columns the arrows move in.
// - setLanes: a tile per lane number; a lane that appears gets a tile, one
//   that goes loses its own, and a tile is handed values only when its
//   lane's values changed, so a repeated frame touches nothing and a lane
//   removed before another does not make the other's shot news.
// - Keyboard: the grid is one stop of the Tab chain (the tile last focused,
//   at first the first); the arrows move between tiles, stopping at the
//   edges (Down from above the short last row goes to its last tile), Home
//   and End to the first and last; Enter opens the focused tile.

#include <QRect>
#include <QSizeF>
#include <QWidget>
#include <vector>

#include "app/ui/widgets/lane_tile.h"

namespace zentik {

struct GridShape {
  int columns = 0;
  int rows = 0;
  bool operator==(const GridShape&) const = default;
};

// The tile's natural width over its height, which the shape aims at.
inline constexpr double laneTileAspect = 1.2;

GridShape laneGridShape(int count, QSizeF area);

// Where `count` tiles go in the contents rectangle `area`, in grid order:
// the cells of laneGridShape, a gap apart, their edges rounded so that
// neighbours stay exactly a gap apart.
std::vector<QRect> laneTileRects(int count, QRect area);

class LaneGrid : public QWidget {
 public:
  static constexpr int gap = 16;
  static constexpr int inset = 16;

  explicit LaneGrid(LaneTileActions actions, QWidget* parent = nullptr);

  void setLanes(std::vector<LaneTileValues> lanes);

  // The tiles in grid order.
  const std::vector<LaneTile*>& tiles() const { return _tiles; }
  GridShape shape() const { return _shape; }

 protected:
  void resizeEvent(QResizeEvent*) override { _place(); }
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void _place();
  // Makes tile `index` the grid's stop in the Tab chain.
  void _makeCurrent(int index);
  // The tile an arrow `key` leads to from `index`, or `index` at an edge.
  int _neighbour(int index, int key) const;

  LaneTileActions _actions;
  std::vector<LaneTile*> _tiles;
  GridShape _shape;
  int _current = -1;  // lane number of the Tab stop; -1 none yet
};

}  // namespace zentik
