#include "app/ui/scoreboard_body.h"


#include <algorithm>
#include <utility>

#include "app/ui/widgets/score_readout.h"

namespace zentik {

namespace {

// The width the readout keeps beside an open panel, in units of its scale:
// its shot line's ("Shot 123  ·  10:00:00").
constexpr double readoutWidthBesidePanel = 190;

bool dimmed(const BodyValues& v) { return v.link != HubLink::live; }

ScoreReadoutValues readoutValues(const BodyValues& v, double scale) {
  return {.shot = v.shot, .link = v.link, .foreignDeviceAttached = v.foreignDeviceAttached, .scale = scale};
}

}  // namespace

BodyLayout layoutBody(QSizeF space, ScoreView view, bool panelOpen) {
  const double w = std::max(0.0, space.width());
  const double h = std::max(0.0, space.height());
  const double gap = ScoreboardBody::gap;
  BodyLayout out;
  out.scale = std::clamp(std::min(w, h) / 400.0, 1.0, 1.8);
  // The panel's texts follow its own size, as far as the readout's go.
  const auto panelScale = [&](double extent, double natural) { return std::clamp(extent / natural, 1.0, out.scale); };
  if (view == ScoreView::score) {
    out.readout = QRectF(0, 0, w, h);
    if (panelOpen) {
      const double high = std::min(std::clamp(0.42 * h, 240.0, 420.0), 0.6 * h);
      out.readout.setHeight(std::max(0.0, h - high - gap));
      out.panel = QRectF(0, h - high, w, high);
      out.panelScale = panelScale(high, 260);
    }
    return out;
  }
  if (!panelOpen) {
    if (w >= h) {
      const double side = std::min(h, 0.55 * w);
      out.target = QRectF(0, 0, side, h);
      out.readout = QRectF(side + gap, 0, std::max(0.0, w - side - gap), h);
    } else {
      const double side = std::min(w, 0.58 * h);
      const double top = std::max(0.0, h - side - gap);
      out.readout = QRectF(0, 0, w, top);
      out.target = QRectF(0, h - side, w, side);
    }
    return out;
  }
  // Beside the readout, at the right, where the readout keeps the width its
  // shot line needs.
  const double wide = std::min(std::clamp(0.36 * w, 360.0, 560.0), 0.45 * w);
  const double rest = std::max(0.0, w - wide - gap);
  const double side = std::min(h, 0.5 * rest);
  if (w >= h && rest - side - gap >= readoutWidthBesidePanel * out.scale) {
    out.target = QRectF(0, 0, side, h);
    out.readout = QRectF(side + gap, 0, rest - side - gap, h);
    out.panel = QRectF(w - wide, 0, wide, h);
    out.panelScale = panelScale(wide, 340);
    return out;
  }
  // Otherwise under the readout, in the readout's place: at the right of the
  // target in a landscape window, between the readout and the target in a
  // portrait one.
  if (w >= h) {
    const double targetSide = std::min(h, 0.45 * w);
    const double column = std::max(0.0, w - targetSide - gap);
    const double readout = 0.4 * h;
    out.target = QRectF(0, 0, targetSide, h);
    out.readout = QRectF(targetSide + gap, 0, column, readout);
    out.panel = QRectF(targetSide + gap, readout + gap, column, std::max(0.0, h - readout - gap));
    out.panelScale = panelScale(std::min(column / 340, out.panel->height() / 300), 1);
  } else {
    const double targetSide = std::min(w, 0.36 * h);
    const double between = std::max(0.0, h - targetSide - 2 * gap);
    const double readout = 0.36 * between;
    out.readout = QRectF(0, 0, w, readout);
    out.panel = QRectF(0, readout + gap, w, between - readout);
    out.panelScale = panelScale(std::min(w / 340, (between - readout) / 300), 1);
    out.target = QRectF(0, h - targetSide, w, targetSide);
  }
  return out;
}

ScoreboardBody::ScoreboardBody(const BodyValues& values, QWidget* screen)
    : QWidget(screen), _values(values), _readout(new ScoreReadout(this)) {
  _readout->setObjectName("readout");
  _showParts(nullptr);
  _place();
}

void ScoreboardBody::setVisible(bool visible) {
  QWidget::setVisible(visible);
  if (_target) _target->setVisible(visible);
}

void ScoreboardBody::setValues(const BodyValues& values) {
  if (values == _values) return;
  const BodyValues was = std::exchange(_values, values);
  _showParts(&was);
  _place();
}

void ScoreboardBody::_showParts(const BodyValues* was) {
  const BodyValues& v = _values;
  bool newPanel = false;
  if (v.panelOpen && !_panel) {
    _panel = new SessionPanel(this);
    _panel->setObjectName("sessionPanel");
    newPanel = true;
  }
  if (_panel) {
    // Kept up to date while it is closed, so that it opens on the session.
    if (newPanel || !was || v.session != was->session) _panel->setValues(v.session);
    _panel->setVisible(v.panelOpen);
  }
  // The target exists only in its layout: a hidden one would still run
  // its animation, and one that appears greets the shot on show.
  bool newTarget = false;
  if (v.view == ScoreView::target && !_target) {
    _target = new TargetView(parentWidget());
    _target->setObjectName("target");
    _target->setAttribute(Qt::WA_TransparentForMouseEvents);
    _target->lower();
    _target->setVisible(!isHidden());
    newTarget = true;
  } else if (v.view == ScoreView::score && _target) {
    delete _target;
    _target = nullptr;
  }
  if (!_target) return;
  const bool all = newTarget || !was;
  if (all || v.shot != was->shot) _target->setShot(v.shot);
  if (all || dimmed(v) != dimmed(*was)) _target->setDimmed(dimmed(v));
  if (all || v.zoneMap != was->zoneMap) _target->setZoneMap(v.zoneMap);
}

void ScoreboardBody::_place() {
  const BodyLayout layout = layoutBody(size(), _values.view, _values.panelOpen);
  if (const ScoreReadoutValues readout = readoutValues(_values, layout.scale);
      !_readoutTold || readout != _readout->values()) {
    _readout->setValues(readout);
    _readoutTold = true;
  }
  _readout->setGeometry(layout.readout.toRect());
  if (_panel && layout.panel) {
    _panel->setScale(layout.panelScale);
    _panel->setGeometry(layout.panel->toRect());
  }
  if (_target && layout.target) _placeTarget(layout.target->toRect().translated(pos()));
}

void ScoreboardBody::_placeTarget(const QRect& box) {
  const QMargins bleed = TargetView::bleedFor(box, parentWidget()->rect());
  _target->setGeometry(box.marginsAdded(bleed));
  _target->setBleed(bleed);
}

}  // namespace zentik
