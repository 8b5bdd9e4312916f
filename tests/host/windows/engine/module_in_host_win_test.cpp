// The scoreboard module (data\app.so) in the host's own main window
// (HostWindow) over the real engine, as zentik_scoreboard.exe runs it, with
// the host's sound player replaced by a recording fake: under Wine, from
// the unpacked zip's folder, with a simulated Hub on the COM port that
// ZENTIK_TEST_HUB_PORT names ("COM7=SIM00001").
//
// The Hub is played by the script that runs this program
// (scoreboard_under_wine.py): a line "zentik-test: shoot RING [QUARTER]" on
// standard output asks it for one shot.
//
// What it shows:
//   - a centre hit while the pad is live makes the module ask the host's
//     sound channel to play, and the host hands the player the very bytes
//     of the module's centre.wav, from memory, in the background; a shot
//     elsewhere plays nothing;
//   - the About box, opened from the top bar's logo button as assistive
//     technology presses it, and the licence page opened from it: their
//     texts, read from the widgets, and their pictures as the screen shows
//     them. A line "zentik-test: picture NAME TITLE" asks the script for the
//     picture of the window titled TITLE, read from the X server (from the
//     window itself: a picture of the whole screen shows these dialogs
//     black), which it leaves as NAME.ppm in this program's folder. The
//     picture on screen is the one Qt draws (QWidget::grab), pixel for pixel.
// With ZENTIK_TEST_PNG naming a folder, the pictures are saved there.

#include <gtest/gtest.h>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <mmsystem.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QDialog>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QTextBrowser>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "host/windows/host_window.h"
#include "host/windows/launch.h"
#include "tests/host/windows/built_program.h"
#include "tests/host/windows/message_pump.h"

