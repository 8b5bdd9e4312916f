#!/usr/bin/python3
"""The Windows program under Wine beside the Linux program, timed from
outside as a user sees them, the same way and in the same run.

    bench/wine_screen_latency.py [--rounds 8] [--shots 6]     (Debian's python3: python3-xlib)
        [--zip build/mingw/package/zentik_scoreboard-0.1.0-windows-x86_64.zip [--zip other.zip]]
        [--linux build/default/bin/zentik_scoreboard]
        [--linux-floor build/default/bin/floor_window]
        [--wine-floor build/mingw/bin/floor_window.exe] [--no-floors]

Both programs run on an X server of the bench's own, one at a time, each
started afresh in every round, in turns (ABBA...): the Linux build, and the
zip unpacked into a fresh Wine prefix (made once; Wine's server is kept
running between starts, as on a desktop where Wine is already up; each zip
given has a prefix of its own, so that two builds compare in one run). Each is
given a Hub that the bench plays itself on a pseudo-terminal (for Wine
mapped to COM7), so that it knows when each frame's last byte was written.

Beside them, in the same turns, the floor of each start (bench/floor_window:
a bare Qt window titled and sized like the scoreboard, painting a number on
nearly the same background): the Linux build, and the Windows build copied
into the (first) unpacked zip's folder, so that it takes the zip's own Qt DLLs and
platform plugin and starts from the same folder, prefix and server as the
program. The floors are timed for their start only; --no-floors leaves them
out (as do missing floor programs).

  start     from just before the process is created until its window is
            mapped and its first content is in the X server: the scoreboard
            (mostly the light theme's background) rather than nothing or one
            flat colour. The X server reports every change of the window
            (DAMAGE); the time is that of the report after which the
            window's pixels, read back, show the scoreboard.
  shot      from the moment the frame's last byte has been written to the
            port until the X server reports the change after which the
            window's pixels differ from those before the shot. Each shot
            waits until the window has been still for 300 ms (the previous
            shot's animation over).

Prints the median, the 90th percentile, the least and the most of each, the
ratios of Wine to Linux and of each program to its floor, and the machine's
load before and after: the machine is shared, so compare within one run.
Every process it starts ends with it, also when it fails.
"""

import argparse
import os
import pty
import select
import shutil
import signal
import statistics
import struct
import subprocess
import sys
import tempfile
import time
import tty

from Xlib import X, Xatom, display as xdisplay
from Xlib.error import XError
from Xlib.ext import damage

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
TITLE = "Zentik Scoreboard"
BACKGROUND = (0xF3, 0xF6, 0xF8)  # the light theme's
SERIAL = "BENCH0001"
SCREEN = (2560, 1600)
WINE = next((w for w in ("/usr/lib/wine/wine64", shutil.which("wine64") or "", shutil.which("wine") or "")
             if w and os.access(w, os.X_OK)), "")
WINESERVER = os.path.join(os.path.dirname(WINE), "wineserver") if WINE else ""


def frame(count, raw):
    """A Hub frame: the counter (little-endian), the zone code, three zeros."""
    return struct.pack("<IB3x", count, raw)


def load():
    with open("/proc/loadavg") as f:
        return " ".join(f.read().split()[:2])


class Hub:
    """A Hub on a pseudo-terminal: keep-alive frames every second (the pad
    is live), and shots on request."""

    def __init__(self):
        self.master, self.slave = pty.openpty()
        tty.setraw(self.slave)
        self.path = os.ttyname(self.slave)
        self.count = 0
        self.last = 0.0

    def keep_alive(self):
        if time.monotonic() - self.last >= 1.0:
            self.write(frame(0, 0))

    def write(self, data):
        os.write(self.master, data)
        self.last = time.monotonic()
        return self.last

    def drain(self):
        try:
            while select.select([self.master], [], [], 0)[0] and os.read(self.master, 4096):
                pass
        except OSError:
            pass

    def shoot(self):
        """Writes the next shot; returns when its last byte was written."""
        self.count += 1
        return self.write(frame(self.count, 1 + self.count % 20))

    def close(self):
        os.close(self.master)
        os.close(self.slave)


