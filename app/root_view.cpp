#include "app/root_view.h"

#include <QLabel>
#include <QVBoxLayout>

#include "app/entry.h"
#include "app/service/scoreboard.h"
#include "app/service/settings.h"

namespace zentik {

namespace {

// Stands in for the scoreboard screens until they arrive: the link state and
// the last shot as text, in the theme the settings and the desktop ask for.
class InterimRootView : public QWidget {
 public:
  InterimRootView(ProviderContainer& root, DesktopSettings& desktop, std::shared_ptr<WakeLock> wakeLock)
      : _root(root), _desktop(desktop), _label(new QLabel(this)) {
    setWindowTitle(QStringLiteral("Zentik Scoreboard"));
    setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(_label, 0, Qt::AlignCenter);
    _wakeLock = keepAwakeWhileHubPresent(root, std::move(wakeLock));
    _state = root.listen(scoreboardProvider, [this](const ScoreboardState&, const ScoreboardState&) { refresh(); });
    _settings = root.listen(settingsProvider, [this](const Settings&, const Settings&) { refresh(); });
    _scheme = desktop.onPrefersDarkChanged([this](bool) { refresh(); });
    refresh();
  }
  ~InterimRootView() override {
    _wakeLock.cancel();
    _state.cancel();
    _settings.cancel();
    _scheme.cancel();
  }

 private:
  void refresh() {
    const ScoreboardState s = _root.read(scoreboardProvider);
    const ThemeMode mode = _root.read(settingsProvider).themeMode;
    const bool dark = mode == ThemeMode::dark || (mode == ThemeMode::system && _desktop.prefersDark());
    QPalette p = palette();
    p.setColor(QPalette::Window, dark ? QColor(0x12, 0x14, 0x18) : QColor(0xf7, 0xf8, 0xfa));
    p.setColor(QPalette::WindowText, dark ? Qt::white : Qt::black);
    setPalette(p);
    QString text = s.link == HubLink::searching ? QStringLiteral("No Hub")
                   : s.link == HubLink::live    ? QStringLiteral("Pad connected")
                                                : QStringLiteral("Waiting for pad");
    if (s.shot) text += QStringLiteral("\nScore %1, shot %2").arg(s.shot->score()).arg(s.shot->number);
    _label->setText(text);
  }

  ProviderContainer& _root;
  DesktopSettings& _desktop;
  QLabel* _label;
  ProviderSubscription _wakeLock, _state, _settings;
  Subscription _scheme;
};

}  // namespace

QWidget* createRootView(ProviderContainer& root, DesktopSettings& desktop, std::shared_ptr<WakeLock> wakeLock) {
  return new InterimRootView(root, desktop, std::move(wakeLock));
}

}  // namespace zentik
