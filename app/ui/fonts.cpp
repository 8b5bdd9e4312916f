/*
 * Loads the brand fonts into Qt's font database and keeps their bytes for lookup by family and
 * weight. registerFonts checks each file and publishes the whole set at the end, together with the
 * folder it came from; fontData then searches that set. Registration has to come first, since a
 * lookup that finds no family ends the program.
 */
#include "app/ui/fonts.h"

#include <QFontDatabase>
#include <QStringList>
#include <QtGlobal>
#include <cstdlib>
#include <filesystem>
#include <vector>

namespace zentik {

namespace {

struct LoadedFont {
  QString family;
  int weight;
  QByteArray data;
};

std::vector<LoadedFont>& loaded() {
  static std::vector<LoadedFont> fonts;
  return fonts;
}

// The asset folder the fonts in use came from.
std::filesystem::path& loadedFrom() {
  static std::filesystem::path root;
  return root;
}

}  // namespace

const std::vector<FontAsset>& brandFontAssets() {
  static const std::vector<FontAsset> all = {
      {"packages/zentik_core/assets/fonts/Inter-Regular.ttf", "Inter", 400},
      {"packages/zentik_core/assets/fonts/Inter-Medium.ttf", "Inter", 500},
      {"packages/zentik_core/assets/fonts/Inter-SemiBold.ttf", "Inter", 600},
      {"packages/zentik_core/assets/fonts/Inter-Bold.ttf", "Inter", 700},
      {"assets/fonts/SairaCondensed-Bold.ttf", "Saira Condensed Condensed", 700},
  };
  return all;
}

void registerFonts(const AssetBundle& bundle) {
  if (!loaded().empty() && loadedFrom() == bundle.root()) return;
  std::vector<LoadedFont> fonts;
  for (const FontAsset& font : brandFontAssets()) {
    const std::vector<std::uint8_t> bytes = bundle.loadBytes(font.asset);
    // This constructor makes a deep copy, so the data stays valid after the vector is gone at the
    // end of the iteration.
    QByteArray data(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
    const int id = QFontDatabase::addApplicationFontFromData(data);
    if (id < 0) throw AssetError(font.asset, "not a font that Qt can load");
    const QStringList families = QFontDatabase::applicationFontFamilies(id);
    // The family is compared with what the file itself declares, because later lookups go by that
    // name. A mismatch takes the font out of Qt's database again before throwing.
    if (!families.contains(QString::fromUtf8(font.family))) {
      QFontDatabase::removeApplicationFont(id);
      throw AssetError(font.asset, "declares the family \"" + families.join(", ").toStdString() + "\", not \"" +
                                       font.family + "\"");
    }
    fonts.push_back({QString::fromUtf8(font.family), font.weight, std::move(data)});
  }
  // Reached only when every file has passed: a throw in the loop leaves the previous set and its
  // folder as they were.
  loaded() = std::move(fonts);
  loadedFrom() = bundle.root();
}

const QByteArray& fontData(const QString& family, int weight) {
  const LoadedFont* best = nullptr;
  for (const LoadedFont& f : loaded()) {
    if (f.family != family) continue;
    // The comparison is strict, so on a tie the font registered first wins: Inter at 450 is 50
    // away from both 400 and 500 and yields 400. The returned reference points into the loaded set
    // and ends when another folder's fonts replace it.
    if (!best || std::abs(f.weight - weight) < std::abs(best->weight - weight)) best = &f;
  }
  if (!best) qFatal("fontData: the font \"%s\" is not registered", qPrintable(family));
  return best->data;
}

}  // namespace zentik