class Screen:
    """The bench's X server and what it reports of one window."""

    def __init__(self):
        read, write = os.pipe()
        self.xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", "%dx%dx24" % SCREEN,
                                      "-nolisten", "tcp", "-noreset"], pass_fds=(write,),
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write)
        number = b""
        while not number.endswith(b"\n"):
            chunk = os.read(read, 16)
            if not chunk:
                raise RuntimeError("Xvfb did not start")
            number += chunk
        os.close(read)
        self.name = ":" + number.decode().strip()
        self.d = xdisplay.Display(self.name)
        if not self.d.has_extension("DAMAGE"):
            raise RuntimeError("the X server has no DAMAGE extension")
        self.d.damage_query_version()
        self.root = self.d.screen().root
        self.root.change_attributes(event_mask=X.SubstructureNotifyMask)
        self.d.sync()
        self.window = self.damage = None

    def events(self, timeout):
        """The events that arrive within `timeout` seconds, each with the
        time it was read."""
        out = []
        deadline = time.monotonic() + timeout
        while True:
            while self.d.pending_events():
                out.append((self.d.next_event(), time.monotonic()))
            if out:
                return out
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([self.d.fileno()], [], [], left)[0]:
                if not self.d.pending_events():
                    return out

    def pixels(self):
        g = self.window.get_geometry()
        return self.window.get_image(0, 0, g.width, g.height, X.ZPixmap, 0xFFFFFFFF).data, g.width * g.height

    def shows_scoreboard(self):
        data, area = self.pixels()
        blue, green, red = BACKGROUND[2], BACKGROUND[1], BACKGROUND[0]
        seen = sum(1 for i in range(0, len(data), 4 * 16)
                   if abs(data[i] - blue) < 8 and abs(data[i + 1] - green) < 8 and abs(data[i + 2] - red) < 8)
        return seen * 16 > area // 3 and len(set(data[0:len(data):4 * 97])) > 4

    def wait_for_scoreboard(self, started, pid=None, limit=60):
        """Seconds from `started` until a window named TITLE (of process
        `pid`, where the window names its process) is mapped and shows the
        scoreboard."""
        deadline = time.monotonic() + limit
        self.window = None
        pid_atom = self.d.intern_atom("_NET_WM_PID")
        while time.monotonic() < deadline:
            for event, at in self.events(0.5):
                if self.window is None and event.type == X.MapNotify:
                    try:
                        name = event.window.get_full_text_property(Xatom.WM_NAME, X.AnyPropertyType)
                        owner = event.window.get_full_property(pid_atom, Xatom.CARDINAL)
                    except XError:  # a window that came and went
                        continue
                    # Not a window that an earlier start left behind.
                    if owner and pid is not None and owner.value[0] != pid:
                        continue
                    if name == TITLE:
                        self.window = event.window
                        self.damage = self.window.damage_create(damage.DamageReportNonEmpty)
                        self.d.sync()
                        if self.shows_scoreboard():
                            return at - started
                elif self.window is not None and event.type == self.d.extension_event.DamageNotify:
                    self.d.damage_subtract(self.damage)
                    if self.shows_scoreboard():
                        return at - started
        raise RuntimeError("no scoreboard window within %d s" % limit)

    def still(self, hub, quiet=0.3, limit=20):
        """Waits until the window has not changed for `quiet` seconds."""
        deadline = time.monotonic() + limit
        quiet_since = time.monotonic()
        while time.monotonic() < deadline:
            hub.keep_alive()
            hub.drain()
            for event, at in self.events(0.05):
                if event.type == self.d.extension_event.DamageNotify:
                    self.d.damage_subtract(self.damage)
                    quiet_since = at
            if time.monotonic() - quiet_since >= quiet:
                return
        raise RuntimeError("the window never came to rest")

    def shot(self, hub, limit=10):
        """Seconds from a shot's last byte until the window shows a change."""
        self.still(hub)
        before, _ = self.pixels()
        written = hub.shoot()
        deadline = written + limit
        while time.monotonic() < deadline:
            for event, at in self.events(0.5):
                if event.type != self.d.extension_event.DamageNotify:
                    continue
                self.d.damage_subtract(self.damage)
                if self.pixels()[0] != before:
                    return at - written
        raise RuntimeError("the shot never reached the window")

    def forget_window(self):
        if self.damage is not None:
            try:
                self.d.damage_destroy(self.damage)
                self.d.sync()
            except Exception:
                pass
        self.window = self.damage = None

    def close(self):
        try:
            self.d.close()
        finally:
            self.xvfb.terminate()
            self.xvfb.wait()


