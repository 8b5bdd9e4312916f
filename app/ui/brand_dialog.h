#pragma once
// What the About box and the licence page above it share: a modal dialog on
// the theme's dialog palette that follows a change of theme, headed by the
// program's mark beside its name and a version line.
//
// A subclass builds its content in its constructor, registers the labels
// whose colour comes from the theme (followTheme), and ends by calling
// applyTheme() once; every palette change after that re-colours them.

#include <QDialog>
#include <QPalette>
#include <QString>
#include <utility>
#include <vector>

class QHBoxLayout;
class QLabel;

namespace zentik {

struct ScoreboardTheme;

class BrandDialog : public QDialog {
  Q_OBJECT

 protected:
  enum class Tone { strong, muted };  // the theme's foreground or muted colour

  BrandDialog(const QString& windowTitle, QWidget* parent);

  // The mark, 44 square, centred beside `name` over `versionLine`; both
  // labels follow the theme (the name strong, the version muted).
  struct ProgramHeader {
    QHBoxLayout* layout;
    QLabel* name;
    QLabel* versionLine;
  };
  ProgramHeader programHeader(const QString& name, const QString& versionLine);
  // A word-wrapped, selectable label in the brand's type.
  static QLabel* brandLabel(const QString& text, int weight, double size);
  // Colours `label` in `tone` from the theme in force, now and after a change.
  void followTheme(QLabel* label, Tone tone);
  // The dialog's palette for `theme`; a page may add roles of its own.
  virtual QPalette themePalette(const ScoreboardTheme& theme) const;
  void applyTheme();

  void changeEvent(QEvent* event) override;

 private:
  std::vector<std::pair<QLabel*, Tone>> _themed;
  bool _applying = false;
};

}  // namespace zentik
