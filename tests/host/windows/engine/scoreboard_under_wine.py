#!/usr/bin/env python3
"""The Windows zip as a user meets it, under Wine on a private X server.

Unpacks the zip into a scratch folder, makes a fresh Wine prefix there,
plays a Hub with the Linux simulator (zentik-hub simulate) on a
pseudo-terminal that Wine maps to COM7, and starts the unpacked
zentik_scoreboard.exe with --hub-port COM7=SIM00001. Then, from screenshots
of the X server:

  - the window appears (the host shows it only on the engine's first frame)
    with the light theme's background, the target's dark face and the top bar;
  - "Pad connected": the top bar's status dot turns the theme's live colour
    once the simulator's frames arrive;
  - a shot lights the zone on the target and puts the score up;
  - F11 makes the window cover the screen, Esc gives it back its place;
  - closing the window (WM_CLOSE, as the title bar's close button sends it)
    ends the program with status 0 and leaves no program of the prefix
    running;
  - started again at 144 DPI, the window is half as large again and shows
    the scoreboard, which turns dark when the user's app mode does (the
    registry value, changed while it runs).

Every process it starts (Xvfb, the simulator, Wine's server and programs)
ends with it, also when a check fails.

    scoreboard_under_wine.py ZIP ZENTIK_HUB
"""

import ctypes
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import zipfile

# The light theme (app/ui/theme.cpp), 0xRRGGBB.
BACKGROUND = 0xF3F6F8
FACE = 0x2E2E2E
STATUS_LIVE = 0x1F8A5B
HIT = 0xF65B4E
FOREGROUND = 0x0F1A21
MUTED = 0x566874  # the top bar's icons
DARK_BACKGROUND = 0x0B0F12  # the dark theme's
SCREEN = (2560, 1600)
TITLE = "Zentik Scoreboard"
SERIAL = "SIM00001"
WINE = next((w for w in ("/usr/lib/wine/wine64", shutil.which("wine64") or "", shutil.which("wine") or "")
             if w and os.access(w, os.X_OK)), "")


class Failure(Exception):
    pass


def check(condition, what):
    if not condition:
        raise Failure(what)


def wait_for(predicate, what, limit=60.0):
    """Polls `predicate` until it holds; a bound so that a hung program fails
    the test instead of holding it (not a measure of speed)."""
    deadline = time.monotonic() + limit
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            raise Failure("timed out waiting for " + what)
        time.sleep(0.2)


class Picture:
    """A screenshot region: rows of (r, g, b)."""

    def __init__(self, width, height, pixels, left=0, top=0):
        self.width, self.height, self.pixels, self.left, self.top = width, height, pixels, left, top

    def at(self, x, y):
        i = 3 * ((self.top + y) * self.full_width + self.left + x)
        return (self.pixels[i] << 16) | (self.pixels[i + 1] << 8) | self.pixels[i + 2]

    def crop(self, x, y, w, h):
        part = Picture(w, h, self.pixels, self.left + x, self.top + y)
        part.full_width = self.full_width
        return part

    def count(self, colour, tolerance=24, step=2):
        """About how many pixels have `colour` (every `step`th row and
        column is looked at)."""
        n = 0
        for y in range(0, self.height, step):
            for x in range(0, self.width, step):
                if close(self.at(x, y), colour, tolerance):
                    n += 1
        return n * step * step


def close(a, b, tolerance):
    return all(abs(((a >> s) & 0xFF) - ((b >> s) & 0xFF)) <= tolerance for s in (16, 8, 0))