class LinuxProgram:
    """The Linux program, or with hub=None the Linux floor."""

    def __init__(self, name, program, scratch, hub, screen):
        self.name, self.program, self.hub = name, program, hub
        home = os.path.join(scratch, "linux-home")
        self.env = dict(os.environ, DISPLAY=screen.name, QT_QPA_PLATFORM="xcb", XDG_CONFIG_HOME=home + "/config",
                        XDG_DATA_HOME=home + "/data", XDG_CACHE_HOME=home + "/cache")
        self.process = None

    def start(self):
        arguments = ["--hub-port", "%s=%s" % (self.hub.path, SERIAL)] if self.hub else []
        self.process = subprocess.Popen([self.program, *arguments],
                                        env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def stop(self):
        if self.process and self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            try:
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.process = None

    def close(self):
        self.stop()


class WindowsProgram:
    """The zip unpacked into a Wine prefix of its own, Wine's server kept
    running; with hub=None the Windows floor, from the same folder, prefix
    and server (`of`, the program already set up)."""

    def __init__(self, name, zip_path, scratch, hub, screen, of=None, floor=None):
        self.name, self.hub = name, hub
        if of:
            self.folder, self.prefix, self.env = of.folder, of.prefix, of.env
            self.exe = os.path.basename(floor)
            shutil.copy(floor, os.path.join(self.folder, self.exe))
            self.process = None
            return
        self.exe = "zentik_scoreboard.exe"
        os.makedirs(scratch)
        shutil.unpack_archive(zip_path, scratch)
        top = [d for d in os.listdir(scratch) if d.startswith("zentik_scoreboard")]
        self.folder = os.path.join(scratch, top[0])
        self.prefix = os.path.join(scratch, "prefix")
        self.env = dict(os.environ, WINEPREFIX=self.prefix, WINEARCH="win64", WINEDEBUG="-all",
                        WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d", WINELOADER=WINE,
                        DISPLAY=screen.name)
        self.process = None
        quiet = dict(stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=300)
        subprocess.run([WINE, "wineboot.exe", "-i"], env=self.env, check=True, **quiet)
        subprocess.run([WINE, "reg", "add", "HKLM\\Software\\Wine\\Ports", "/v", "COM7", "/t", "REG_SZ", "/d",
                        hub.path, "/f"], env=self.env, check=True, **quiet)
        # Wine reads the Ports key when its server starts; the server then
        # stays up for the whole bench.
        subprocess.run([WINESERVER, "-k"], env=self.env, **quiet)
        subprocess.run([WINESERVER, "-w"], env=self.env, **quiet)
        link = os.path.join(self.prefix, "dosdevices", "com7")
        if os.path.lexists(link):
            os.unlink(link)
        os.symlink(hub.path, link)
        subprocess.run([WINESERVER, "-p"], env=self.env, **quiet)

    def start(self):
        arguments = ["--hub-port", "COM7=" + SERIAL] if self.hub else []
        self.process = subprocess.Popen([WINE, os.path.join(self.folder, self.exe), *arguments], cwd=self.folder,
                                        env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def stop(self):
        if self.process and self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        self.process = None
        # Until the program's last process is gone its port is still open.
        deadline = time.monotonic() + 20
        while time.monotonic() < deadline and self.programs_running():
            time.sleep(0.05)

    def programs_running(self):
        found = False
        for pid in filter(str.isdigit, os.listdir("/proc")):
            try:
                with open("/proc/%s/cmdline" % pid, "rb") as f:
                    command = f.read()
                with open("/proc/%s/environ" % pid, "rb") as f:
                    mine = ("WINEPREFIX=" + self.prefix).encode() + b"\0" in f.read()
            except OSError:
                continue
            found = found or (mine and self.exe.encode() in command)
        return found

    def close(self):
        self.stop()
        if not self.hub:
            return  # the program's server, ended by the program
        subprocess.run([WINESERVER, "-k"], env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        subprocess.run([WINESERVER, "-w"], env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def close_all(parts, scratch):
    """Ends every part that was made, in order, also when one fails, and
    removes the scratch folder."""
    for part in parts:
        if part:
            try:
                part.close()
            except Exception as e:  # the rest still ends
                print("closing: %s" % e, file=sys.stderr)
    shutil.rmtree(scratch, ignore_errors=True)


def summary(values):
    ms = sorted(v * 1000 for v in values)
    p90 = ms[min(len(ms) - 1, int(round(0.9 * (len(ms) - 1))))]
    return "median %7.1f ms   p90 %7.1f ms   (n=%d)   min %7.1f   max %7.1f" % (
        statistics.median(ms), p90, len(ms), ms[0], ms[-1])


LINUX, WINDOWS = "Linux", "Windows (Wine)"
LINUX_FLOOR, WINDOWS_FLOOR = "Linux floor", "Wine floor"


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--rounds", type=int, default=8)
    parser.add_argument("--shots", type=int, default=6)
    parser.add_argument("--zip", action="append", help="may be given more than once")
    parser.add_argument("--linux", default=os.path.join(ROOT, "build/default/bin/zentik_scoreboard"))
    parser.add_argument("--linux-floor", default=os.path.join(ROOT, "build/default/bin/floor_window"))
    parser.add_argument("--wine-floor", default=os.path.join(ROOT, "build/mingw/bin/floor_window.exe"))
    parser.add_argument("--no-floors", action="store_true")
    args = parser.parse_args()
    args.zip = args.zip or [os.path.join(ROOT, "build/mingw/package/zentik_scoreboard-0.1.0-windows-x86_64.zip")]
    for path in (*args.zip, args.linux, WINE):
        if not path or not os.path.exists(path):
            sys.exit("missing: %s" % (path or "Wine"))
    floors = not args.no_floors
    for path in (args.linux_floor, args.wine_floor) if floors else ():
        if not os.path.exists(path):
            print("no floors: missing %s" % path, file=sys.stderr)
            floors = False

    scratch = tempfile.mkdtemp(prefix="zentik-wine-bench-")
    screen = None
    programs, windows = [], []
    hubs = []
    results = {}
    load_before = load()
    try:
        screen = Screen()
        hubs = [Hub() for _ in range(1 + len(args.zip))]
        programs.append(LinuxProgram(LINUX, args.linux, scratch, hubs[0], screen))
        for number, zip_path in enumerate(args.zip, 1):
            name = WINDOWS if len(args.zip) == 1 else "Wine %d" % number
            print("%s: %s" % (name, zip_path), file=sys.stderr)
            windows.append(name)
            programs.append(WindowsProgram(name, zip_path, os.path.join(scratch, "windows-%d" % number),
                                           hubs[number], screen))
        if floors:
            programs.append(LinuxProgram(LINUX_FLOOR, args.linux_floor, scratch, None, screen))
            programs.append(WindowsProgram(WINDOWS_FLOOR, None, scratch, None, screen, of=programs[1],
                                           floor=args.wine_floor))
        for round_number in range(args.rounds):
            order = programs if round_number % 2 == 0 else programs[::-1]
            for program in order:
                started = time.monotonic()
                program.start()
                try:
                    results.setdefault((program.name, "start"), []).append(
                        screen.wait_for_scoreboard(started, program.process.pid))
                    for _ in range(args.shots if program.hub else 0):
                        results.setdefault((program.name, "shot"), []).append(screen.shot(program.hub))
                finally:
                    screen.forget_window()
                    program.stop()
            print("round %d of %d done" % (round_number + 1, args.rounds), file=sys.stderr, flush=True)
    finally:
        # The floor before the program whose Wine server it shares.
        close_all(programs[::-1] + [screen, *hubs], scratch)

    def median(name, what):
        return statistics.median(results[(name, what)])

    print("load before: %s, after: %s (1 and 5 min)" % (load_before, load()))
    for what, label in (("start", "start to first frame"), ("shot", "shot to pixels")):
        if (LINUX, what) not in results:
            continue
        for program in (LINUX, *windows):
            print("%-22s %-16s %s" % (label, program, summary(results[(program, what)])))
        for program in windows:
            name = "Wine / Linux" if program == WINDOWS else program + " / Linux"
            print("%-22s %-16s %.2f x" % (label, name, median(program, what) / median(LINUX, what)))
        if what == "start" and floors:
            for program in (LINUX_FLOOR, WINDOWS_FLOOR):
                print("%-22s %-16s %s" % (label, program, summary(results[(program, what)])))
            pairs = [(LINUX, LINUX_FLOOR, "Linux / floor")]
            pairs += [(w, WINDOWS_FLOOR, "Wine / floor" if w == WINDOWS else w + " / floor") for w in windows]
            for program, floor, name in pairs:
                print("%-22s %-16s %.2f x" % (label, name, median(program, what) / median(floor, what)))


if __name__ == "__main__":
    main()
