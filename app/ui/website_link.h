#pragma once
// The maker's website, and the About dialog's link to it: the address's host
// name and an "open in new" icon in the accent colour, in a tappable area
// with corners of radius 4. Clicking it, or Enter or Space while it has the
// focus, opens the address in the user's browser (app/service/url_launcher.h);
// a launch that fails changes nothing here.
//
// For assistive technology it is a link named by its text, described by the
// whole address, whose press action opens it.

#include <QUrl>
#include <QWidget>
#include <functional>

#include "app/ui/widgets/tabular_text.h"

namespace zentik {

// The maker's website address (parsed once).
const QUrl& zentikWebsite();

class WebsiteLink : public QWidget {
 public:
  using Opener = std::function<void(const QUrl&)>;

  // `open` launches an address; by default the program's launchUrl.
  explicit WebsiteLink(QWidget* parent = nullptr, Opener open = {});

  // The text shown: the address's host part only.
  QString text() const;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  class Accessible;
  void _activate();

  Opener _open;
  ShapedLine _host;
  bool _hovered = false;
};

}  // namespace zentik
