#!/usr/bin/python3
"""The Windows zip as a user meets it, under Wine on a private X server.

Unpacks the zip into a scratch folder, makes a fresh Wine prefix there,
plays a Hub with the Linux simulator (zentik-hub simulate) on a
pseudo-terminal that Wine maps to COM7, and starts the unpacked
zentik_scoreboard.exe with --hub-port COM7=SIM00001. Then, from pictures of
the program's windows as the X server has them (wine_harness.py):

  - the window appears with its first frame: from the moment it is mapped
    the window is read after every change the X server reports (DAMAGE),
    the server held still meanwhile, and each picture is either not drawn
    yet (one flat colour) or the scoreboard in its theme (mostly the
    theme's background, none of the other theme's); the target's dark face
    and the top bar's buttons are drawn;
  - "Pad connected": the top bar's status dot, a disc of the theme's live
    colour, once the simulator's frames arrive;
  - a shot ("3 left") lights that zone and no other: once the window has
    come to rest, the lit pixels lie in the left quarter of ring 3 of the
    target (its centre and size read from the target's face) and fill it;
    and the score is put up, silently;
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
    the logo button, show their texts on screen. The shots it asks for on
    its standard output are passed to the simulator, the pictures of its
    windows it asks for are read from the X server and left in its folder;
  - started again at 144 DPI with the user's app mode dark (the registry
    value AppsUseLightTheme 0), the window is half as large again and its
    first frame is already dark (read as above); it turns light and dark
    again as the value changes while it runs;
  - unplugging the Hub (the simulator ends, and the pseudo-terminal behind
    COM7 with it) turns "Pad connected" into "No Hub": the dot, at its own
    place, takes the idle colour (a Hub that only falls silent gives "Pad
    not connected" and the warning colour there), and the program goes on.

Every process it starts (Xvfb, the simulator, the sound server and its
recorder, Wine's server and programs) ends with it, also when a check fails.

    scoreboard_under_wine.py ZIP ZENTIK_HUB MODULE_IN_HOST_TEST_EXE
"""

import array
import math
import os
import select
import shutil
import subprocess
import sys
import time
import wave

sys.dont_write_bytecode = True  # nothing written beside the sources
import wine_harness as wh  # noqa: E402
from wine_harness import DARK, FACE, HIT, LIGHT, Failure, check, close, wait_for  # noqa: E402

# The target's unlit centre dot in the light theme.
CENTRE_DOT = 0xE0E3E5
PERSONALIZE = "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize"
# The recording of the sound server's sink: what the WAV holds, 16-bit mono.
RATE = 44100
SERIAL = "SIM00001"


