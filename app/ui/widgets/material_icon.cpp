/*
 * Turns an icon's SVG bytes into a vector path and fills it, scaled, into a square. Parsing
 * happens once for a given asset folder and name: loadIcon fetches the bytes, parseMaterialIcon
 * accepts them or throws, and the path stays in a map. Painting directly and rendering to an image
 * both end in fillMaterialIcon, which takes the path from that map through the default bundle.
 * Rendered images have a second, bounded cache. The QIcon engine paints directly but makes its
 * pixmaps from those images.
 */
#include "app/ui/widgets/material_icon.h"

#include <QByteArray>
#include <QCache>
#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QRegularExpression>
#include <QXmlStreamReader>
#include <cstring>
#include <map>

#include "platform/qt/painter_path.h"
#include "platform/resources/svg_path.h"

namespace zentik {

namespace {

const QString svgNamespace = QStringLiteral("http://www.w3.org/2000/svg");

// "24", "24px" or "24.0": the one size an icon may declare.
bool isIconEdge(const QString& length) {
  static const QRegularExpression number(QStringLiteral("^\\s*([0-9.eE+-]+)(px)?\\s*$"));
  const auto match = number.match(length);
  bool ok = false;
  return match.hasMatch() && match.captured(1).toDouble(&ok) == iconViewBox && ok;
}

// "0 0 24 24", with commas or white space between.
bool isIconViewBox(const QString& box) {
  // Made once: an expression made anew is compiled anew, at start-up once per icon.
  static const QRegularExpression separators(QStringLiteral("[\\s,]+"));
  const QStringList parts = box.split(separators, Qt::SkipEmptyParts);
  if (parts.size() != 4) return false;
  const double want[] = {0, 0, iconViewBox, iconViewBox};
  for (int i = 0; i < 4; ++i) {
    bool ok = false;
    // A failed conversion yields 0, which equals the first two wanted values: without ok, "x y 24
    // 24" would pass.
    if (parts[i].toDouble(&ok) != want[i] || !ok) return false;
  }
  return true;
}

// Parsed icons by asset folder and name, kept for the run (main thread only).
std::map<std::string, QPainterPath>& loadedIcons() {
  static std::map<std::string, QPainterPath> all;
  return all;
}

// The returned reference stays good because a std::map never moves its entries and none is erased
// here. Parsing comes before the insertion, so a refused icon leaves no entry and is tried afresh
// at the next call.
const QPainterPath& loadIcon(const MaterialIcon& icon, const AssetBundle& bundle) {
  const std::string name = icon.assetName();
  const std::string key = bundle.root().string() + '\n' + name;
  auto& all = loadedIcons();
  if (auto it = all.find(key); it != all.end()) return it->second;
  return all.emplace(key, parseMaterialIcon(name, bundle.loadBytes(name))).first->second;
}

void fillMaterialIcon(QPainter& painter, const QRectF& square, const MaterialIcon& icon, const QColor& color) {
  // Loaded before save(), so an AssetError leaves the painter's state as it was.
  const QPainterPath& path = loadIcon(icon, defaultAssetBundle());
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.translate(square.topLeft());
  painter.scale(square.width() / iconViewBox, square.height() / iconViewBox);
  painter.fillPath(path, color);
  painter.restore();
}

// Scales the alpha the colour already has: 0.5 at factor 0.38 becomes 0.19.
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
    // A size of 24 at scale 1.5 is rendered 36 pixels wide, and the ratio then makes it count as
    // 24 again.
    QPixmap p = pixmap(size * scale, mode, state);
    p.setDevicePixelRatio(scale);
    return p;
  }
  QIconEngine* clone() const override { return new MaterialIconEngine(_icon, _color); }
  QString key() const override { return QStringLiteral("zentik-material"); }

 private:
  QColor colorFor(QIcon::Mode mode) const { return mode == QIcon::Disabled ? faded(_color, 0.38) : _color; }

