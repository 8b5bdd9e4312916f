#pragma once
// The session at a glance, on a card beside (or below) the readout:
//
//   the totals    shots, missed shots (where there are some), centre hits,
//                 average ring (one decimal), best and worst ring (lowest
//                 and highest; the centre is 0);
//   the quarters  where the hits of rings 1 to 3 lean (quarter_compass.h);
//   the series    newest first, each with its shots, ring total and centre
//                 hits, the one filling up on the accent colour;
//   the shots     newest first: number in the session, time, ring, quarter;
//                 a missed shot has its row, "Missed", in its place.
//
// Its layout follows its shape: tall (beside the readout) the totals, then
// the quarters beside the series, then the shots below; wide (below the
// readout) the totals, then the quarters, the series and the shots side by
// side. Every number is in tabular figures.
//
// It shows the values it is given (from the moment it is made: an empty
// session until told otherwise) and reads no providers. For screen
// readers it is a panel named "Session" holding each total (a label such as
// "Average ring 3.4"), the quarters' figure and the two lists, which Tab
// reaches; nothing in it takes the focus otherwise.

#include <QWidget>
#include <array>

#include "app/session/append_log.h"
#include "app/session/journal_entry.h"
#include "app/session/session_stats.h"

class QListView;

namespace zentik {

class QuarterCompass;
class SeriesListModel;
class SessionList;
class ShotListModel;

// "3.4", or "–" without shots.
QString averageRingText(const SessionStats& stats);

// What the panel shows: the session's shots and its numbers.
struct SessionPanelValues {
  AppendLog<JournalEntry> shots;
  SessionStats stats;

  bool operator==(const SessionPanelValues&) const = default;
};

class SessionPanel : public QWidget {
 public:
  explicit SessionPanel(QWidget* parent = nullptr);
  ~SessionPanel() override;

  void setValues(const SessionPanelValues& values);
  const SessionPanelValues& values() const { return _values; }
  // Text sizes follow the screen's scale (1.0 to 1.8).
  void setScale(double scale);

  // Whether the parts sit side by side (a wide panel) or stacked.
  bool isWide() const;
  QListView* shotList() const;
  QListView* seriesList() const;
  QuarterCompass* compass() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  class Figure;
  void _show();
  void _place();

  SessionPanelValues _values;
  double _scale = 1.0;
  std::array<Figure*, 6> _totals{};  // the second, missed shots, only where there are some
  bool _missedShown = false;
  QuarterCompass* _compass;
  ShotListModel* _shotModel;
  SeriesListModel* _seriesModel;
  SessionList* _series;
  SessionList* _shots;
};

}  // namespace zentik