class Sound:
    """A PulseAudio server of the test's own, on a private socket, with one
    null sink, and a recording of what reaches that sink; Wine's audio
    driver finds the server through PULSE_SERVER. The sink is made without
    rewinds: a null sink that rewinds throws away what a client with Wine's
    short latency has written and the monitor never hears it."""

    def __init__(self, scratch):
        home = os.path.join(scratch, "pulse")
        os.makedirs(home)
        socket = os.path.join(home, "native")
        server_env = dict(os.environ, HOME=home, XDG_RUNTIME_DIR=home, XDG_CONFIG_HOME=home)
        server_env.pop("PULSE_SERVER", None)
        server_env.pop("DISPLAY", None)
        self.log = open(os.path.join(scratch, "pulse.log"), "w")
        self.server = subprocess.Popen(
            ["pulseaudio", "--daemonize=no", "-n", "--exit-idle-time=-1", "--use-pid-file=no", "--disable-shm=yes",
             "--log-target=stderr", "--load=module-null-sink sink_name=zentik norewinds=1",
             "--load=module-native-protocol-unix auth-anonymous=1 socket=" + socket],
            env=server_env, stdout=self.log, stderr=subprocess.STDOUT)
        self.address = "unix:" + socket
        self.recorder = None
        client_env = dict(server_env, PULSE_SERVER=self.address)
        wait_for(lambda: self.server.poll() is not None or subprocess.run(
            ["pactl", "info"], env=client_env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode == 0,
            "the sound server", limit=20)
        check(self.server.poll() is None, "the sound server is running")
        self.recording = os.path.join(scratch, "sink.raw")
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

    def close(self):
        wh.stop(self.recorder)
        wh.stop(self.server)
        self.log.close()


def shows_the_scoreboard(screen, program, theme=LIGHT):
    """The window from the moment it is mapped, read after every change,
    until it shows the scoreboard in `theme`: no picture before may be
    anything but not drawn yet (one flat colour). Gives the window and its
    first full picture."""
    other = (LIGHT if theme is DARK else DARK).background
    for window, picture in screen.pictures_from_map(wh.TITLE, alive=program.running):
        area = picture.width * picture.height
        if picture.flat():
            continue
        check(picture.count(other, 8, 4) < area // 20,
              "the window showed a frame in the other theme (%06x)" % other)
        check(picture.count(theme.background, 8, 4) > area // 3,
              "the window showed something other than the scoreboard before its first frame")
        break
    else:
        raise Failure("the window was never shown:\n" + program.output())
    width, height = picture.width, picture.height
    # The target's face in the middle of the target area, the top bar's
    # buttons above.
    check(picture.crop(0, height // 5, width, height * 3 // 5).count(FACE) > area // 100, "the target's face is drawn")
    check(picture.crop(0, 0, width, height // 8).count(theme.muted, 16) > 100, "the top bar's buttons are drawn")
    return window, picture


def at_rest(screen, window):
    """The window's picture once it has come to rest: the same in three
    pictures in a row (a shot's animations are over)."""
    pictures = []

    def still():
        pictures.append(screen.picture(window).rows())
        del pictures[:-3]
        return len(pictures) == 3 and pictures[0] == pictures[1] == pictures[2]

    wait_for(still, "the window to come to rest", limit=30)
    return screen.picture(window)


def lit_zone(picture):
    """Where the lit pixels lie on the target: the angle of their middle
    from the target's centre (degrees, 0 to the right, 90 up), its distance
    and the lit area, both in the target's own units (ring n spans radii
    10n to 10n + 10). The centre and the unit come from the unlit centre
    dot, a disc of radius 10 in the middle of the target's face."""
    face = sorted(picture.points(FACE, 10, 4))
    middle_x, middle_y = face[len(face) // 2][0], sorted(y for _, y in face)[len(face) // 2]
    near = picture.crop(middle_x - 100, middle_y - 100, 200, 200)
    dot = near.points(CENTRE_DOT, 8, 1)
    check(dot, "the centre dot is drawn")
    xs, ys = [x for x, _ in dot], [y for _, y in dot]
    cx = near.left - picture.left + (min(xs) + max(xs)) / 2
    cy = near.top - picture.top + (min(ys) + max(ys)) / 2
    unit = (max(xs) - min(xs) + 1) / 20
    lit = picture.points(HIT, 40, 1)
    check(lit, "a zone is lit")
    mx = sum(x for x, _ in lit) / len(lit) - cx
    my = sum(y for _, y in lit) / len(lit) - cy
    angle = math.degrees(math.atan2(-my, mx)) % 360
    return angle, math.hypot(mx, my) / unit, len(lit) / unit ** 2


def silent(samples):
    return all(-2 <= v <= 2 for v in samples)


def plays_the_centre_sound(sound, folder, hit):
    """Runs `hit` (which makes a centre hit) and checks that the sink hears
    the centre sound after it, and heard nothing before."""
    with wave.open(os.path.join(folder, "data", "app_assets", "assets", "sounds", "centre.wav")) as w:
        check((w.getnchannels(), w.getsampwidth(), w.getframerate()) == (1, 2, RATE), "the WAV is 16-bit mono")
        wav = array.array("h")
        wav.frombytes(w.readframes(w.getnframes()))
    before = len(sound.recorded())
    check(before > 0, "the sink is being recorded")
    hit()
    # The sound's first audible sample, and its place in the recording.
    first = next(i for i, v in enumerate(wav) if not -2 <= v <= 2)

    def heard():
        # Past the sound's length and then quiet for a while: the sound has
        # played to its end, also when the stream ran dry in between.
        samples = sound.recorded()
        start = next((i for i in range(before, len(samples)) if not -2 <= samples[i] <= 2), None)
        enough = (start is not None and len(samples) >= start - first + len(wav) + RATE // 5
                  and silent(samples[-RATE // 5:]))
        return (samples, start) if enough else None

    samples, start = wait_for(heard, "the centre sound in the recording", limit=30)
    check(silent(samples[:before]), "silence before the centre hit")
    # A busy machine may let the stream run dry for a moment: Wine then
    # plays quiet in between and goes on with the rest. So the audible
    # samples alone are compared, 10 ms after 10 ms, each exactly and in
    # order.
    sound_run, _ = audible(wav, 0)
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


def on_screen(screen, title, path):
    """Leaves the picture of the window titled `title`, once it is drawn and
    at rest, at `path`."""
    window = wait_for(lambda: screen.shown(title), "the window \"%s\"" % title)
    wait_for(lambda: not screen.picture(window).flat(), "the window \"%s\" drawn" % title)
    at_rest(screen, window).save(path)


def module_in_host(screen, prefix, hub, folder, test_program):
    """Runs the test program from the unpacked folder, beside the zip's
    engine and module, passing the shots it asks for to the simulator and
    leaving the pictures it asks for in the folder."""
    program = os.path.join(folder, os.path.basename(test_program))
    shutil.copy(test_program, program)
    env = dict(prefix.env, ZENTIK_TEST_HUB_PORT="COM7=" + SERIAL)
    process = subprocess.Popen([wh.WINE, program], cwd=folder, env=env, stdout=subprocess.PIPE,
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
                        hub.shoot(line[len("zentik-test: shoot "):])
                    elif line.startswith("zentik-test: picture "):
                        name, title = line[len("zentik-test: picture "):].split(" ", 1)
                        on_screen(screen, title, os.path.join(folder, name + ".ppm"))
            if time.monotonic() > deadline:
                raise Failure("the module-in-host test did not end:\n" + "\n".join(output))
        status = process.wait(timeout=60)
    finally:
        if process.poll() is None:
            process.kill()
            process.wait()
    check(status == 0, "the module-in-host test passes:\n" + "\n".join(output))


def status_dot_in(screen, program, window, theme, scale=1.0):
    """The status dot's place once it is a disc of the live colour."""
    return program.wait(lambda: wh.status_dot(screen.picture(window), theme.live, scale), "Pad connected")


def run(scratch, zip_path, hub_tool, test_program):
    folder = wh.unpack(zip_path, scratch)
    screen = wh.Screen()
    sound = prefix = hub = program = None
    try:
        sound = Sound(scratch)
        prefix = wh.Prefix(scratch, screen)
        prefix.env["PULSE_SERVER"] = sound.address
        hub = wh.Hub(hub_tool)
        prefix.map_port("COM7", hub.device)
        program = wh.Program(prefix, folder, ["--hub-port", "COM7=" + SERIAL])
        window, _ = shows_the_scoreboard(screen, program)
        _, _, width, height = screen.geometry(window)

        # The simulator's frames make the pad live: the status dot turns green.
        status_dot_in(screen, program, window, LIGHT)
        before = at_rest(screen, window)
        check(before.count(HIT, 40) == 0, "no zone is lit before the first shot")

        # "3 left": the left quarter of ring 3 (radii 30 to 40, between the
        # diagonals), lit whole and alone. The middle of such a quarter lies
        # 31.7 from the centre (ring 2's 22.8, ring 4 is a whole ring).
        hub.shoot("3 left")
        program.wait(lambda: screen.picture(window).count(HIT, 40) > 200, "the lit zone")
        after = at_rest(screen, window)
        angle, distance, area = lit_zone(after)
        check(160 <= angle <= 200 and 28 <= distance <= 35 and 0.8 <= area / (math.pi * (40 ** 2 - 30 ** 2) / 4) <= 1.2,
              "the left quarter of ring 3 is lit, and it alone (lit at %.0f degrees, %.1f from the centre, area %.0f)"
              % (angle, distance, area))
        changed = sum(1 for y in range(0, height, 2) for x in range(width // 2, width, 2)
                      if after.at(x, y) != before.at(x, y) and close(after.at(x, y), LIGHT.foreground, 40))
        check(changed > 200, "the score is put up (%d pixels)" % changed)

        # The pad is live and the sound on (the default): a centre hit sounds
        # through the host's sound channel and PlaySoundW.
        plays_the_centre_sound(sound, folder, lambda: hub.shoot("0"))

        # F11 and Esc reach the module through the keyboard focus the host
        # gives its view; its requests come back over the window channel.
        screen.press("F11", window)
        program.wait(lambda: tuple(screen.geometry(window)[2:]) == wh.SCREEN, "full screen")
        # The view follows the window to its last row.
        program.wait(lambda: screen.picture(window).crop(0, wh.SCREEN[1] - 8, wh.SCREEN[0], 8).count(LIGHT.background)
                     > wh.SCREEN[0] * 8 * 3 // 4, "the view filling the screen")
        screen.press("Escape", window)
        program.wait(lambda: tuple(screen.geometry(window)[2:]) == (width, height), "the window as it was")
        program.closes_cleanly(screen)

        module_in_host(screen, prefix, hub, folder, test_program)

        # At 144 DPI (150 %), with the user's app mode dark before the
        # start: the window opens half as large again, and the scoreboard
        # (theme "system") fills it dark from its first frame on.
        prefix.registry("dark-144", "[HKEY_CURRENT_USER\\Control Panel\\Desktop]\n\"LogPixels\"=dword:00000090\n\n"
                        "[%s]\n\"AppsUseLightTheme\"=dword:00000000\n" % PERSONALIZE.replace("HKCU", "HKEY_CURRENT_USER"))
        program = wh.Program(prefix, folder, ["--hub-port", "COM7=" + SERIAL])
        window, _ = shows_the_scoreboard(screen, program, DARK)
        _, _, large_width, large_height = screen.geometry(window)
        check(abs(large_width - width * 1.5) < 16 and abs(large_height - height * 1.5) < 24,
              "at 144 DPI %dx%d, at 96 DPI %dx%d" % (large_width, large_height, width, height))

        # The user switches the apps' mode while it runs: the scoreboard
        # follows at once, both ways.
        for value, background in (("1", LIGHT.background), ("0", DARK.background)):
            prefix.run("reg", "add", PERSONALIZE, "/v", "AppsUseLightTheme", "/t", "REG_DWORD", "/d", value, "/f")
            program.wait(lambda: screen.picture(window).count(background, 8, 4) > large_width * large_height // 3,
                         "the theme with background %06x" % background)

        # Unplugging the Hub: "Pad connected" gives way to "No Hub", the
        # status dot, at its own place, from the live colour to the idle
        # one; and the program goes on.
        dot = status_dot_in(screen, program, window, DARK, 1.5)
        hub.unplug()
        program.wait(lambda: close(wh.dot_colour_at(screen.picture(window), dot), DARK.idle, 6),
                     "No Hub once the Hub is unplugged (the dot in the idle colour)")
        check(program.running(), "the program goes on without its Hub")
        program.closes_cleanly(screen)
    except Failure:
        if program:
            print(program.output(), file=sys.stderr)
        raise
    finally:
        if program:
            program.close()
        for part in (prefix, hub, sound):
            if part:
                part.close()
        screen.close()


def main():
    if len(sys.argv) != 4:
        print(__doc__, file=sys.stderr)
        return 2
    zip_path, hub_tool, test_program = sys.argv[1:]
    return wh.main(__doc__, ((zip_path, "the zip"), (hub_tool, "zentik-hub (the Linux build)"),
                             (test_program, "the module-in-host test program")),
                   lambda scratch: run(scratch, zip_path, hub_tool, test_program), "zentik-wine-zip-")


if __name__ == "__main__":
    sys.exit(main())