namespace zentik::host {
namespace {

// The bound turns a hang into a failure; it is generous: the machine may be
// busy, and Wine is slow.
bool PumpUntil(const std::function<bool()>& done, ULONGLONG limit = 60000) { return testing::PumpUntil(done, limit); }

// The shots asked for so far.
std::vector<std::string> shotsAsked;

// What the host asked of the sound system.
struct PlayerCall {
  bool stop = false;
  DWORD flags = 0;
  std::vector<std::uint8_t> wav;  // the RIFF image handed over, as long as its header says
  std::string lastShot;           // the last shot asked for by then
};
std::vector<PlayerCall> playerCalls;

BOOL WINAPI RecordingPlaySound(LPCWSTR sound, HMODULE, DWORD flags) {
  PlayerCall call;
  call.flags = flags;
  call.stop = sound == nullptr;
  call.lastShot = shotsAsked.empty() ? "" : shotsAsked.back();
  if (sound) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(sound);
    std::uint32_t riffSize = 0;
    if (std::memcmp(bytes, "RIFF", 4) == 0) std::memcpy(&riffSize, bytes + 4, 4);
    call.wav.assign(bytes, bytes + 8 + riffSize);
  }
  playerCalls.push_back(std::move(call));
  return TRUE;
}

std::size_t Plays() {
  std::size_t n = 0;
  for (const auto& call : playerCalls) n += call.stop ? 0 : 1;
  return n;
}

std::vector<std::uint8_t> ReadFile(const std::wstring& path) {
  std::ifstream in(std::filesystem::path(path), std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string Environment(const wchar_t* name) {
  wchar_t value[256];
  const DWORD n = GetEnvironmentVariableW(name, value, 256);
  return n > 0 && n < 256 ? toUtf8(value) : std::string();
}

void AskForShot(const char* shot) {
  shotsAsked.push_back(shot);
  std::printf("zentik-test: shoot %s\n", shot);
  std::fflush(stdout);
}

// --- the module's widgets, as the tree and assistive technology show them ----

QWidget* Named(const char* objectName) {
  for (QWidget* w : QApplication::allWidgets()) {
    if (w->objectName() == QLatin1String(objectName)) return w;
  }
  return nullptr;
}

QString AccessibleName(QWidget* widget) {
  QAccessibleInterface* a = widget ? QAccessible::queryAccessibleInterface(widget) : nullptr;
  return a ? a->text(QAccessible::Name) : QString();
}

// Presses a button as a screen reader does: its accessible press action.
bool Press(QWidget* widget) {
  QAccessibleInterface* a = widget ? QAccessible::queryAccessibleInterface(widget) : nullptr;
  QAccessibleActionInterface* actions = a ? a->actionInterface() : nullptr;
  if (!actions || !actions->actionNames().contains(QAccessibleActionInterface::pressAction())) return false;
  actions->doAction(QAccessibleActionInterface::pressAction());
  return true;
}

QDialog* OpenDialog(const QString& title) {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    auto* dialog = qobject_cast<QDialog*>(w);
    if (dialog && dialog->isVisible() && dialog->windowTitle() == title) return dialog;
  }
  return nullptr;
}

// The accessible names of everything under `widget`, depth first.
QStringList AccessibleNames(QWidget* widget) {
  QStringList names;
  std::function<void(QAccessibleInterface*)> walk = [&](QAccessibleInterface* node) {
    for (int i = 0; i < node->childCount(); ++i) {
      QAccessibleInterface* child = node->child(i);
      if (!child) continue;
      if (const QString name = child->text(QAccessible::Name); !name.isEmpty()) names << name;
      walk(child);
    }
  };
  walk(QAccessible::queryAccessibleInterface(widget));
  return names;
}

template <typename T>
QWidget* ChildWithText(QWidget* parent, const QString& text) {
  for (T* w : parent->findChildren<T*>()) {
    if (w->text() == text) return w;
  }
  return nullptr;
}

bool Close(int a, int b, int tolerance) { return std::abs(a - b) <= tolerance; }

bool Near(QRgb a, QColor b, int tolerance) {
  return Close(qRed(a), b.red(), tolerance) && Close(qGreen(a), b.green(), tolerance) &&
         Close(qBlue(a), b.blue(), tolerance);
}

// How many pixels of `area` in `picture` are (about) `colour`.
int Count(const QImage& picture, const QRect& area, QColor colour, int tolerance = 40) {
  int n = 0;
  const QRect inside = area.intersected(picture.rect());
  for (int y = inside.top(); y <= inside.bottom(); ++y) {
    for (int x = inside.left(); x <= inside.right(); ++x) n += Near(picture.pixel(x, y), colour, tolerance) ? 1 : 0;
  }
  return n;
}

// The dialog's picture on screen, in device-independent pixels, as the
// script reads it from the X server; empty when none came. It must be what
// Qt draws of the dialog.
QImage Picture(QDialog* dialog, const char* name) {
  const std::wstring file = testing::BuiltProgramFolder() + L"\\" + std::wstring(name, name + std::strlen(name)) + L".ppm";
  DeleteFileW(file.c_str());
  std::printf("zentik-test: picture %s %s\n", name, dialog->windowTitle().toUtf8().constData());
  std::fflush(stdout);
  QImage picture;
  PumpUntil([&] { return GetFileAttributesW(file.c_str()) != INVALID_FILE_ATTRIBUTES; });
  picture.load(QString::fromStdWString(file), "PPM");
  if (picture.isNull()) return picture;
  picture = picture.convertToFormat(QImage::Format_RGB32);
  if (const std::string folder = Environment(L"ZENTIK_TEST_PNG"); !folder.empty()) {
    picture.save(QString::fromStdString(folder + "/" + name + ".png"));
  }
  QImage drawn = dialog->grab().toImage().convertToFormat(QImage::Format_RGB32);
  drawn.setDevicePixelRatio(1);
  EXPECT_EQ(picture.size(), drawn.size()) << name << ": the window on screen is the dialog";
  if (picture.size() == drawn.size()) {
    int differing = 0;
    for (int y = 0; y < picture.height(); ++y) {
      for (int x = 0; x < picture.width(); ++x) differing += Near(picture.pixel(x, y), drawn.pixel(x, y), 8) ? 0 : 1;
    }
    EXPECT_EQ(differing, 0) << name << ": pixels on screen other than Qt drew them";
  }
  const qreal scale = dialog->devicePixelRatioF();
  return scale == 1 ? picture : picture.scaled(dialog->size(), Qt::IgnoreAspectRatio, Qt::FastTransformation);
}

// Each label's text is drawn in the picture: enough of its area is in its
// text colour.
void ExpectLabelsDrawn(QWidget* window, const QImage& picture) {
  for (QLabel* label : window->findChildren<QLabel*>()) {
    if (!label->isVisible() || label->text().isEmpty()) continue;
    const QRect area(label->mapTo(window, QPoint(0, 0)), label->size());
    const QColor ink = label->palette().color(QPalette::WindowText);
    EXPECT_GT(Count(picture, area, ink, 48), label->fontMetrics().height())
        << "the text \"" << label->text().toStdString() << "\" is drawn";
  }
}

class ModuleInHost : public ::testing::Test {
 protected:
  // One module run for every test: the module stays loaded once it has
  // been, and it registers its licences each time it starts.
  static void SetUpTestSuite() {
    hubPort = Environment(L"ZENTIK_TEST_HUB_PORT");
    window = new HostWindow(LaunchSettings::fromDataFolder(L"data", {"--hub-port", hubPort}), &RecordingPlaySound);
    opened = window->open(L"Zentik Scoreboard", {10, 10}, {1200, 760}) &&
             PumpUntil([] { return IsWindowVisible(window->nativeHandle()) != 0; });
  }
  static void TearDownTestSuite() {
    delete window;
    window = nullptr;
  }
  void SetUp() override {
    ASSERT_FALSE(hubPort.empty()) << "ZENTIK_TEST_HUB_PORT names the simulated Hub's port";
    ASSERT_TRUE(opened) << "the main window opened and showed its first frame";
  }

  static inline HostWindow* window = nullptr;
  static inline bool opened = false;
  static inline std::string hubPort;
};

TEST_F(ModuleInHost, ACentreHitPlaysTheModulesCentreSoundThroughTheHostsPlayer) {
  QWidget* status = Named("status");
  QWidget* readout = Named("readout");
  ASSERT_NE(status, nullptr);
  ASSERT_NE(readout, nullptr);
  ASSERT_TRUE(PumpUntil([&] { return AccessibleName(status) == "Pad connected"; }))
      << AccessibleName(status).toStdString();
  // The module handed its sound over at start: the host stopped whatever
  // played before taking the bytes; nothing played yet.
  ASSERT_TRUE(PumpUntil([] { return !playerCalls.empty(); }));
  EXPECT_EQ(Plays(), 0u);

  AskForShot("3 left");
  ASSERT_TRUE(PumpUntil([&] { return AccessibleName(readout) == "Score 3, Left"; }))
      << AccessibleName(readout).toStdString();
  // A sound for this shot would have been asked for while the module took
  // the shot in, which is queued ahead of the readout's change.
  EXPECT_EQ(Plays(), 0u) << "only a centre hit sounds";

  AskForShot("0");
  ASSERT_TRUE(PumpUntil([] { return Plays() > 0; })) << "the centre hit was not played";
  EXPECT_TRUE(AccessibleName(readout).startsWith("Score 0")) << AccessibleName(readout).toStdString();
  const PlayerCall& play = playerCalls.back();
  EXPECT_EQ(play.lastShot, "0");
  EXPECT_EQ(play.flags, static_cast<DWORD>(SND_MEMORY | SND_NODEFAULT | SND_ASYNC));
  const std::vector<std::uint8_t> asset =
      ReadFile(testing::BuiltProgramFolder() + L"\\data\\app_assets\\assets\\sounds\\centre.wav");
  ASSERT_GT(asset.size(), 44u);
  EXPECT_TRUE(play.wav == asset) << "played " << play.wav.size() << " bytes, the asset has " << asset.size();
  EXPECT_EQ(Plays(), 1u);
}

TEST_F(ModuleInHost, TheLogoButtonOpensAboutWhoseLicensePageListsTheFontsIconsAndLibraries) {
  QWidget* logo = Named("about");
  ASSERT_NE(logo, nullptr);
  EXPECT_EQ(AccessibleName(logo), "About Zentik Scoreboard");
  ASSERT_TRUE(Press(logo));
  QDialog* about = nullptr;
  ASSERT_TRUE(PumpUntil([&] { return (about = OpenDialog("About Zentik Scoreboard")) != nullptr; }));

  QStringList lines;
  for (QLabel* label : about->findChildren<QLabel*>()) lines << label->text();
  EXPECT_TRUE(lines.contains("Zentik Scoreboard")) << lines.join(" | ").toStdString();
  EXPECT_TRUE(lines.contains(QStringLiteral("Version " ZENTIK_TEST_VERSION))) << lines.join(" | ").toStdString();
  const QStringList names = AccessibleNames(about);
  for (const char* name : {"Zentik", "zentik.com", "View licenses", "Close"}) {
    EXPECT_TRUE(names.contains(name)) << name << " in " << names.join(" | ").toStdString();
  }
  const QImage aboutPicture = Picture(about, "about");
  ASSERT_FALSE(aboutPicture.isNull()) << "the About box on screen";
  const QColor surface = about->palette().color(QPalette::Window);
  EXPECT_TRUE(Near(aboutPicture.pixel(3, 3), surface, 2)) << std::hex << aboutPicture.pixel(3, 3);
  EXPECT_GT(Count(aboutPicture, aboutPicture.rect(), surface, 2), aboutPicture.width() * aboutPicture.height() / 2)
      << "the box is drawn, not black";
  ExpectLabelsDrawn(about, aboutPicture);
  // The link's host name and icon, in the light theme's accent.
  QWidget* link = nullptr;
  for (QWidget* w : about->findChildren<QWidget*>()) link = AccessibleName(w) == "zentik.com" ? w : link;
  ASSERT_NE(link, nullptr);
  const QRect linkArea(link->mapTo(about, QPoint(0, 0)), link->size());
  EXPECT_GT(Count(aboutPicture, linkArea, QColor(0x2E86AB), 32), 100) << "the link is drawn";

  ASSERT_TRUE(Press(ChildWithText<QAbstractButton>(about, "View licenses")));
  QDialog* licenses = nullptr;
  ASSERT_TRUE(PumpUntil([&] { return (licenses = OpenDialog("Licenses")) != nullptr; }));
  auto* list = licenses->findChild<QListWidget*>();
  auto* text = licenses->findChild<QTextBrowser*>();
  ASSERT_NE(list, nullptr);
  ASSERT_NE(text, nullptr);
  QStringList packages;
  for (int i = 0; i < list->count(); ++i) packages << list->item(i)->data(Qt::AccessibleTextRole).toString();
  EXPECT_EQ(packages, (QStringList{"Inter (font)", "Saira Condensed (font)", "Material Icons (icons)", "Qt (libraries)",
                                   "Qt (third-party code)", "HarfBuzz (library)"}))
      << packages.join(" | ").toStdString();
  // Every third-party text that lies in licenses\ beside the program is on
  // the page, after the notices that name them all.
  std::size_t thirdParty = 0;
  for (const auto& entry : std::filesystem::directory_iterator(testing::BuiltProgramFolder() + L"\\licenses")) {
    thirdParty += entry.path().filename().wstring().starts_with(L"Qt-3rdparty-") ? 1 : 0;
  }
  EXPECT_GT(thirdParty, 10u);
  const int thirdPartyRow = static_cast<int>(packages.indexOf("Qt (third-party code)"));
  ASSERT_GE(thirdPartyRow, 0);
  EXPECT_EQ(list->item(thirdPartyRow)->text(),
            QStringLiteral("Qt (third-party code)\n%1 licenses").arg(thirdParty + 1));
  // Each package's texts, as the page shows them when it is picked: a
  // phrase at least once, or (times > 0) exactly so often.
  const struct {
    const char* package;
    const char* phrase;
    int times;
  } texts[] = {
      {"Inter (font)", "The Inter Project Authors", 0},
      {"Inter (font)", "SIL OPEN FONT LICENSE Version 1.1", 1},
      // Registered by the core library and by the module: two texts.
      {"Saira Condensed (font)", "SIL OPEN FONT LICENSE Version 1.1", 2},
      {"Material Icons (icons)", "Apache License", 0},
      {"Material Icons (icons)", "Version 2.0, January 2004", 1},
      {"Material Icons (icons)", "END OF TERMS AND CONDITIONS", 1},
      // The LGPL, the GPL it builds on, and where Qt's source is.
      {"Qt (libraries)", "GNU LESSER GENERAL PUBLIC LICENSE", 1},
      {"Qt (libraries)", "Version 3, 29 June 2007", 2},
      {"Qt (libraries)", "apt-get source qt6-base=", 1},
      {"Qt (third-party code)", "Data Compression Library (zlib)", 1},
      {"Qt (third-party code)", "PCRE2", 0},
      {"Qt (third-party code)", "LibPNG", 0},
      {"Qt (third-party code)", "Freetype 2", 0},
      {"Qt (third-party code)", "The FreeType Project LICENSE", 0},
      {"HarfBuzz (library)", "HarfBuzz is licensed under the so-called \"Old MIT\" license.", 1},
  };
  for (const auto& t : texts) {
    list->setCurrentRow(static_cast<int>(packages.indexOf(t.package)));
    const auto seen = text->toPlainText().count(t.phrase);
    if (t.times > 0) {
      EXPECT_EQ(seen, t.times) << t.package << ": " << t.phrase;
    } else {
      EXPECT_GT(seen, 0) << t.package << ": " << t.phrase;
    }
  }
  list->setCurrentRow(0);
  const QImage licensesPicture = Picture(licenses, "licenses");
  ASSERT_FALSE(licensesPicture.isNull()) << "the licence page on screen";
  const QColor page = licenses->palette().color(QPalette::Window);
  EXPECT_TRUE(Near(licensesPicture.pixel(3, 3), page, 2)) << std::hex << licensesPicture.pixel(3, 3);
  ExpectLabelsDrawn(licenses, licensesPicture);
  // The list's names and the licence's text are drawn in their text colour.
  for (QWidget* part : {static_cast<QWidget*>(list->viewport()), static_cast<QWidget*>(text->viewport())}) {
    const QRect area(part->mapTo(licenses, QPoint(0, 0)), part->size());
    EXPECT_GT(Count(licensesPicture, area, part->palette().color(QPalette::Text), 48), 200)
        << part->parentWidget()->metaObject()->className();
  }

  // Closing the page goes back to the box, closing that to the scoreboard.
  ASSERT_TRUE(Press(ChildWithText<QAbstractButton>(licenses, "Close")));
  ASSERT_TRUE(PumpUntil([] { return OpenDialog("Licenses") == nullptr; }));
  EXPECT_NE(OpenDialog("About Zentik Scoreboard"), nullptr);
  ASSERT_TRUE(Press(ChildWithText<QAbstractButton>(about, "Close")));
  ASSERT_TRUE(PumpUntil([] { return OpenDialog("About Zentik Scoreboard") == nullptr; }));
}

}  // namespace
}  // namespace zentik::host
