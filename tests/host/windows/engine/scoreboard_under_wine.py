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
  - a shot lights the zone on the target and puts the score up, silently;
  - a centre hit plays the centre sound through Wine's own PlaySoundW: Wine
    plays into a PulseAudio server of the test's own whose only sink is a
    null sink, and a recording of that sink's monitor holds, sample for
    sample, the WAV of the unpacked zip after the hit and silence before it;
  - F11 makes the window cover the screen, Esc gives it back its place;
  - closing the window (WM_CLOSE, as the title bar's close button sends it)
    ends the program with status 0 and leaves no program of the prefix
    running;
  - module_in_host_win_test.exe, copied into the unpacked folder, runs the
    zip's module in the host's window over the zip's engine with a recording
    sound player: the centre hit's WAV reaches the host's player (through
    the channel seam), and the About box and the licence page, opened from
    the logo button, show their texts in pictures drawn off screen (on
    screen Wine keeps such windows black). The shots it asks for on its
    standard output are passed to the simulator;
  - started again at 144 DPI with the user's app mode dark (the registry
    value AppsUseLightTheme 0), the window is half as large again and its
    first frame is already dark; it turns light and dark again as the value
    changes while it runs;
  - unplugging the Hub (the simulator ends, and the pseudo-terminal behind
    COM7 with it) turns "Pad connected" into "No Hub": the status dot takes
    the idle colour, and the program goes on.

