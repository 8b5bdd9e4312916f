#!/usr/bin/env python3
"""The Windows installer as a user meets it, under Wine on a private X server.

In a fresh Wine prefix, with the user's settings (the dark theme) and a
session journal already in %APPDATA% and %LOCALAPPDATA% as an earlier copy
left them:

  - the installer, run silently (/S), puts the zip's files, and only those
    with its uninstaller, under the 64-bit Program Files; run again over
    what it installed, as an update is, it leaves the same;
  - the Apps list has its entry (the uninstall key, in the 64-bit registry)
    with the program's name, version and publisher, its icon and the
    uninstaller;
  - the Start menu has the program's shortcut, and started from it the
    installed program shows its window with the user's dark theme from the
    first frame on; closed as the title bar's close button closes it, it
    ends;
  - the uninstaller, run silently, takes away every file it put there, the
    shortcuts and the Apps entry, and leaves the user's settings and
    journals as they were.

The prefix, the X server and the window checks are the zip's tests'
(wine_harness.py, scoreboard_under_wine.py). Every process it starts ends
with it.

    installer_under_wine.py INSTALLER ZIP [SCREENSHOT.ppm]
"""

import os
import subprocess
import sys
import zipfile

sys.dont_write_bytecode = True  # nothing written beside the sources
import wine_harness as wh  # noqa: E402
from wine_harness import TITLE, WINE, check, wait_for  # noqa: E402
from scoreboard_under_wine import shows_the_scoreboard  # noqa: E402

KEY = "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + TITLE
FOLDER = "C:\\Program Files\\" + TITLE
SHORTCUT = "C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs\\%s\\%s.lnk" % (TITLE, TITLE)
SETTINGS = b'{\n    "theme": "dark"\n}\n'
JOURNAL = b"the user's earlier session\n"


class FromTheStartMenu:
    """The program as the user starts it, from its shortcut: start.exe opens
    it as the shell does. The shell waits for nothing a shortcut starts, so
    the program is known by its process in the prefix (and its exit status
    is the zip's test's to check)."""

    def __init__(self, prefix):
        self.prefix = prefix
        self.log = open(os.path.join(prefix.scratch, "program.log"), "w+")
        subprocess.run([WINE, "start", SHORTCUT], env=prefix.env, stdout=self.log, stderr=subprocess.STDOUT,
                       timeout=120)
        wait_for(self.running, "the program started from its shortcut")

    def running(self):
        return bool(self.prefix.processes(wh.PROGRAM))

    def output(self):
        self.log.flush()
        self.log.seek(0)
        return self.log.read()

    def close(self):
        self.log.close()


def unix_path(prefix, windows_path):
    drive, _, rest = windows_path.partition(":\\")
    check(drive.upper() == "C", "a path on drive C: " + windows_path)
    return os.path.join(prefix.path, "drive_c", *rest.split("\\"))


def files_under(folder):
    found = set()
    for root, _, names in os.walk(folder):
        for name in names:
            found.add(os.path.relpath(os.path.join(root, name), folder).replace(os.sep, "/"))
    return found


def registry_values(prefix, key):
    """The key's values by name, or None when there is no such key (in the
    64-bit view, which a 64-bit reg.exe reads)."""
    out = subprocess.run([WINE, "reg", "query", key], env=prefix.env, capture_output=True, text=True, timeout=120)
    if out.returncode != 0:
        return None
    values = {}
    for line in out.stdout.splitlines():
        parts = line.strip().split(None, 2)
        if len(parts) >= 2 and parts[1].startswith("REG_"):
            values[parts[0]] = parts[2] if len(parts) == 3 else ""
    return values


def user_folder(prefix, variable):
    out = subprocess.run([WINE, "cmd", "/c", "echo %" + variable + "%"], env=prefix.env, capture_output=True,
                         text=True, timeout=120).stdout.strip()
    check(out.startswith("C:\\"), "%%%s%% is %r" % (variable, out))
    return unix_path(prefix, out)