  // Copies the name pointer, not its characters, so the string must outlive the engine and its
  // clones; the constants in icons are literals and do.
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

// An icon drawn without being listed here escapes the start-up check, and a missing file shows
// only as an AssetError when it is first drawn.
const std::vector<MaterialIcon>& materialIconsUsed() {
  static const std::vector<MaterialIcon> all = {
      icons::usb,        icons::usbOff,     icons::bluetoothSearching, icons::adjust,   icons::openInNew,
      icons::restartAlt, icons::fullscreen, icons::fullscreenExit,     icons::trackChanges, icons::check,
      icons::expandMore, icons::volumeUp,   icons::volumeOff,          icons::lightMode,    icons::darkMode,
      icons::looksOne,   icons::settings,   icons::assessment,         icons::arrowBack,
      icons::moreVert,
  };
  return all;
}

void checkMaterialIcons(const AssetBundle& bundle) {
  for (const MaterialIcon& icon : materialIconsUsed()) loadIcon(icon, bundle);
}

// Reads the XML as a stream: depth is 1 at the svg root and 2 at its path. Elements and attributes
// not expressly accepted throw. The outline is returned only once the whole document has been
// read, so trouble after a good path still refuses the file.
QPainterPath parseMaterialIcon(const std::string& name, const std::vector<std::uint8_t>& bytes) {
  const auto refuse = [&name](const std::string& why) { return AssetError(name, why); };
  QXmlStreamReader xml(QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size())));
  std::optional<QPainterPath> path;
  int depth = 0;
  while (!xml.atEnd()) {
    switch (xml.readNext()) {
      case QXmlStreamReader::DTD:
        throw refuse("declares a document type, which an icon has no use for");
      case QXmlStreamReader::Characters:
        if (!xml.isWhitespace()) throw refuse("holds text");
        break;
      case QXmlStreamReader::EndElement:
        --depth;
        break;
      case QXmlStreamReader::StartElement: {
        ++depth;
        const QString element = xml.name().toString();
        const bool svg = xml.namespaceUri() == svgNamespace;
        if (depth == 1 && !(svg && element == "svg")) throw refuse("is not an SVG image");
        if (depth == 2 && !(svg && element == "path")) {
          throw refuse("has a <" + element.toStdString() + "> element; an icon is one <path>");
        }
        if (depth > 2) throw refuse("has an element inside its <path>");
        if (depth == 2 && path) throw refuse("has more than one <path>");
        std::optional<QString> data;
        // Qt reports xmlns declarations apart from the attributes, so they do not reach the
        // refusal below. A width of 48 does, as it fails isIconEdge and no later test takes it.
        for (const QXmlStreamAttribute& a : xml.attributes()) {
          const QString attribute = a.qualifiedName().toString();
          const QString value = a.value().toString();
          if (depth == 1 && (attribute == "width" || attribute == "height") && isIconEdge(value)) continue;
          if (depth == 1 && attribute == "viewBox" && isIconViewBox(value)) continue;
          if (depth == 2 && attribute == "d") {
            data = value;
            continue;
          }
          // Anything else changes the drawing in a way we do not follow:
          // a transform, a fill rule, a style, another size or view box.
          throw refuse("has " + attribute.toStdString() + "=\"" + value.toStdString() +
                       "\", which icons are not drawn with");
        }
        // The loop judges only attributes that are there, so a viewBox left out has to be caught
        // here; width and height may be absent.
        if (depth == 1 && !xml.attributes().hasAttribute("viewBox")) throw refuse("has no viewBox");
        if (depth == 2) {
          if (!data) throw refuse("has a <path> without path data");
          const std::string d = data->toStdString();
          const SvgPathResult parsed = parseSvgPath(d);
          if (!parsed.ok()) {
            throw refuse("has bad path data at offset " + std::to_string(parsed.errorOffset) + ": " + parsed.error);
          }
          if (parsed.commands.empty()) throw refuse("has an empty path");
          path = toPainterPath(parsed.commands);
        }
        break;
      }
      default:  // the XML declaration, comments, processing instructions
        break;
    }
  }
  // A parse error also ends the loop. It is tested before the missing path so that a file cut
  // short is reported as broken XML.
  if (xml.hasError()) {
    throw refuse("is not well-formed XML (line " + std::to_string(xml.lineNumber()) + ": " +
                 xml.errorString().toStdString() + ")");
  }
  if (!path) throw refuse("has no <path>");
  return *path;
}

QImage renderMaterialIcon(const MaterialIcon& icon, int size, const QColor& color) {
  // Holds up to 256 images whatever their size, since each insert counts as cost 1.
  static QCache<QString, QImage> cache(256);
  const QString key = QString::fromStdString(icon.assetName()) + QLatin1Char('@') + QString::number(size) +
                      QLatin1Char('#') + QString::number(color.rgba(), 16);
  // Returned by value: a later insert may evict and delete the cached image.
  if (const QImage* hit = cache.object(key)) return *hit;

  // A size of 0 or less still gives a 1 × 1 image, as a painter cannot open a null one.
  QImage image(std::max(size, 1), std::max(size, 1), QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  {
    QPainter p(&image);
    fillMaterialIcon(p, QRectF(image.rect()), icon, color);
  }
  cache.insert(key, new QImage(image));
  return image;
}

void paintMaterialIcon(QPainter& painter, const QRectF& rect, const MaterialIcon& icon, const QColor& color) {
  // Drawn as a path, so it is sharp at whatever scale the device has.
  const double edge = std::min(rect.width(), rect.height());
  if (edge <= 0) return;
  // Centres the square: a 40 × 24 rect is drawn 24 wide, starting 8 from its left.
  fillMaterialIcon(painter, QRectF(rect.center() - QPointF(edge / 2, edge / 2), QSizeF(edge, edge)), icon, color);
}

QIcon materialQIcon(const MaterialIcon& icon, const QColor& color) { return QIcon(new MaterialIconEngine(icon, color)); }

}  // namespace zentik