Every process it starts (Xvfb, the simulator, the sound server and its
recorder, Wine's server and programs) ends with it, also when a check fails.

    scoreboard_under_wine.py ZIP ZENTIK_HUB MODULE_IN_HOST_TEST_EXE
"""

import array
import ctypes
import os
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import wave
import zipfile

# The light theme (app/ui/theme.cpp), 0xRRGGBB.
BACKGROUND = 0xF3F6F8
FACE = 0x2E2E2E
STATUS_LIVE = 0x1F8A5B
HIT = 0xF65B4E
FOREGROUND = 0x0F1A21
MUTED = 0x566874  # the top bar's icons
# The dark theme's (the target's face is the same in both).
DARK_BACKGROUND = 0x0B0F12
DARK_MUTED = 0x8C9BA6
DARK_STATUS_LIVE = 0x3FBF86
DARK_STATUS_IDLE = 0x6B7780  # the dot of "No Hub"
LIGHT = (BACKGROUND, MUTED)
DARK = (DARK_BACKGROUND, DARK_MUTED)
PERSONALIZE = "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize"
# The recording of the sound server's sink: what the WAV holds, 16-bit mono.
RATE = 44100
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
        self.xvfb = self.simulator = self.program = self.sound_server = self.recorder = None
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

    def start_sound(self):
        """A PulseAudio server of the test's own, on a private socket, with
        one null sink, and a recording of what reaches that sink; Wine's
        audio driver finds the server through PULSE_SERVER. The sink is
        made without rewinds: a null sink that rewinds throws away what a
        client with Wine's short latency has written and the monitor never
        hears it."""
        home = os.path.join(self.scratch, "pulse")
        os.makedirs(home)
        socket = os.path.join(home, "native")
        server_env = dict(os.environ, HOME=home, XDG_RUNTIME_DIR=home, XDG_CONFIG_HOME=home)
        server_env.pop("PULSE_SERVER", None)
        server_env.pop("DISPLAY", None)
        self.sound_log = open(os.path.join(self.scratch, "pulse.log"), "w")
        self.sound_server = subprocess.Popen(
            ["pulseaudio", "--daemonize=no", "-n", "--exit-idle-time=-1", "--use-pid-file=no", "--disable-shm=yes",
             "--log-target=stderr", "--load=module-null-sink sink_name=zentik norewinds=1",
             "--load=module-native-protocol-unix auth-anonymous=1 socket=" + socket],
            env=server_env, stdout=self.sound_log, stderr=subprocess.STDOUT)
        self.env["PULSE_SERVER"] = "unix:" + socket
        client_env = dict(server_env, PULSE_SERVER=self.env["PULSE_SERVER"])
        wait_for(lambda: self.sound_server.poll() is not None or subprocess.run(
            ["pactl", "info"], env=client_env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode == 0,
            "the sound server", limit=20)
        check(self.sound_server.poll() is None, "the sound server is running")
        self.recording = os.path.join(self.scratch, "sink.raw")
        with open(self.recording, "wb") as out:
            self.recorder = subprocess.Popen(
                ["parec", "--raw", "--format=s16le", "--channels=1", "--rate=%d" % RATE, "--latency-msec=20",
                 "--device=zentik.monitor"], env=client_env, stdout=out, stderr=subprocess.DEVNULL)

    def recorded(self):
        """The samples recorded so far."""
        with open(self.recording, "rb") as f:
            data = f.read()
        samples = array.array("h")
        samples.frombytes(data[:len(data) - len(data) % 2])
        return samples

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

    def unplug(self):
        """The Hub goes: the simulator ends, and the pseudo-terminal behind
        COM7 with it."""
        self.simulator.stdin.close()
        self.simulator.terminate()
        self.simulator.wait(timeout=10)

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
        for process in (self.simulator, self.recorder, self.sound_server, self.xvfb):
            if process and process.poll() is None:
                process.send_signal(signal.SIGTERM)
                try:
                    process.wait(timeout=10)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait()
        for log in (getattr(self, "log", None), getattr(self, "sound_log", None)):
            if log:
                log.close()
        shutil.rmtree(self.scratch, ignore_errors=True)


def shows_the_scoreboard(session, theme=LIGHT):
    """Waits for the program's window; checks that it shows the scoreboard
    in `theme` (background, muted) from the first picture on, and gives its
    geometry and a function that reads it from the screen."""
    background, muted = theme
    other_background = (LIGHT if theme == DARK else DARK)[0]
    geometry = wait_for(lambda: window_geometry(session.display) or session.program.poll() is not None,
                        "the window to be shown")
    check(session.program.poll() is None, "the program is running:\n" + session.program_output())
    left, top, width, height = geometry

    def window():
        return screenshot(session.display).crop(left, top, width, height)

    def in_theme():
        picture = window()
        # The window is shown with the first frame: no picture of it may be
        # in the other theme, not even before this one's is complete.
        check(picture.count(other_background, 8) < width * height // 20,
              "a frame in the other theme (%06x) was shown" % other_background)
        return picture if picture.count(background, 8) > width * height // 3 else None

    # Mostly the theme's background, the target's face in the middle of the
    # target area, the top bar's buttons above.
    shot = wait_for(in_theme, "the theme's background")
    body = shot.crop(0, height // 5, width, height * 3 // 5)
    check(body.count(FACE) > width * height // 100, "the target's face is drawn")
    check(shot.crop(0, 0, width, height // 8).count(muted, 16) > 100, "the top bar's buttons are drawn")
    return geometry, window


def silent(samples):
    return all(-2 <= v <= 2 for v in samples)


def plays_the_centre_sound(session, folder, hit):
    """Runs `hit` (which makes a centre hit) and checks that the sink hears
    the centre sound after it, and heard nothing before."""
    with wave.open(os.path.join(folder, "data", "app_assets", "assets", "sounds", "centre.wav")) as w:
        check((w.getnchannels(), w.getsampwidth(), w.getframerate()) == (1, 2, RATE), "the WAV is 16-bit mono")
        sound = array.array("h")
        sound.frombytes(w.readframes(w.getnframes()))
    before = len(session.recorded())
    check(before > 0, "the sink is being recorded")
    hit()
    # The sound's first audible sample, and its place in the recording.
    first = next(i for i, v in enumerate(sound) if not -2 <= v <= 2)

    def heard():
        # Past the sound's length and then quiet for a while: the sound has
        # played to its end, also when the stream ran dry in between.
        samples = session.recorded()
        start = next((i for i in range(before, len(samples)) if not -2 <= samples[i] <= 2), None)
        enough = (start is not None and len(samples) >= start - first + len(sound) + RATE // 5
                  and silent(samples[-RATE // 5:]))
        return (samples, start) if enough else None

    samples, start = wait_for(heard, "the centre sound in the recording", limit=30)
    check(silent(samples[:before]), "silence before the centre hit")
    # A busy machine may let the stream run dry for a moment: Wine then
    # plays quiet in between and goes on with the rest. So the audible
    # samples alone are compared, 10 ms after 10 ms, each exactly and in
    # order.
    sound_run, _ = audible(sound, 0)
    recording_run, places = audible(samples, start)
    recording = recording_run.tobytes()
    block = RATE // 100
    found, at = 0, 0
    for i in range(0, len(sound_run) - block + 1, block):
        part = sound_run[i:i + block].tobytes()
        where = recording.find(part, at, at + len(part) + 2 * (RATE // 5))
        if where >= 0 and where % 2 == 0:
            found, at = found + 1, where + len(part)
    blocks = len(sound_run) // block
    check(found >= blocks * 9 // 10, "the recording holds the centre sound (%d of its %d blocks of 10 ms)"
          % (found, blocks))
    end = places[at // 2 - 1] + 1
    check(silent(samples[end + RATE // 10:]), "the sound played once, and ended")


def audible(samples, begin):
    """The samples from `begin` on that are not quiet, and their places."""
    places = [i for i in range(begin, len(samples)) if not -2 <= samples[i] <= 2]
    return array.array("h", (samples[i] for i in places)), places


def module_in_host(session, folder, test_program):
    """Runs the test program from the unpacked folder, beside the zip's
    engine and module, passing the shots it asks for to the simulator."""
    program = os.path.join(folder, os.path.basename(test_program))
    shutil.copy(test_program, program)
    env = dict(session.env, ZENTIK_TEST_HUB_PORT="COM7=" + SERIAL)
    process = subprocess.Popen([WINE, program], cwd=folder, env=env, stdout=subprocess.PIPE,
                               stderr=subprocess.STDOUT)
    output = []
    pending = b""
    deadline = time.monotonic() + 240
    try:
        while True:
            ready, _, _ = select.select([process.stdout], [], [], 1)
            if ready:
                chunk = os.read(process.stdout.fileno(), 4096)
                if not chunk:
                    break
                pending += chunk
                while b"\n" in pending:
                    line, pending = pending.split(b"\n", 1)
                    line = line.decode(errors="replace").rstrip("\r")
                    output.append(line)
                    if line.startswith("zentik-test: shoot "):
                        session.shoot(line[len("zentik-test: shoot "):])
            if time.monotonic() > deadline:
                raise Failure("the module-in-host test did not end:\n" + "\n".join(output))
        status = process.wait(timeout=60)
    finally:
        if process.poll() is None:
            process.kill()
            process.wait()
    check(status == 0, "the module-in-host test passes:\n" + "\n".join(output))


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


def run(session, test_program):
    folder = session.unpack()
    session.start_sound()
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

    # The pad is live and the sound on (the default): a centre hit sounds
    # through the host's sound channel and PlaySoundW.
    plays_the_centre_sound(session, folder, lambda: session.shoot("0"))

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

    module_in_host(session, folder, test_program)

    # At 144 DPI (150 %), with the user's app mode dark before the start:
    # the window opens half as large again, and the scoreboard (theme
    # "system") fills it dark from its first frame on.
    settings = os.path.join(session.scratch, "dark-144.reg")
    with open(settings, "w") as f:
        f.write("REGEDIT4\n\n[HKEY_CURRENT_USER\\Control Panel\\Desktop]\n\"LogPixels\"=dword:00000090\n\n"
                "[%s]\n\"AppsUseLightTheme\"=dword:00000000\n" % PERSONALIZE.replace("HKCU", "HKEY_CURRENT_USER"))
    check(session.wine("regedit.exe", "/S", "Z:" + settings.replace("/", "\\")).returncode == 0, "settings written")
    session.start_program(folder)
    (_, _, large_width, large_height), large_window = shows_the_scoreboard(session, DARK)
    check(abs(large_width - width * 1.5) < 16 and abs(large_height - height * 1.5) < 24,
          "at 144 DPI %dx%d, at 96 DPI %dx%d" % (large_width, large_height, width, height))

    # The user switches the apps' mode while it runs: the scoreboard follows
    # at once, both ways.
    for value, background in (("1", BACKGROUND), ("0", DARK_BACKGROUND)):
        session.wine("reg", "add", PERSONALIZE, "/v", "AppsUseLightTheme", "/t", "REG_DWORD", "/d", value, "/f")
        wait_for(lambda: large_window().count(background, 8) > large_width * large_height // 3,
                 "the theme with background %06x" % background)

    # Unplugging the Hub: "Pad connected" gives way to "No Hub", the status
    # dot from the live colour to the idle one, and the program goes on.
    def status():
        return large_window().crop(0, 0, large_width, large_height // 8)
    wait_for(lambda: status().count(DARK_STATUS_LIVE, 16) > 20, "Pad connected")
    session.unplug()
    wait_for(lambda: status().count(DARK_STATUS_LIVE, 16) == 0 and status().count(DARK_STATUS_IDLE, 12) > 20,
             "No Hub once the Hub is unplugged")
    check(session.program.poll() is None, "the program goes on without its Hub")
    closes_cleanly(session)


def main():
    if len(sys.argv) != 4:
        print(__doc__, file=sys.stderr)
        return 2
    zip_path, hub_tool, test_program = sys.argv[1:]
    for needed, what in ((zip_path, "the zip"), (hub_tool, "zentik-hub (the Linux build)"), (WINE, "Wine"),
                         (test_program, "the module-in-host test program")):
        if not needed or not os.path.exists(needed):
            print("missing %s: %s" % (what, needed), file=sys.stderr)
            return 1
    session = Session(zip_path, hub_tool)
    try:
        run(session, test_program)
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