def run(installer, zip_path, screenshot_path, scratch):
    screen = wh.Screen()
    prefix = program = None
    try:
        prefix = wh.Prefix(scratch, screen)
        program = installs_starts_and_uninstalls(prefix, screen, installer, zip_path, screenshot_path)
    finally:
        if program:
            program.close()
        if prefix:
            prefix.close()
        screen.close()


def installs_starts_and_uninstalls(prefix, screen, installer, zip_path, screenshot_path):
    settings = os.path.join(user_folder(prefix, "APPDATA"), "zentik-scoreboard", "settings.json")
    journal = os.path.join(user_folder(prefix, "LOCALAPPDATA"), "zentik-scoreboard", "sessions",
                           "session-20260314T100000Z.journal")
    for path, content in ((settings, SETTINGS), (journal, JOURNAL)):
        os.makedirs(os.path.dirname(path))
        with open(path, "wb") as f:
            f.write(content)

    # Installed, and installed again over itself as an update is: the
    # installer first runs the uninstaller of what is there.
    with zipfile.ZipFile(zip_path) as z:
        zipped = {name.split("/", 1)[1] for name in z.namelist() if not name.endswith("/")}
    version = os.path.basename(zip_path).split("-")[1]  # zentik_scoreboard-VERSION-windows-x86_64.zip
    folder = unix_path(prefix, FOLDER)
    for _ in range(2):
        check(prefix.run(installer, "/S").returncode == 0, "the installer ran")
        installed = files_under(folder)
        check(installed == zipped | {"Uninstall.exe"}, "the zip's files and the uninstaller are installed; missing %s, "
              "more %s" % (sorted(zipped - installed)[:8], sorted(installed - zipped - {"Uninstall.exe"})[:8]))
        check(not os.path.exists(unix_path(prefix, "C:\\Program Files (x86)\\" + TITLE)),
              "nothing in the 32-bit folder")
        values = registry_values(prefix, KEY)
        check(values is not None, "the Apps entry " + KEY)
        for name, expected in (("DisplayName", TITLE), ("DisplayVersion", version), ("Publisher", "Zentik"),
                               ("DisplayIcon", FOLDER + "\\zentik_scoreboard.exe"),
                               ("UninstallString", '"%s\\Uninstall.exe"' % FOLDER)):
            check(values.get(name) == expected, "%s is %r, not %r" % (name, values.get(name), expected))
        check(os.path.isfile(unix_path(prefix, SHORTCUT)), "the Start-menu shortcut " + SHORTCUT)

    program = FromTheStartMenu(prefix)
    window, _ = shows_the_scoreboard(screen, program, wh.DARK)
    if screenshot_path:
        screen.picture(window).save(screenshot_path)
    screen.close_window(window)
    wait_for(lambda: not program.running(), "the program to end after WM_CLOSE")

    # The uninstaller copies itself away and goes on from there: done when
    # the folder, the shortcuts and the Apps entry have gone.
    check(prefix.run(FOLDER + "\\Uninstall.exe", "/S").returncode == 0, "the uninstaller ran")
    wait_for(lambda: not os.path.exists(folder) and registry_values(prefix, KEY) is None, "the uninstaller")
    check(not os.path.exists(os.path.dirname(unix_path(prefix, SHORTCUT))), "the Start-menu folder has gone")
    for path, content in ((settings, SETTINGS), (journal, JOURNAL)):
        with open(path, "rb") as f:
            check(f.read() == content, "the user's " + os.path.basename(path) + " stays")
    return program


def main():
    if len(sys.argv) not in (3, 4):
        print(__doc__, file=sys.stderr)
        return 2
    installer, zip_path = sys.argv[1:3]
    screenshot_path = sys.argv[3] if len(sys.argv) == 4 else None
    return wh.main(__doc__, ((installer, "the installer"), (zip_path, "the zip")),
                   lambda scratch: run(installer, zip_path, screenshot_path, scratch), "zentik-wine-installer-")


if __name__ == "__main__":
    sys.exit(main())
