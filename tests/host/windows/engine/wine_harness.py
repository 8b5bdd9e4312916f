"""What the Wine tests of the Windows zip share: a fresh Wine prefix in a
scratch folder, the simulated Hub on a pseudo-terminal that Wine maps to a
COM port, a private X server, and pictures of a window as it shows itself:
read from the window itself, since a picture of the whole screen shows Qt's
dialogs black under Wine.

Debian's python3 runs it: it needs python3-xlib.
"""

import os
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import zipfile

from Xlib import X, XK, Xatom, display as xdisplay
from Xlib.error import XError
from Xlib.ext import damage, xtest
from Xlib.protocol import event as xevent

WINE = next((w for w in ("/usr/lib/wine/wine64", shutil.which("wine64") or "", shutil.which("wine") or "")
             if w and os.access(w, os.X_OK)), "")
PROGRAM = "zentik_scoreboard.exe"
TITLE = "Zentik Scoreboard"
SCREEN = (2560, 1600)


class Theme:
    """A theme's colours (app/ui/theme.cpp), 0xRRGGBB."""

    def __init__(self, background, foreground, muted, live, warning, idle):
        self.background, self.foreground, self.muted = background, foreground, muted
        self.live, self.warning, self.idle = live, warning, idle


LIGHT = Theme(0xF3F6F8, 0x0F1A21, 0x566874, live=0x1F8A5B, warning=0xA86E00, idle=0x7A8790)
DARK = Theme(0x0B0F12, 0xEEF3F6, 0x8C9BA6, live=0x3FBF86, warning=0xE0A536, idle=0x6B7780)
# The same in both themes: the target's face and a lit zone.
FACE = 0x2E2E2E
HIT = 0xF65B4E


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
        time.sleep(0.1)


def close(a, b, tolerance):
    return a >= 0 and all(abs(((a >> s) & 0xFF) - ((b >> s) & 0xFF)) <= tolerance for s in (16, 8, 0))


class Picture:
    """A window's pixels as the X server has them (32 bits a pixel, blue
    first), or a part of them."""

    def __init__(self, data, full_width, width, height, left=0, top=0):
        self.data, self.full_width = data, full_width
        self.width, self.height, self.left, self.top = width, height, left, top

    def at(self, x, y):
        i = 4 * ((self.top + y) * self.full_width + self.left + x)
        d = self.data
        return (d[i + 2] << 16) | (d[i + 1] << 8) | d[i]

    def crop(self, x, y, w, h):
        x, y = max(0, x), max(0, y)
        w, h = min(w, self.width - x), min(h, self.height - y)
        return Picture(self.data, self.full_width, max(0, w), max(0, h), self.left + x, self.top + y)

    def points(self, colour, tolerance=24, step=2):
        """The (x, y) of every `step`th row and column that have `colour`."""
        r, g, b = (colour >> 16) & 0xFF, (colour >> 8) & 0xFF, colour & 0xFF
        d, found = self.data, []
        for y in range(0, self.height, step):
            row = 4 * ((self.top + y) * self.full_width + self.left)
            for x in range(0, self.width, step):
                i = row + 4 * x
                if abs(d[i] - b) <= tolerance and abs(d[i + 1] - g) <= tolerance and abs(d[i + 2] - r) <= tolerance:
                    found.append((x, y))
        return found

    def count(self, colour, tolerance=24, step=2):
        """About how many pixels have `colour`."""
        return len(self.points(colour, tolerance, step)) * step * step

    def flat(self):
        """All one colour (every 97th pixel looked at): not drawn yet."""
        return len({self.at(x, y) for y in range(0, self.height, 7) for x in range(0, self.width, 97)}) <= 1

    def rows(self):
        """The pixels row by row, as bytes (for comparing two pictures)."""
        return b"".join(bytes(self.data[4 * ((self.top + y) * self.full_width + self.left):
                                        4 * ((self.top + y) * self.full_width + self.left + self.width)])
                        for y in range(self.height))

    def ppm(self):
        """As a PPM file's bytes."""
        pixels = bytearray(3 * self.width * self.height)
        rows = self.rows()
        pixels[0::3], pixels[1::3], pixels[2::3] = rows[2::4], rows[1::4], rows[0::4]
        return b"P6\n%d %d\n255\n" % (self.width, self.height) + bytes(pixels)

    def save(self, path):
        """As a PPM file, written whole before it takes its name."""
        with open(path + ".part", "wb") as f:
            f.write(self.ppm())
        os.replace(path + ".part", path)


