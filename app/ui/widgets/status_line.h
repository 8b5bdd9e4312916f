#pragma once
// The bar's status: a dot and one line of text saying how the link to the Hub
// and the pad stands, or a notice in their place; its tooltip names the open
// port.
//
// - The dot is 12 across, the text follows after a gap of 8 in Inter 500 at
//   18, on one line, cut with an ellipsis when too long.
// - Text and dot (first match): searching with a foreign device attached,
//   "Device not recognised" (warning); searching, "No Hub" (idle); waiting
//   for the pad, "Pad not connected" (warning); live, "Pad connected" (live).
// - A notice takes the text's place; a warning notice turns the dot to the
//   warning colour, any other keeps the link's.
// - The dot moves to a new colour over 450 ms.
// - The text is also the accessible name.

#include <QColor>
#include <QString>
#include <QWidget>
#include <optional>

#include "app/service/scoreboard.h"
#include "app/ui/theme.h"
#include "app/ui/widgets/frame_tween.h"

namespace zentik {

// How the link stands, in the dot's tone and a few words: searching with a
// foreign device attached, "Device not recognised" (warning); searching,
// "No Hub" (idle); waiting for the pad, "Pad not connected" (warning); live,
// "Pad connected" (live).
enum class LinkTone { idle, warning, live };
struct LinkStatus {
  LinkTone tone = LinkTone::idle;
  QString text;
};
LinkStatus linkStatus(HubLink link, bool foreignDeviceAttached);
// The dot's colour for `tone`.
QColor linkToneColor(const ScoreboardColors& colors, LinkTone tone);

// A message that stands in the status line for a while.
struct StatusNotice {
  QString text;
  bool warning = false;
  bool operator==(const StatusNotice&) const = default;
};

class StatusLine : public QWidget {
 public:
  explicit StatusLine(QWidget* parent);

  // `port`: the open port's path, or empty when none is open.
  void setStatus(HubLink link, bool foreignDeviceAttached, const QString& port,
                 const std::optional<StatusNotice>& notice);

  // The dot's colour now, part way through a change.
  QColor currentDot() const;
  const QString& text() const { return _text; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  LinkTone _dot = LinkTone::idle;
  QString _text = QStringLiteral("No Hub");
  QColor _from;
  FrameTween _dotFade{std::chrono::milliseconds(450), [this] { update(); }};
};

}  // namespace zentik
