/*
 * Shows the website's host name with an icon after it, and opens the address when pressed. Mouse,
 * keyboard and assistive technology all end in _activate, which hands the address to the stored
 * opener. The host name is shaped once, in the constructor, so sizeHint and paintEvent work from
 * the same measurements.
 */
#include "app/ui/website_link.h"

#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

#include "app/service/url_launcher.h"
#include "app/ui/theme.h"
#include "app/ui/widgets/material_icon.h"
#include "platform/qt/accessible_factory.h"

namespace zentik {

namespace {

constexpr double iconSize = 18;
constexpr double gap = 4;
constexpr double verticalInset = 4;
constexpr double radius = 4;

}  // namespace

// A link, pressed as a click presses it.
class WebsiteLink::Accessible : public QAccessibleWidget {
 public:
  explicit Accessible(WebsiteLink* link) : QAccessibleWidget(link, QAccessible::Link) {}

  QStringList actionNames() const override { return QStringList{pressAction()} + QAccessibleWidget::actionNames(); }

  void doAction(const QString& action) override {
    // The cast holds because the constructor accepts only a WebsiteLink. A press on a disabled
    // link goes on to the base class and does not reach the opener.
    if (action == pressAction() && widget()->isEnabled()) return static_cast<WebsiteLink*>(widget())->_activate();
    QAccessibleWidget::doAction(action);
  }
};

const QUrl& zentikWebsite() {
  static const QUrl address(QStringLiteral("https://zentik.com/"));
  return address;
}

// An empty opener is replaced by launchUrl, so _activate can call _open without a check. text()
// may be called among the initialisers because it reads no member.
WebsiteLink::WebsiteLink(QWidget* parent, Opener open)
    : QWidget(parent),
      _open(open ? std::move(open) : Opener(launchUrl)),
      _host(text(), brandStyle(Qt::black, 600, 18)) {
  installAccessible<WebsiteLink, Accessible>();
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_Hover);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  setAccessibleName(text());
  setAccessibleDescription(zentikWebsite().toString());
  setToolTip(zentikWebsite().toString());
}

QString WebsiteLink::text() const { return zentikWebsite().host(); }

QSize WebsiteLink::sizeHint() const {
  // Rounded up so that a fractional text size is not cut off: a host name 90.3 wide needs 90.3 + 4
  // + 18 = 112.3, which becomes 113.
  return {static_cast<int>(std::ceil(_host.width() + gap + iconSize)),
          static_cast<int>(std::ceil(std::max(_host.height(), iconSize) + 2 * verticalInset))};
}

void WebsiteLink::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor accent = ScoreboardColors::of(this)->accent;
  if (_hovered || hasFocus()) {
    // The hover and focus wash of a tappable area.
    QColor wash = accent;
    // Focus decides the strength when the link is both focused and hovered.
    wash.setAlphaF(hasFocus() ? 0.12f : 0.08f);
    QPainterPath area;
    area.addRoundedRect(QRectF(rect()), radius, radius);
    p.fillPath(area, wash);
  }
  const double middle = height() / 2.0;
  _host.paint(p, QPointF(0, middle - _host.height() / 2), {accent});
  paintMaterialIcon(p, QRectF(_host.width() + gap, middle - iconSize / 2, iconSize, iconSize), icons::openInNew,
                    accent);
}

void WebsiteLink::mouseReleaseEvent(QMouseEvent* event) {
  // Qt sends the release to the widget that took the press, wherever the pointer is by then, so
  // dragging off the link before letting go cancels the click.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) _activate();
  QWidget::mouseReleaseEvent(event);
}

void WebsiteLink::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
    _activate();
    // Returning without the base class keeps the event accepted, so Enter does not travel on to a
    // parent such as a dialog with a default button.
    return;
  }
  QWidget::keyPressEvent(event);
}

void WebsiteLink::enterEvent(QEnterEvent* event) {
  _hovered = true;
  update();
  QWidget::enterEvent(event);
}

void WebsiteLink::leaveEvent(QEvent* event) {
  _hovered = false;
  update();
  QWidget::leaveEvent(event);
}

void WebsiteLink::changeEvent(QEvent* event) {
  // The accent is looked up at each paint, so a repaint is enough to follow a new theme.
  if (event->type() == QEvent::PaletteChange) update();
  QWidget::changeEvent(event);
}

void WebsiteLink::_activate() { _open(zentikWebsite()); }

}  // namespace zentik