def status_dot(picture, colour, scale=1.0):
    """The status line's dot, if it is drawn in `colour`: the box (left,
    top, width, height) of the one disc of that colour and the dot's size
    (12 pixels across at 96 DPI) in the top bar, else None. The icons'
    anti-aliased edges hold a few pixels of any grey, never a disc."""
    bar = picture.crop(0, 0, picture.width, picture.height // 8)
    size = 12 * scale
    found = bar.points(colour, 16, step=1)
    if len(found) < 0.6 * 3.14159 * (size / 2) ** 2:
        return None
    xs, ys = [x for x, _ in found], [y for _, y in found]
    box = (min(xs), min(ys), max(xs) - min(xs) + 1, max(ys) - min(ys) + 1)
    return box if max(box[2], box[3]) <= size + 2 else None


def dot_colour_at(picture, box):
    """The colour in the middle of the dot's place `box`, if the middle
    third of the dot is all one colour (the dot is not fading); else -1,
    which is no colour."""
    left, top, width, height = box
    middle = {picture.at(x, y) for y in range(top + height // 3, top + height - height // 3)
              for x in range(left + width // 3, left + width - width // 3)}
    return middle.pop() if len(middle) == 1 else -1


class Screen:
    """A private X server (Xvfb) without a window manager, and a connection
    to it that finds, reads, types into and closes the program's windows."""

    def __init__(self):
        read, write = os.pipe()
        self.xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", "%dx%dx24" % SCREEN,
                                      "-nolisten", "tcp", "-noreset"], pass_fds=(write,),
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write)
        number = b""
        while not number.endswith(b"\n"):
            chunk = os.read(read, 16)
            check(chunk, "Xvfb started")
            number += chunk
        os.close(read)
        self.name = ":" + number.decode().strip()
        self.d = xdisplay.Display(self.name)
        self.root = self.d.screen().root

    def windows(self, title):
        """The top-level windows named `title` (Wine's, without a window
        manager, are children of the root)."""
        found = []
        for w in self.root.query_tree().children:
            try:
                if w.get_full_text_property(Xatom.WM_NAME, X.AnyPropertyType) == title:
                    found.append(w)
            except XError:  # a window that came and went
                pass
        return found

    def shown(self, title=TITLE):
        """The viewable window named `title`, or None."""
        for w in self.windows(title):
            try:
                if w.get_attributes().map_state == X.IsViewable:
                    return w
            except XError:
                pass
        return None

    def pictures_from_map(self, title, alive, limit=60):
        """Waits for a window named `title` to be mapped, then gives it with
        its picture at once and after every change of its contents that the
        X server reports (DAMAGE); the server is held still while each
        picture is read, so that none is skipped or half read. Call it
        before the window can be mapped; stops when `alive()` turns false."""
        self.d.damage_query_version()
        self.root.change_attributes(event_mask=X.SubstructureNotifyMask)
        self.d.sync()
        window = report = None
        deadline = time.monotonic() + limit
        try:
            while time.monotonic() < deadline and alive():
                if not self.d.pending_events() and not select.select([self.d.fileno()], [], [], 0.2)[0]:
                    continue
                e = self.d.next_event()
                if window is None and e.type == X.MapNotify:
                    try:
                        named = e.window.get_full_text_property(Xatom.WM_NAME, X.AnyPropertyType) == title
                    except XError:
                        continue
                    if not named:
                        continue
                    window = e.window
                    self.d.grab_server()
                    report = window.damage_create(damage.DamageReportNonEmpty)
                elif window is not None and e.type == self.d.extension_event.DamageNotify:
                    self.d.grab_server()
                    self.d.damage_subtract(report)
                else:
                    continue
                try:
                    picture = self.picture(window)
                finally:
                    self.d.ungrab_server()
                    self.d.sync()
                if picture is not None:
                    yield window, picture
        finally:
            self.root.change_attributes(event_mask=X.NoEventMask)
            if report is not None:
                try:
                    self.d.damage_destroy(report)
                except XError:
                    pass
            self.d.sync()
            while self.d.pending_events():
                self.d.next_event()

    def geometry(self, window):
        """(left, top, width, height) on the screen."""
        g = window.get_geometry()
        at = window.translate_coords(self.root, 0, 0)
        return (-at.x, -at.y, g.width, g.height)

    def picture(self, window):
        """The window's own pixels (None when it went away)."""
        try:
            g = window.get_geometry()
            image = window.get_image(0, 0, g.width, g.height, X.ZPixmap, 0xFFFFFFFF)
        except XError:
            return None
        return Picture(image.data, g.width, g.width, g.height)

    def press(self, key, window):
        """Presses and releases one key (an X keysym name such as "F11") as
        the keyboard would, with the pointer in the middle of `window`:
        without a window manager the keyboard follows the pointer."""
        left, top, width, height = self.geometry(window)
        xtest.fake_input(self.d, X.MotionNotify, x=left + width // 2, y=top + height // 2)
        code = self.d.keysym_to_keycode(XK.string_to_keysym(key))
        xtest.fake_input(self.d, X.KeyPress, code)
        xtest.fake_input(self.d, X.KeyRelease, code)
        self.d.sync()

    def close_window(self, window):
        """What the title bar's close button does: the window manager's
        WM_DELETE_WINDOW, which Wine turns into WM_CLOSE."""
        protocols = self.d.intern_atom("WM_PROTOCOLS")
        delete = self.d.intern_atom("WM_DELETE_WINDOW")
        message = xevent.ClientMessage(window=window, client_type=protocols,
                                       data=(32, [delete, X.CurrentTime, 0, 0, 0]))
        window.send_event(message, event_mask=X.NoEventMask)
        self.d.sync()

    def close(self):
        try:
            self.d.close()
        except Exception:
            pass
        stop(self.xvfb)


def stop(process):
    if process and process.poll() is None:
        process.send_signal(signal.SIGTERM)
        try:
            process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


class Hub:
    """The Linux simulator (zentik-hub simulate) on a pseudo-terminal."""

    def __init__(self, tool):
        self.process = subprocess.Popen([tool, "simulate"], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        stderr=subprocess.DEVNULL, text=True)
        self.device = self.process.stdout.readline().strip()
        check(self.device.startswith("/dev/"), "the simulator names its device (%r)" % self.device)

    def shoot(self, line):
        """One line of the simulator's: a shot ("3 left", "0"), or "s" for
        falling silent."""
        self.process.stdin.write(line + "\n")
        self.process.stdin.flush()

    def unplug(self):
        """The Hub goes: the simulator ends, and the pseudo-terminal with it."""
        self.process.stdin.close()
        self.process.terminate()
        self.process.wait(timeout=10)

    def close(self):
        stop(self.process)


class Prefix:
    """A fresh Wine prefix in `scratch`, for programs on `screen`.

    Wine's X driver hands top-level windows to a window manager, and none
    runs on the test's X server: hiding such a window (DestroyWindow does,
    after WM_CLOSE) then waits two seconds for the manager's word, so every
    close costs two seconds. managed=False keeps Wine from handing them
    over; it then draws their frames itself, inside the X windows, so a
    test that compares an X window's pixels with what Qt drew keeps the
    default."""

    def __init__(self, scratch, screen, managed=True):
        self.path = os.path.join(scratch, "prefix")
        self.scratch = scratch
        self.env = dict(os.environ, WINEPREFIX=self.path, WINEARCH="win64", WINEDEBUG="-all", WINELOADER=WINE,
                        WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d", DISPLAY=screen.name)
        self.wineserver = os.path.join(os.path.dirname(WINE), "wineserver")
        if not os.access(self.wineserver, os.X_OK):
            self.wineserver = shutil.which("wineserver") or "wineserver"
        check(self.run("wineboot.exe", "-i").returncode == 0, "wineboot made the prefix")
        if not managed:
            check(self.run("reg", "add", "HKCU\\Software\\Wine\\X11 Driver", "/v", "Managed", "/t", "REG_SZ",
                           "/d", "N", "/f").returncode == 0, "Wine's windows left unmanaged")
        self.server("-w")

    def run(self, *args):
        return subprocess.run([WINE, *args], env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                              timeout=120)

    def server(self, *args):
        subprocess.run([self.wineserver, *args], env=self.env, timeout=60, stderr=subprocess.DEVNULL)

    def registry(self, name, text):
        """Imports a .reg file's `text` (after "Windows Registry Editor
        Version 5.00")."""
        path = os.path.join(self.scratch, name + ".reg")
        with open(path, "w", encoding="utf-16") as f:
            f.write("Windows Registry Editor Version 5.00\r\n\r\n" + text.replace("\n", "\r\n"))
        check(self.run("regedit.exe", "/S", "Z:" + path.replace("/", "\\")).returncode == 0, name + " written")

    def map_port(self, name, device):
        """COM port `name` ("COM7") is the pseudo-terminal `device`: the
        Ports key and the prefix's device link, as for a real serial port.
        Wine reads the key when its server starts, so the server that wrote
        it is ended; the next one is kept up (as on a desktop where Wine
        already runs), which makes each start of a program cheaper."""
        self.run("reg", "add", "HKLM\\Software\\Wine\\Ports", "/v", name, "/t", "REG_SZ", "/d", device, "/f")
        self.server("-k")
        self.server("-w")
        link = os.path.join(self.path, "dosdevices", name.lower())
        if os.path.lexists(link):
            os.unlink(link)
        os.symlink(device, link)
        self.server("-p")

    def app_data(self):
        """%APPDATA% of the prefix's user, as a Linux path."""
        users = os.path.join(self.path, "drive_c", "users")
        for user in sorted(os.listdir(users)):
            roaming = os.path.join(users, user, "AppData", "Roaming")
            if user != "Public" and os.path.isdir(roaming):
                return roaming
        raise Failure("no AppData\\Roaming in the prefix")

    def processes(self, name):
        """Processes of this prefix whose command line holds `name`."""
        found = []
        for pid in filter(str.isdigit, os.listdir("/proc")):
            try:
                with open("/proc/%s/environ" % pid, "rb") as f:
                    if ("WINEPREFIX=" + self.path).encode() + b"\0" not in f.read():
                        continue
                with open("/proc/%s/cmdline" % pid, "rb") as f:
                    if name.encode() in f.read():
                        found.append(int(pid))
            except OSError:
                pass
        return found

    def crashed(self):
        """Wine's debugger, which a crash starts (with its dialog), runs."""
        return bool(self.processes("winedbg"))

    def close(self):
        if os.path.isdir(self.path):
            self.server("-k")
            self.server("-w")


class Program:
    """The unpacked zip's program, started from its folder."""

    def __init__(self, prefix, folder, args=(), env=None):
        self.prefix = prefix
        self.log = open(os.path.join(prefix.scratch, "program.log"), "w+")
        self.process = subprocess.Popen([WINE, os.path.join(folder, PROGRAM), *args], cwd=folder,
                                        env=dict(prefix.env, **(env or {})), stdout=self.log,
                                        stderr=subprocess.STDOUT)

    def output(self):
        self.log.flush()
        self.log.seek(0)
        return self.log.read()

    def running(self):
        return self.process.poll() is None

    def wait(self, predicate, what, limit=60.0):
        """wait_for, failing at once when the program crashes or ends."""
        def step():
            check(not self.prefix.crashed(), "the program crashed waiting for %s:\n%s" % (what, self.output()))
            check(self.running(), "the program ended waiting for %s:\n%s" % (what, self.output()))
            return predicate()
        return wait_for(step, what, limit)

    def closes_cleanly(self, screen):
        """Closing the window (WM_CLOSE, as the title bar's close button
        sends it) ends the program with status 0 and leaves no program of
        the prefix running."""
        window = screen.shown()
        check(window is not None, "the window is shown")
        screen.close_window(window)
        try:
            wait_for(lambda: not self.running() or self.prefix.crashed(), "the program to end after WM_CLOSE")
        except Failure as failure:
            raise Failure("%s (it hangs):\n%s" % (failure, self.output()))
        check(not self.prefix.crashed(), "the program crashed after WM_CLOSE:\n" + self.output())
        status = self.process.wait(timeout=60)
        check(status == 0, "exit status 0, not %d:\n%s" % (status, self.output()))
        wait_for(lambda: not self.prefix.processes(PROGRAM), "no program of the prefix left running", limit=20)
        self.log.close()

    def close(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        if not self.log.closed:
            self.log.close()


def unpack(zip_path, into):
    """The zip unpacked into the folder `into`; gives its one top folder."""
    os.makedirs(into, exist_ok=True)
    with zipfile.ZipFile(zip_path) as z:
        z.extractall(into)
    top = [d for d in os.listdir(into) if d.startswith("zentik_scoreboard")]
    check(len(top) == 1, "the zip holds one folder")
    return os.path.join(into, top[0])


def main(usage, needed, body, scratch_name):
    """Runs a test: `body(scratch)` in a scratch folder of its own (removed
    after), once each of `needed`, pairs (path, what it is), exists. Prints
    the failure, or one line for CTest's log; gives the exit status."""
    for path, what in list(needed) + [(WINE, "Wine")]:
        if not path or not os.path.exists(path):
            print("missing %s: %s" % (what, path), file=sys.stderr)
            print(usage, file=sys.stderr)
            return 1
    scratch = tempfile.mkdtemp(prefix=scratch_name)
    try:
        body(scratch)
    except Failure as failure:
        print("FAILED: %s" % failure, file=sys.stderr)
        return 1
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    print("1 passed, 0 failed")
    return 0
