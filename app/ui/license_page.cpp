/*
 * Gathers the registry's licences by package and shows them as a list beside the text of the
 * selected package. The constructor collects first, because the list rows and the failure note are
 * made from the result, and then builds the widgets. Selecting a row leads through
 * currentRowChanged to showPackage, which renders that package's texts. List rows and _packages
 * share one order and length, so a row number serves as an index into both.
 */
#include "app/ui/license_page.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSplitter>
#include <QTextBrowser>
#include <QVBoxLayout>
#include <exception>

#include "app/ui/theme.h"

namespace zentik {

namespace {

QString joinParagraphs(const std::vector<std::string>& paragraphs) {
  QStringList lines;
  for (const std::string& p : paragraphs) lines << QString::fromStdString(p);
  return lines.join(QLatin1Char('\n'));
}

QString countText(std::size_t n) { return n == 1 ? QStringLiteral("1 license") : QStringLiteral("%1 licenses").arg(n); }

}  // namespace

LicensePage::LicensePage(const QString& applicationName, const QString& version, QWidget* parent,
                         const LicenseRegistry& registry)
    : BrandDialog(QStringLiteral("Licenses"), parent) {
  resize(820, 600);
  _collect(registry);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(24, 24, 24, 16);
  layout->setSpacing(12);

  // The program, as the top of a licence page shows it.
  layout->addLayout(programHeader(applicationName, version).layout);

  auto* splitter = new QSplitter(Qt::Horizontal);
  _list = new QListWidget;
  _list->setAccessibleName(QStringLiteral("Packages"));
  _list->setFont(brandStyle(Qt::black, 500, 16).font());
  _list->setSpacing(2);
  for (const Package& p : _packages) {
    auto* item = new QListWidgetItem(p.name + QLatin1Char('\n') + countText(p.texts.size()));
    // The visible item has two lines, name and count; assistive technology is given the name
    // alone.
    item->setData(Qt::AccessibleTextRole, p.name);
    _list->addItem(item);
  }
  _text = new QTextBrowser;
  _text->setAccessibleName(QStringLiteral("License text"));
  _text->setFont(brandStyle(Qt::black, 400, 14).font());
  _text->setOpenExternalLinks(true);
  splitter->addWidget(_list);
  splitter->addWidget(_text);
  // Extra width is shared 1 to 3 in favour of the text when the page grows; the sizes below set
  // only the starting split.
  splitter->setStretchFactor(0, 1);
  splitter->setStretchFactor(1, 3);
  splitter->setSizes({240, 560});
  layout->addWidget(splitter, 1);

  if (!_failure.isEmpty()) {
    auto* note = new QLabel(QStringLiteral("Some licenses could not be read: ") + _failure);
    note->setWordWrap(true);
    note->setFont(brandStyle(Qt::black, 400, 14).font());
    layout->addWidget(note);
    followTheme(note, Tone::muted);
  }

  auto* actions = new QHBoxLayout;
  actions->addStretch(1);
  auto* close = new QPushButton(QStringLiteral("Close"));
  close->setFlat(true);
  close->setFont(brandStyle(Qt::black, 500, 15).font());
  connect(close, &QPushButton::clicked, this, &QDialog::accept);
  actions->addWidget(close);
  layout->addLayout(actions);

  // Connected before the first row is selected, so that this selection already fills the text
  // view. With no packages nothing is selected and the view stays empty.
  connect(_list, &QListWidget::currentRowChanged, this, [this](int row) { showPackage(row); });
  if (!_packages.empty()) _list->setCurrentRow(0);
  applyTheme();
}

void LicensePage::_collect(const LicenseRegistry& registry) {
  try {
    registry.collect([this](const LicenseEntry& entry) {
      const QString text = joinParagraphs(entry.paragraphs);
      // An entry that names several packages adds its full text to each of them.
      for (const std::string& name : entry.packages) {
        const QString package = QString::fromStdString(name);
        // A linear search over a vector keeps the packages in the order they first appear, which a
        // sorted map would lose. A name met again gets the text appended to its existing package.
        auto it = std::find_if(_packages.begin(), _packages.end(), [&](const Package& p) { return p.name == package; });
        // Inserting may move the vector's storage, so the iterator is taken from insert's result;
        // the old one would be invalid.
        if (it == _packages.end()) it = _packages.insert(_packages.end(), Package{package, {}});
        it->texts.push_back(text);
      }
      return true;
    });
  } catch (const std::exception& e) {
    // Packages gathered before the exception stay in _packages, so the page can still list them
    // next to this message.
    _failure = QString::fromUtf8(e.what());
  }
}

QStringList LicensePage::packages() const {
  QStringList names;
  for (const Package& p : _packages) names << p.name;
  return names;
}

QString LicensePage::licenseText(const QString& package) const {
  for (const Package& p : _packages) {
    if (p.name != package) continue;
    QStringList texts;
    for (const QString& t : p.texts) texts << t;
    return texts.join(QStringLiteral("\n\n"));
  }
  // An unknown package gives an empty string, not an error.
  return {};
}

QString LicensePage::shownText() const { return _text->toPlainText(); }

void LicensePage::showPackage(int row) {
  // The list reports row -1 when it has no current item; that and rows past the end leave the
  // shown text as it is.
  if (row < 0 || row >= static_cast<int>(_packages.size())) return;
  // For a call from outside the list, this moves the selection and so calls showPackage again
  // through the signal. The nested call finds the row already current and goes no deeper; both
  // render the same package.
  if (_list->currentRow() != row) _list->setCurrentRow(row);
  const Package& p = _packages[static_cast<std::size_t>(row)];
  // Plain text, each licence after a rule; nothing in it is read as markup.
  QString html = QStringLiteral("<h3>") + p.name.toHtmlEscaped() + QStringLiteral("</h3>");
  for (std::size_t i = 0; i < p.texts.size(); ++i) {
    if (i > 0) html += QStringLiteral("<hr/>");
    // Escaping keeps characters such as < in a licence literal, and pre-wrap preserves the line
    // breaks that joinParagraphs put in, which HTML would otherwise fold into spaces.
    html += QStringLiteral("<p style=\"white-space: pre-wrap\">") + p.texts[i].toHtmlEscaped() + QStringLiteral("</p>");
  }
  _text->setHtml(html);
}

QPalette LicensePage::themePalette(const ScoreboardTheme& theme) const {
  QPalette page = BrandDialog::themePalette(theme);
  // Item views and text views paint their background with the Base role, so changing it here
  // leaves the rest of the dialog's palette alone.
  page.setColor(QPalette::Base, theme.scheme.surface);  // behind the list and the text
  return page;
}

}  // namespace zentik
