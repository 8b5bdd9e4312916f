/*
 * Keeps a modal dialog's palette and label colours in step with the theme. Subclasses register
 * labels with a tone; applyTheme sets the dialog's palette and then colours each registered label,
 * and changeEvent runs it again on a later palette change. A label registered after the last
 * applyTheme call stays uncoloured until the next one.
 */
#include "app/ui/brand_dialog.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "app/ui/theme.h"
#include "app/ui/widgets/logo.h"

namespace zentik {

BrandDialog::BrandDialog(const QString& windowTitle, QWidget* parent) : QDialog(parent) {
  setWindowTitle(windowTitle);
  // A dialog is a window, and windows do not inherit their parent's palette by default; this lets
  // a palette change there arrive here.
  setAttribute(Qt::WA_WindowPropagation);
  setModal(true);
}

QLabel* BrandDialog::brandLabel(const QString& text, int weight, double size) {
  auto* l = new QLabel(text);
  // Only the font is taken from the style; the black is discarded, and the colour comes from
  // followTheme.
  l->setFont(brandStyle(Qt::black, weight, size).font());
  l->setWordWrap(true);
  l->setTextInteractionFlags(Qt::TextSelectableByMouse);
  return l;
}

BrandDialog::ProgramHeader BrandDialog::programHeader(const QString& name, const QString& versionLine) {
  QLabel* title = brandLabel(name, 700, 20);
  QLabel* version = brandLabel(versionLine, 400, 16);
  followTheme(title, Tone::strong);
  followTheme(version, Tone::muted);
  auto* header = new QHBoxLayout;
  header->setSpacing(16);
  header->addWidget(new ZentikLogo(44), 0, Qt::AlignVCenter);
  auto* names = new QVBoxLayout;
  names->setSpacing(2);
  names->addWidget(title);
  names->addWidget(version);
  header->addLayout(names, 1);
  return {header, title, version};
}

void BrandDialog::followTheme(QLabel* label, Tone tone) { _themed.emplace_back(label, tone); }

QPalette BrandDialog::themePalette(const ScoreboardTheme& theme) const { return dialogPalette(theme); }

void BrandDialog::applyTheme() {
  // setPalette calls changeEvent before it returns, so without this flag applyTheme would re-enter
  // itself.
  _applying = true;
  const auto theme = themeOf(this);
  const QPalette palette = themePalette(*theme);
  setPalette(palette);
  for (const auto& [label, tone] : _themed)
    setTextColor(label, palette, tone == Tone::strong ? theme->colors->foreground : theme->colors->muted);
  _applying = false;
}

void BrandDialog::changeEvent(QEvent* event) {
  // Setting the palette sends a palette change of its own: not a new theme.
  if (event->type() == QEvent::PaletteChange && !_applying) applyTheme();
  QDialog::changeEvent(event);
}

}  // namespace zentik
