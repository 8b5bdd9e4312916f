/*
 * Builds the About box and runs it as a step a coroutine can await. The constructor lays out the
 * texts, the website link and the buttons, registers the labels with the base class and applies
 * the theme last, when all of them are known. showScoreboardAbout reads the version first, then
 * opens the box and resumes once it has finished or been destroyed.
 */
#include "app/ui/about_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/ui/license_page.h"
#include "app/ui/theme.h"
#include "platform/resources/app_version.h"

namespace zentik {

namespace {

constexpr int contentWidth = 420;

}  // namespace

AboutDialog::AboutDialog(const QString& version, QWidget* parent, WebsiteLink::Opener open)
    : BrandDialog(QStringLiteral("About ") + applicationTitle, parent), _version(version) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(24, 24, 24, 16);
  layout->setSpacing(0);
  // Ties the box to the size its layout asks for, so the user cannot resize it; the fixed width of
  // the description below gives the wrapped text a definite line length.
  layout->setSizeConstraint(QLayout::SetFixedSize);

  const ProgramHeader header = programHeader(applicationTitle, QStringLiteral("Version ") + version);
  QLabel* description = brandLabel(
      QStringLiteral("Shows the last shot of a Zentik Target Pad, received through a Zentik Hub on a USB cable."), 400, 16);
  QLabel* notice = brandLabel(QStringLiteral("\u00A9 2026 Zentik. All rights reserved."), 400, 16);
  description->setFixedWidth(contentWidth);
  followTheme(description, Tone::strong);
  followTheme(notice, Tone::muted);
  // The order matters: lines() reads these by index and puts the link's text between the third and
  // the fourth.
  _labels = {header.name, header.versionLine, description, notice};
  layout->addLayout(header.layout);
  layout->addSpacing(16);
  layout->addWidget(description);
  layout->addSpacing(16);
  _link = new WebsiteLink(nullptr, std::move(open));
  layout->addWidget(_link, 0, Qt::AlignLeft);
  layout->addSpacing(4);
  layout->addWidget(notice);
  layout->addSpacing(24);

  auto* actions = new QHBoxLayout;
  actions->setSpacing(8);
  actions->addStretch(1);
  _viewLicenses = new QPushButton(QStringLiteral("View licenses"));
  _close = new QPushButton(QStringLiteral("Close"));
  for (QPushButton* b : {_viewLicenses, _close}) {
    b->setFlat(true);
    // Push buttons in a QDialog are auto-default, and a focused one would take Enter over from
    // Close. With that off, setDefault below decides alone.
    b->setAutoDefault(false);
    b->setFont(brandStyle(Qt::black, 500, 15).font());
    b->setCursor(Qt::PointingHandCursor);
    actions->addWidget(b);
  }
  _close->setDefault(true);
  layout->addLayout(actions);
  // Close starts with the focus, so that Enter closes the box as a default
  // button promises; the link comes first in the Tab order, one key away,
  // and would otherwise take the focus and open the browser on Enter.
  _close->setFocus();

  connect(_viewLicenses, &QPushButton::clicked, this, [this] { _showLicenses(); });
  connect(_close, &QPushButton::clicked, this, &QDialog::accept);
  applyTheme();
}

QStringList AboutDialog::lines() const {
  QStringList out;
  for (std::size_t i = 0; i < 3; ++i) out << _labels[i]->text();
  out << _link->text() << _labels[3]->text();
  return out;
}

void AboutDialog::_showLicenses() {
  // The page is a child of this box, so it cannot outlive it, and it deletes itself when closed
  // earlier. open() returns at once, without a nested event loop.
  auto* page = new LicensePage(applicationTitle, _version, this);
  page->setAttribute(Qt::WA_DeleteOnClose);
  page->open();
}

Future<void> showScoreboardAbout(QWidget* parent) {
  // The parent may be destroyed while the coroutine is suspended; the QPointer then reads as null,
  // where a plain pointer would dangle.
  QPointer<QWidget> screen(parent);
  const std::string version = co_await readAppVersion();
  if (!screen) co_return;  // the screen closed while the version was read
  auto* dialog = new AboutDialog(QString::fromStdString(version), screen);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  Completer<void> closed;
  // A normal close leads here twice, from finished and then from the deletion that
  // WA_DeleteOnClose brings, so the second call must do nothing.
  auto done = [closed]() mutable {
    if (!closed.isCompleted()) closed.complete();
  };
  QObject::connect(dialog, &QDialog::finished, done);
  QObject::connect(dialog, &QObject::destroyed, done);  // gone with its parent
  dialog->open();
  co_await closed.future();
}

}  // namespace zentik
