#include "app/ui/widgets/material_icon.h"

#include <QByteArray>
#include <QCache>
#include <QEvent>
#include <QIconEngine>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>

#include "app/ui/theme.h"

namespace zentik {

namespace {

// Parsed SVGs by asset folder and name, kept for the run (main thread only).
std::map<std::string, std::unique_ptr<QSvgRenderer>>& renderers() {
  static std::map<std::string, std::unique_ptr<QSvgRenderer>> all;
  return all;
}

QSvgRenderer& loadIcon(const MaterialIcon& icon, const AssetBundle& bundle) {
  const std::string name = icon.assetName();
  const std::string key = bundle.root().string() + '\n' + name;
  auto& all = renderers();
  if (auto it = all.find(key); it != all.end()) return *it->second;
  const std::vector<std::uint8_t> bytes = bundle.loadBytes(name);
  auto renderer = std::make_unique<QSvgRenderer>(
      QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size())));
  if (!renderer->isValid()) throw AssetError(name, "not a valid SVG image");
  return *all.emplace(key, std::move(renderer)).first->second;
}

QColor faded(QColor c, double factor) {
  c.setAlphaF(static_cast<float>(c.alphaF() * factor));
  return c;
}

// Draws sharp at whatever size a button or menu asks for.
class MaterialIconEngine : public QIconEngine {
 public:
  MaterialIconEngine(const MaterialIcon& icon, const QColor& color) : _icon(icon), _color(color) {}

  void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
    paintMaterialIcon(*painter, rect, _icon, colorFor(mode));
  }
  QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State) override {
    return QPixmap::fromImage(renderMaterialIcon(_icon, std::min(size.width(), size.height()), colorFor(mode)));
  }
  QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override {
    QPixmap p = pixmap(size * scale, mode, state);
    p.setDevicePixelRatio(scale);
    return p;
  }
  QIconEngine* clone() const override { return new MaterialIconEngine(_icon, _color); }
  QString key() const override { return QStringLiteral("zentik-material"); }

 private:
  QColor colorFor(QIcon::Mode mode) const { return mode == QIcon::Disabled ? faded(_color, 0.38) : _color; }

  MaterialIcon _icon;
  QColor _color;
};

}  // namespace

bool MaterialIcon::operator==(const MaterialIcon& o) const {
  return style == o.style && std::strcmp(name, o.name) == 0;
}

std::string MaterialIcon::assetName() const {
  return std::string("assets/icons/material/") + (style == IconStyle::round ? "round/" : "outlined/") + name + ".svg";
}

const std::vector<MaterialIcon>& materialIconsUsed() {
  static const std::vector<MaterialIcon> all = {
      icons::usb,        icons::usbOff,     icons::bluetoothSearching, icons::adjust,   icons::openInNew,
      icons::restartAlt, icons::fullscreen, icons::fullscreenExit,     icons::trackChanges, icons::check,
      icons::volumeUp,   icons::volumeOff,  icons::lightMode,          icons::darkMode, icons::looksOne,
      icons::settings,
  };
  return all;
}

void checkMaterialIcons(const AssetBundle& bundle) {
  for (const MaterialIcon& icon : materialIconsUsed()) loadIcon(icon, bundle);
}

QImage renderMaterialIcon(const MaterialIcon& icon, int size, const QColor& color) {
  static QCache<QString, QImage> cache(256);
  const QString key = QString::fromStdString(icon.assetName()) + QLatin1Char('@') + QString::number(size) +
                      QLatin1Char('#') + QString::number(color.rgba(), 16);
  if (const QImage* hit = cache.object(key)) return *hit;

  QImage image(std::max(size, 1), std::max(size, 1), QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  {
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    loadIcon(icon, defaultAssetBundle()).render(&p, QRectF(image.rect()));
    // The SVG's shapes become the mask of one flat colour.
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.fillRect(image.rect(), color);
  }
  cache.insert(key, new QImage(image));
  return image;
}

void paintMaterialIcon(QPainter& painter, const QRectF& rect, const MaterialIcon& icon, const QColor& color) {
  // Render at the device's resolution so that the icon is sharp when scaled.
  const QTransform t = painter.deviceTransform();
  const double scale = std::sqrt(std::abs(t.determinant()));
  const int pixels = static_cast<int>(std::ceil(std::min(rect.width(), rect.height()) * scale));
  if (pixels <= 0) return;
  const QRectF square(rect.center() - QPointF(std::min(rect.width(), rect.height()) / 2,
                                              std::min(rect.width(), rect.height()) / 2),
                      QSizeF(std::min(rect.width(), rect.height()), std::min(rect.width(), rect.height())));
  painter.save();
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawImage(square, renderMaterialIcon(icon, pixels, color));
  painter.restore();
}

QIcon materialQIcon(const MaterialIcon& icon, const QColor& color) { return QIcon(new MaterialIconEngine(icon, color)); }

MaterialIconView::MaterialIconView(const MaterialIcon& icon, double size, QWidget* parent)
    : QWidget(parent), _icon(icon), _size(size) {
  setAttribute(Qt::WA_TranslucentBackground);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void MaterialIconView::setIcon(const MaterialIcon& icon) {
  if (icon == _icon) return;
  _icon = icon;
  update();
}

void MaterialIconView::setIconSize(double size) {
  if (size == _size) return;
  _size = size;
  updateGeometry();
  update();
}

void MaterialIconView::setColor(std::optional<QColor> color) {
  _color = color;
  update();
}

QSize MaterialIconView::sizeHint() const {
  const int edge = static_cast<int>(std::ceil(_size));
  return {edge, edge};
}

void MaterialIconView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QColor color = _color ? *_color : ScoreboardColors::of(this)->muted;
  const double edge = std::min<double>({_size, static_cast<double>(width()), static_cast<double>(height())});
  paintMaterialIcon(p, QRectF((width() - edge) / 2, (height() - edge) / 2, edge, edge), _icon, color);
}

void MaterialIconView::changeEvent(QEvent* event) {
  if (event->type() == QEvent::PaletteChange) update();
  QWidget::changeEvent(event);
}

}  // namespace zentik
