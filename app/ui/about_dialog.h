#pragma once
// The About box, opened from the logo button in the top bar: the mark, the
// program's name and version, one line on what it does, the maker's website
// and a rights notice; "View licenses" opens the licence page above it and
// "Close" closes it.

#include <QString>
#include <vector>

#include "app/ui/brand_dialog.h"
#include "app/ui/website_link.h"
#include "platform/runtime/future.h"

class QLabel;
class QPushButton;

namespace zentik {

inline const QString applicationTitle = QStringLiteral("Zentik Scoreboard");

class AboutDialog : public BrandDialog {
  Q_OBJECT

 public:
  // `version` as the platform reports it; `open` launches the website (by
  // default in the browser).
  AboutDialog(const QString& version, QWidget* parent, WebsiteLink::Opener open = {});

  // The texts top to bottom: title, "Version …", description, website host,
  // notice.
  QStringList lines() const;
  QPushButton* viewLicensesButton() const { return _viewLicenses; }
  QPushButton* closeButton() const { return _close; }
  WebsiteLink* websiteLink() const { return _link; }

 private:
  void _showLicenses();

  QString _version;
  std::vector<QLabel*> _labels;  // title, version, description, notice
  WebsiteLink* _link = nullptr;
  QPushButton* _viewLicenses = nullptr;
  QPushButton* _close = nullptr;
};

// Reads the version, and unless `parent` has gone meanwhile shows the About
// dialog over it; completes when the dialog is closed.
Future<void> showScoreboardAbout(QWidget* parent);

}  // namespace zentik
