/*
 * Turns the link's state and an optional notice into a dot's tone and a line of text, and paints
 * them. setStatus() compares the outcome with what is held and acts only on differences; a new
 * tone starts a fade, whose ticks repaint the widget, and currentDot() gives the blend for each
 * moment.
 */
#include "app/ui/widgets/status_line.h"

#include <QFontMetrics>
#include <QPainter>
#include <algorithm>

#include "app/ui/theme.h"

namespace zentik {

StatusLine::StatusLine(QWidget* parent) : QWidget(parent) {
  setMinimumWidth(0);
  // The text's length must not widen the bar: a layout may give any width, and paintEvent() cuts
  // the text to fit.
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  // setStatus() names the widget only when the text changes, so a first status equal to the
  // initial text would leave it unnamed.
  setAccessibleName(_text);
}

LinkStatus linkStatus(HubLink link, bool foreignDeviceAttached) {
  switch (link) {
    case HubLink::searching:
      if (foreignDeviceAttached) return {LinkTone::warning, QStringLiteral("Device not recognised")};
      return {LinkTone::idle, QStringLiteral("No Hub")};
    case HubLink::waitingForPad:
      return {LinkTone::warning, QStringLiteral("Pad not connected")};
    case HubLink::live:
      return {LinkTone::live, QStringLiteral("Pad connected")};
  }
  // Reached only by a value outside the enumerators.
  return {LinkTone::idle, QStringLiteral("No Hub")};
}

QColor linkToneColor(const ScoreboardColors& colors, LinkTone tone) {
  switch (tone) {
    case LinkTone::idle:
      return colors.statusIdle;
    case LinkTone::warning:
      return colors.statusWarning;
    case LinkTone::live:
      return colors.statusLive;
  }
  return colors.statusIdle;
}

void StatusLine::setStatus(HubLink link, bool foreignDeviceAttached, const QString& port,
                           const std::optional<StatusNotice>& notice) {
  auto [dot, text] = linkStatus(link, foreignDeviceAttached);
  if (notice) {
    text = notice->text;
    if (notice->warning) dot = LinkTone::warning;
  }
  // Only what changed is set: a new accessible name is news to a screen reader.
  if (port != toolTip()) setToolTip(port);
  if (text != _text) {
    _text = text;
    setAccessibleName(text);
    update();
  }
  if (dot != _dot) {
    // Taken before _dot changes, as currentDot() depends on it. A change in the middle of a fade
    // thus starts from the blend on screen, without a jump.
    _from = currentDot();
    _dot = dot;
    _dotFade.start();
  }
}

QColor StatusLine::currentDot() const {
  const QColor to = linkToneColor(*ScoreboardColors::of(this), _dot);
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
  // 20 is the dot's 12 plus the gap of 8. A widget narrower than that gets an empty box, not a
  // negative one.
  const QRectF textBox(20, 0, std::max(0, width() - 20), height());
  // Only the drawn copy is cut; _text and the accessible name stay whole.
  const QString shown = QFontMetrics(font).elidedText(_text, Qt::ElideRight, int(textBox.width()));
  p.drawText(textBox, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
}

}  // namespace zentik