def screenshot(display):
    xwd = subprocess.run(["xwd", "-root", "-silent", "-display", display], capture_output=True, check=True).stdout
    ppm = subprocess.run(["convert-im6.q16", "xwd:-", "ppm:-"], input=xwd, capture_output=True, check=True).stdout
    # P6, width, height, maxval (with "#" comments between), one whitespace
    # byte, then the pixels.
    fields, at = [], 0
    while len(fields) < 4:
        while ppm[at:at + 1].isspace():
            at += 1
        if ppm[at:at + 1] == b"#":
            at = ppm.index(b"\n", at)
            continue
        start = at
        while not ppm[at:at + 1].isspace():
            at += 1
        fields.append(ppm[start:at])
    width, height = int(fields[1]), int(fields[2])
    picture = Picture(width, height, ppm[at + 1:])
    picture.full_width = width
    return picture


def window_geometry(display):
    """(left, top, width, height) of the program's window while it is
    viewable, else None."""
    out = subprocess.run(["xwininfo", "-display", display, "-name", TITLE], capture_output=True, text=True).stdout
    info = {}
    for line in out.splitlines():
        if ":" in line:
            key, _, value = line.strip().partition(":")
            info[key.strip()] = value.strip()
    if info.get("Map State") != "IsViewable":
        return None
    return (int(info["Absolute upper-left X"]), int(info["Absolute upper-left Y"]), int(info["Width"]),
            int(info["Height"]))


