#pragma once
// The licence page, opened from the About dialog above it: the program's
// name and version, then every package in the licence registry with the
// number of its licences, and the texts of the package picked from the list
// (the first one at the start). A package registered more than once (Saira
// Condensed, by the core library and by the program) shows all its texts.
//
// The registry is read when the page opens, not before. A collector that
// fails (a licence text that cannot be read) ends the collection there: the
// page lists what it got and says that the rest could not be read.

#include <QString>
#include <QStringList>
#include <vector>

#include "app/ui/brand_dialog.h"
#include "platform/resources/license_registry.h"

class QListWidget;
class QTextBrowser;

namespace zentik {

class LicensePage : public BrandDialog {
  Q_OBJECT

 public:
  LicensePage(const QString& applicationName, const QString& version, QWidget* parent,
              const LicenseRegistry& registry = LicenseRegistry::instance());

  // The packages in registration order, each once.
  QStringList packages() const;
  // All licence texts of one package, paragraphs joined by line breaks, the
  // texts separated by an empty line.
  QString licenseText(const QString& package) const;
  // The text on show.
  QString shownText() const;
  void showPackage(int row);

 protected:
  QPalette themePalette(const ScoreboardTheme& theme) const override;

 private:
  struct Package {
    QString name;
    std::vector<QString> texts;
  };
  void _collect(const LicenseRegistry& registry);

  std::vector<Package> _packages;
  QString _failure;
  QListWidget* _list = nullptr;
  QTextBrowser* _text = nullptr;
};

}  // namespace zentik
