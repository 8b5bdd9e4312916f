#pragma once
// The layout switch: two segments of one stadium, "Score" and "Target and
// score", exactly one of them on the accent colour: the layout shown. A
// click on the other one asks for it through `onView`; the switch moves only
// when the layout handed in with setView() changes. No check mark; icons of
// 28 in the muted colour, the selected one's in the foreground colour.

#include <QWidget>
#include <functional>

#include "app/service/settings.h"

namespace zentik {

class ViewSwitch : public QWidget {
 public:
  // `onView` must outlive the switch.
  ViewSwitch(const std::function<void(ScoreView)>& onView, QWidget* parent);

  void setView(ScoreView view);

 private:
  class Segment;

  ScoreView _view = ScoreView::target;
  Segment* _score;
  Segment* _target;
};

}  // namespace zentik