def press(display, key, at):
    """Presses and releases one key (an X keysym name such as "F11") as the
    keyboard would, through the X server's test extension, with the pointer
    at `at` (x, y): without a window manager the keyboard follows the
    pointer."""
    x11 = ctypes.CDLL("libX11.so.6")
    xtst = ctypes.CDLL("libXtst.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XStringToKeysym.restype = ctypes.c_ulong
    x11.XStringToKeysym.argtypes = [ctypes.c_char_p]
    x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    x11.XFlush.argtypes = [ctypes.c_void_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
    connection = x11.XOpenDisplay(display.encode())
    check(connection, "X display opened for the keyboard")
    xtst.XTestFakeMotionEvent.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int, ctypes.c_int, ctypes.c_ulong]
    xtst.XTestFakeMotionEvent(connection, -1, at[0], at[1], 0)
    code = x11.XKeysymToKeycode(connection, x11.XStringToKeysym(key.encode()))
    xtst.XTestFakeKeyEvent(connection, code, 1, 0)
    xtst.XTestFakeKeyEvent(connection, code, 0, 0)
    x11.XFlush(connection)
    x11.XCloseDisplay(connection)


class Session:
    def __init__(self, zip_path, hub_tool):
        self.zip_path, self.hub_tool = zip_path, hub_tool
        self.scratch = tempfile.mkdtemp(prefix="zentik-wine-zip-")
        self.prefix = os.path.join(self.scratch, "prefix")
        self.xvfb = self.simulator = self.program = None
        self.display = None
        self.env = dict(os.environ, WINEPREFIX=self.prefix, WINEARCH="win64", WINEDEBUG="-all",
                        WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d", WINELOADER=WINE)
        self.env.pop("DISPLAY", None)
        self.wineserver = os.path.join(os.path.dirname(WINE), "wineserver")
        if not os.access(self.wineserver, os.X_OK):
            self.wineserver = shutil.which("wineserver") or "wineserver"

    def wine(self, *args, **kwargs):
        return subprocess.run([WINE, *args], env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                              timeout=120, **kwargs)

    def unpack(self):
        with zipfile.ZipFile(self.zip_path) as z:
            z.extractall(self.scratch)
        top = [d for d in os.listdir(self.scratch) if d.startswith("zentik_scoreboard")]
        check(len(top) == 1, "the zip holds one folder")
        return os.path.join(self.scratch, top[0])

    def make_prefix(self):
        check(self.wine("wineboot.exe", "-i").returncode == 0, "wineboot made the prefix")
        subprocess.run([self.wineserver, "-w"], env=self.env, timeout=120)

    def start_display(self):
        read, write = os.pipe()
        self.xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", "%dx%dx24" % SCREEN, "-nolisten",
                                      "tcp"], pass_fds=(write,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write)
        number = b""
        while not number.endswith(b"\n"):
            chunk = os.read(read, 16)
            check(chunk, "Xvfb started")
            number += chunk
        os.close(read)
        self.display = ":" + number.decode().strip()
        self.env["DISPLAY"] = self.display

    def start_hub(self):
        self.simulator = subprocess.Popen([self.hub_tool, "simulate"], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                          stderr=subprocess.DEVNULL, text=True)
        device = self.simulator.stdout.readline().strip()
        check(device.startswith("/dev/"), "the simulator names its device (%r)" % device)
        # COM7 is the pseudo-terminal: the Ports key and the prefix's device
        # link, as for a real serial port. Wine reads the key when its
        # server starts, so the server that wrote it is ended first.
        self.wine("reg", "add", "HKLM\\Software\\Wine\\Ports", "/v", "COM7", "/t", "REG_SZ", "/d", device, "/f")
        subprocess.run([self.wineserver, "-k"], env=self.env, timeout=60)
        subprocess.run([self.wineserver, "-w"], env=self.env, timeout=60)
        link = os.path.join(self.prefix, "dosdevices", "com7")
        if os.path.lexists(link):
            os.unlink(link)
        os.symlink(device, link)

    def shoot(self, line):
        self.simulator.stdin.write(line + "\n")
        self.simulator.stdin.flush()

    def start_program(self, folder):
        if getattr(self, "log", None):
            self.log.close()
        self.log = open(os.path.join(self.scratch, "program.log"), "w+")
        self.program = subprocess.Popen([WINE, os.path.join(folder, "zentik_scoreboard.exe"), "--hub-port",
                                         "COM7=" + SERIAL], cwd=folder, env=self.env, stdout=self.log,
                                        stderr=subprocess.STDOUT)

    def program_output(self):
        self.log.flush()
        self.log.seek(0)
        return self.log.read()

    def programs_running(self):
        """Processes of this prefix that run our program."""
        found = []
        for pid in filter(str.isdigit, os.listdir("/proc")):
            try:
                with open("/proc/%s/environ" % pid, "rb") as f:
                    if ("WINEPREFIX=" + self.prefix).encode() + b"\0" not in f.read():
                        continue
                with open("/proc/%s/cmdline" % pid, "rb") as f:
                    if b"zentik_scoreboard" in f.read():
                        found.append(int(pid))
            except OSError:
                pass
        return found

    def close(self):
        if self.program and self.program.poll() is None:
            self.program.kill()
            self.program.wait()
        if os.path.isdir(self.prefix):
            subprocess.run([self.wineserver, "-k"], env=self.env, timeout=60, stderr=subprocess.DEVNULL)
            subprocess.run([self.wineserver, "-w"], env=self.env, timeout=60, stderr=subprocess.DEVNULL)
        for process in (self.simulator, self.xvfb):
            if process and process.poll() is None:
                process.send_signal(signal.SIGTERM)
                try:
                    process.wait(timeout=10)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait()
        if getattr(self, "log", None):
            self.log.close()
        shutil.rmtree(self.scratch, ignore_errors=True)


def shows_the_scoreboard(session):
    """Waits for the program's window; checks that it shows the scoreboard
    and gives its geometry and a function that reads it from the screen."""
    geometry = wait_for(lambda: window_geometry(session.display) or session.program.poll() is not None,
                        "the window to be shown")
    check(session.program.poll() is None, "the program is running:\n" + session.program_output())
    left, top, width, height = geometry

    def window():
        return screenshot(session.display).crop(left, top, width, height)

    # Mostly the theme's background, the target's face in the middle of the
    # target area, the top bar's buttons above.
    shot = wait_for(lambda: (lambda p: p if p.count(BACKGROUND) > width * height // 3 else None)(window()),
                    "the theme's background")
    body = shot.crop(0, height // 5, width, height * 3 // 5)
    check(body.count(FACE) > width * height // 100, "the target's face is drawn")
    check(shot.crop(0, 0, width, height // 8).count(MUTED, 16) > 100, "the top bar's buttons are drawn")
    return geometry, window


def closes_cleanly(session):
    # The title bar's close button sends WM_CLOSE; taskkill without /f does
    # the same.
    session.wine("taskkill.exe", "/im", "zentik_scoreboard.exe")
    try:
        status = session.program.wait(timeout=60)
    except subprocess.TimeoutExpired:
        raise Failure("the program did not end after WM_CLOSE")
    check(status == 0, "exit status 0, not %d:\n%s" % (status, session.program_output()))
    check(not session.programs_running(), "no program of the prefix is left running")


def run(session):
    folder = session.unpack()
    session.make_prefix()
    session.start_display()
    session.start_hub()
    session.start_program(folder)
    (left, top, width, height), window = shows_the_scoreboard(session)
    inside = (left + width // 2, top + height // 2)

    # The simulator's frames make the pad live: the status dot turns green.
    wait_for(lambda: window().crop(0, 0, width, height // 8).count(STATUS_LIVE, 16) > 20, "Pad connected")
    before = window()
    check(before.count(HIT, 16) == 0, "no zone is lit before the first shot")

    session.shoot("3 left")
    wait_for(lambda: window().count(HIT, 16) > 200, "the lit zone")
    after = window()
    changed = sum(1 for y in range(0, height, 2) for x in range(width // 2, width, 2)
                  if after.at(x, y) != before.at(x, y) and close(after.at(x, y), FOREGROUND, 40))
    check(changed > 200, "the score is put up (%d pixels)" % changed)

    # F11 and Esc reach the module through the keyboard focus the host gives
    # its view; its requests come back over the window channel.
    press(session.display, "F11", inside)
    wait_for(lambda: (window_geometry(session.display) or (0, 0, 0, 0))[2:] == SCREEN, "full screen")
    # The view follows the window to its last row.
    wait_for(lambda: screenshot(session.display).crop(0, SCREEN[1] - 8, SCREEN[0], 8).count(BACKGROUND)
             > SCREEN[0] * 8 * 3 // 4, "the view filling the screen")
    press(session.display, "Escape", inside)
    wait_for(lambda: (window_geometry(session.display) or (0, 0, 0, 0))[2:] == (width, height),
             "the window as it was")
    closes_cleanly(session)

    # At 144 DPI (150 %) the window opens half as large again, and the
    # scoreboard fills it.
    session.wine("reg", "add", "HKCU\\Control Panel\\Desktop", "/v", "LogPixels", "/t", "REG_DWORD", "/d", "144",
                 "/f")
    session.start_program(folder)
    (_, _, large_width, large_height), large_window = shows_the_scoreboard(session)
    check(abs(large_width - width * 1.5) < 16 and abs(large_height - height * 1.5) < 24,
          "at 144 DPI %dx%d, at 96 DPI %dx%d" % (large_width, large_height, width, height))

    # The user turns the apps' dark mode on while it runs: the scoreboard
    # (theme "system") follows at once.
    session.wine("reg", "add", "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize", "/v",
                 "AppsUseLightTheme", "/t", "REG_DWORD", "/d", "0", "/f")
    wait_for(lambda: large_window().count(DARK_BACKGROUND, 8) > large_width * large_height // 3, "the dark theme")
    closes_cleanly(session)


def main():
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    zip_path, hub_tool = sys.argv[1], sys.argv[2]
    for needed, what in ((zip_path, "the zip"), (hub_tool, "zentik-hub (the Linux build)"), (WINE, "Wine")):
        if not needed or not os.path.exists(needed):
            print("missing %s: %s" % (what, needed), file=sys.stderr)
            return 1
    session = Session(zip_path, hub_tool)
    try:
        run(session)
    except Failure as failure:
        print("FAILED: %s" % failure, file=sys.stderr)
        if session.program:
            print(session.program_output(), file=sys.stderr)
        return 1
    finally:
        session.close()
    print("1 passed, 0 failed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
