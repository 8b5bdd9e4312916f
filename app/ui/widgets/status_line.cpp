/*
 * Turns the link's state and an optional notice into a dot and a line of text, and paints them.
 * setStatus works out both from scratch on each call, then compares them with what is shown. A
 * changed dot starts a fade, whose progress currentDot mixes in at each paint.
 */
#include "app/ui/widgets/status_line.h"

#include <QFontMetrics>
#include <QPainter>
#include <algorithm>

#include "app/ui/theme.h"

namespace zentik {

StatusLine::StatusLine(QWidget* parent) : QWidget(parent) {
  setMinimumWidth(0);
  // The width hint is ignored so that a long text cannot widen the bar; paintEvent shortens it
  // instead.
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  setAccessibleName(_text);
}

void StatusLine::setStatus(HubLink link, bool foreignDeviceAttached, const QString& port,
                           const std::optional<StatusNotice>& notice) {
  // These defaults stand for searching with no foreign device attached.
  Dot dot = Dot::idle;
  QString text = QStringLiteral("No Hub");
  switch (link) {
    case HubLink::searching:
      if (foreignDeviceAttached) {
        dot = Dot::warning;
        text = QStringLiteral("Device not recognised");
      }
      break;
    case HubLink::waitingForPad:
      dot = Dot::warning;
      text = QStringLiteral("Pad not connected");
      break;
    case HubLink::live:
      dot = Dot::live;
      text = QStringLiteral("Pad connected");
      break;
  }
  if (notice) {
    text = notice->text;
    if (notice->warning) dot = Dot::warning;
  }
  // Only what changed is set: a new accessible name is news to a screen reader.
  if (port != toolTip()) setToolTip(port);
  if (text != _text) {
    _text = text;
    setAccessibleName(text);
    update();
  }
  if (dot != _dot) {
    // The colour has to be read before _dot changes, because currentDot depends on it. During a
    // fade this gives the mixed colour, so the next fade starts without a jump.
    _from = currentDot();
    _dot = dot;
    _dotFade.start();
  }
}

QColor StatusLine::currentDot() const {
  const ScoreboardColors& c = *ScoreboardColors::of(this);
  QColor to = c.statusIdle;
  if (_dot == Dot::warning) to = c.statusWarning;
  if (_dot == Dot::live) to = c.statusLive;
  return _dotFade.isRunning() ? lerpColor(_from, to, _dotFade.progress()) : to;
}

void StatusLine::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const auto colors = ScoreboardColors::of(this);
  const double mid = height() / 2.0;
  p.setPen(Qt::NoPen);
  p.setBrush(currentDot());
  p.drawEllipse(QRectF(0, mid - 6, 12, 12));
  const TextStyle style = brandStyle(colors->foreground, 500, 18);
  const QFont font = style.font();
  p.setFont(font);
  p.setPen(style.color);
  // The text starts at 20, the dot's 12 plus the gap of 8; a widget narrower than that gets an
  // empty box, not a negative one.
  const QRectF textBox(20, 0, std::max(0, width() - 20), height());
  const QString shown = QFontMetrics(font).elidedText(_text, Qt::ElideRight, int(textBox.width()));
  p.drawText(textBox, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
}

}  // namespace zentik
