#pragma once
// Internal to the session panel (session_panel.cpp): one of its totals, its
// label over its value, read out as one label ("Shots 42"). Nothing else of
// the program includes this.

#include <QString>
#include <QWidget>
#include <optional>
#include <utility>

#include "app/ui/widgets/session_panel.h"
#include "app/ui/widgets/tabular_text.h"

namespace zentik {

class SessionPanel::Figure : public QWidget {
 public:
  Figure(const QString& label, const QString& spoken, QWidget* parent);

  // `known`: a value to read out; otherwise the figure has none yet.
  void set(const QString& value, bool known);
  void setScale(double scale);
  double naturalHeight() const;

 protected:
  void paintEvent(QPaintEvent*) override;
  void changeEvent(QEvent* event) override;

 private:
  QString _label, _spoken, _value;
  double _scale = 1.0;
  std::optional<std::pair<ShapedLine, ShapedLine>> _shaped;  // label, value
};

}  // namespace zentik
