"""What a screen reader meets: the real scoreboard on a desktop of the test's
own, read and listened to through AT-SPI.

A `Desktop` is a private X server (Xvfb) with a window manager (openbox), a
private D-Bus session bus, and the accessibility bus and its registry started
on it (at-spi-bus-launcher, at-spi2-registryd), so nothing of the user's
desktop is touched and the tests run where there is no desktop at all. Every
process started here runs in a process group of its own and is told by the
kernel to die with its parent; leaving the `with` block (also by an
exception, a timeout or SIGTERM, see `run_bounded`) ends the groups, first
politely, then for good.

On it, `Scoreboard` runs the built program with a `PtyHub`: a Hub played on a
pseudo-terminal by the test itself, which writes exactly the frames the test
asks for, so a test knows which frames the program has had before an event it
waits for (frames are handled in order, and AT-SPI events leave the program in
order).

`Reader` is the screen reader's side (pyatspi): the program's accessible tree
(roles, names, states, actions) and its events, recorded in order.

pyatspi comes with Debian's own Python (python3-pyatspi), and libatspi finds
the accessibility bus when it is first used, so the desktop is made before
pyatspi is imported: call `Desktop.start()` (or enter it) first.
"""

import contextlib
import os
import random
import select
import signal
import struct
import subprocess
import tempfile
import termios
import time
import tty

# Each wait gives up after this long; a whole run is bounded by the caller
# (`run_bounded`, inside CTest's timeout).
WAIT = 20.0

_SESSION_BUS_CONFIG = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir={dir}</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
"""


class Stopped(Exception):
    """The run took too long, or was told to stop."""


def run_bounded(seconds, body):
    """Runs body(); raises Stopped after `seconds` or on SIGTERM, so that the
    `with` blocks and clean-ups inside it unwind and end their processes."""

    def stop(signum, _frame):
        raise Stopped("the run took longer than %d s" % seconds if signum == signal.SIGALRM else "terminated")

    previous = {s: signal.signal(s, stop) for s in (signal.SIGALRM, signal.SIGTERM)}
    signal.alarm(int(seconds))
    try:
        return body()
    finally:
        signal.alarm(0)
        for s, handler in previous.items():
            signal.signal(s, handler)


class Processes:
    """Processes that end with their owner, each in a group of its own."""

    def __init__(self):
        self._started = []

    def start(self, argv, **kwargs):
        # setpriv asks the kernel to kill the program if this process dies
        # without cleaning up (killed outright); the new session makes the
        # program's own children part of a group we can end as a whole.
        process = subprocess.Popen(["setpriv", "--pdeathsig", "KILL", "--", *argv], start_new_session=True,
                                   **kwargs)
        self._started.append(process)
        return process

    def stop(self, process, grace=5.0):
        """SIGTERM to the process's group, SIGKILL to what is left of it
        after `grace` seconds. The process is reaped only then: until it is,
        its id (and so its group's) cannot be given to another process."""
        if process in self._started:
            self._started.remove(process)
        if process.returncode is not None:
            return  # reaped already: its group's id may be another's by now
        with contextlib.suppress(ProcessLookupError):
            os.killpg(process.pid, signal.SIGTERM)
        deadline = time.monotonic() + grace
        while os.waitid(os.P_PID, process.pid, os.WEXITED | os.WNOHANG | os.WNOWAIT) is None:
            if time.monotonic() > deadline:
                break
            select.select([], [], [], 0.02)
        with contextlib.suppress(ProcessLookupError):
            os.killpg(process.pid, signal.SIGKILL)
        process.wait()

    def stop_all(self):
        while self._started:
            self.stop(self._started[-1])


def _wild_cookie(cookie):
    """An X authority file's entry that holds `cookie` for any display."""

    def counted(data):
        return struct.pack(">H", len(data)) + data

    # Family "wild" (0xffff): no address, no display number.
    return struct.pack(">H", 0xFFFF) + counted(b"") + counted(b"") + counted(b"MIT-MAGIC-COOKIE-1") + counted(cookie)


def _read_line(fd, what, timeout=WAIT):
    """One line a program writes to `fd` when it is ready."""
    deadline = time.monotonic() + timeout
    data = b""
    while b"\n" not in data:
        remaining = deadline - time.monotonic()
        if remaining <= 0 or not select.select([fd], [], [], remaining)[0]:
            raise RuntimeError(f"{what} did not start")
        chunk = os.read(fd, 256)
        if not chunk:
            raise RuntimeError(f"{what} ended before it was ready")
        data += chunk
    return data.split(b"\n", 1)[0].decode().strip()


class Desktop:
    """An X server, a window manager, a session bus and the accessibility
    bus, for one run of tests."""

    def __init__(self, size="1280x800", window_manager=True):
        self._size = size
        self._window_manager = window_manager
        self.processes = Processes()
        self.env = {}
        self._dir = None

    def __enter__(self):
        self.start()
        return self

    def __exit__(self, *_):
        self.stop()

    def start(self):
        self._dir = tempfile.TemporaryDirectory(prefix="zentik-a11y-")
        try:
            self._start()
        except BaseException:
            self.stop()
            raise

    def _start(self):
        # The X server. Display numbers are shared by the whole machine, and
        # Xvfb's own choice, the lowest free one, is the one a server still
        # going away may hold on to: a number picked at random from a range
        # others leave alone, another if it is taken. The server lets in only
        # the holders of a cookie of its own, so a client that got in has
        # reached this one; and it does not reset when its last client leaves
        # (it would shut the door on the next one meanwhile).
        authority = os.path.join(self._dir.name, "Xauthority")
        with open(authority, "wb") as f:
            f.write(_wild_cookie(os.urandom(16)))
        log = os.path.join(self._dir.name, "xvfb.log")
        for attempt in range(10):
            out, into = os.pipe()
            with open(log, "w") as to:
                xvfb = self.processes.start(["Xvfb", f":{random.randrange(1000, 30000)}", "-displayfd", str(into),
                                             "-auth", authority, "-noreset", "-screen", "0", f"{self._size}x24",
                                             "-nolisten", "tcp"], pass_fds=[into], stdout=to, stderr=to)
            os.close(into)
            try:
                display = ":" + _read_line(out, "Xvfb")
                break
            except RuntimeError:
                self.processes.stop(xvfb)
                if attempt == 9:
                    with open(log) as f:
                        raise RuntimeError(f"Xvfb did not start: {f.read()}")
            finally:
                os.close(out)
        # Caches (openbox's log among them) stay with the run too.
        cache = os.path.join(self._dir.name, "cache")
        x_env = {**os.environ, "DISPLAY": display, "XAUTHORITY": authority, "XDG_CACHE_HOME": cache}
        deadline = time.monotonic() + WAIT
        while subprocess.run(["xprop", "-root", "-len", "0"], env=x_env, capture_output=True,
                             timeout=WAIT).returncode != 0:
            if time.monotonic() > deadline:
                with open(log) as f:
                    raise RuntimeError(f"no way into the X server on {display}: {f.read()}")
            select.select([], [], [], 0.05)
        if self._window_manager:
            self._start_window_manager(x_env)

        # A session bus that starts nothing by itself: what runs is what the
        # test started.
        config = os.path.join(self._dir.name, "session.conf")
        with open(config, "w") as f:
            f.write(_SESSION_BUS_CONFIG.format(dir=self._dir.name))
        out, into = os.pipe()
        self.processes.start(["dbus-daemon", "--nofork", f"--config-file={config}", f"--print-address={into}"],
                             pass_fds=[into], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(into)
        session = _read_line(out, "dbus-daemon")
        os.close(out)

        runtime = os.path.join(self._dir.name, "runtime")
        os.mkdir(runtime, 0o700)
        self.env = {
            "DISPLAY": display,
            "XAUTHORITY": authority,
            "XDG_CACHE_HOME": cache,
            "DBUS_SESSION_BUS_ADDRESS": session,
            # The accessibility bus's socket goes here, not into the home folder.
            "XDG_RUNTIME_DIR": runtime,
            # No dconf on this bus: the bus launcher's settings stay in memory.
            "GSETTINGS_BACKEND": "memory",
        }
        base = {k: v for k, v in os.environ.items() if k != "AT_SPI_BUS_ADDRESS"}
        self.processes.start(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"], env={**base, **self.env},
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        accessibility = self._ask(session, "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress", "(s)")[0]
        # The registry, started here rather than by the bus, so that it ends
        # with the test too.
        self.processes.start(["/usr/libexec/at-spi2-registryd"],
                             env={**base, **self.env, "AT_SPI_BUS_ADDRESS": accessibility},
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self._ask(accessibility, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                  "GetNameOwner", "(s)", ("org.a11y.atspi.Registry",))
        # This process is the screen reader: libatspi reads these when it is
        # first used. The program is not told the accessibility bus's address
        # directly: Qt 6.4 would then miss its own switch-on and stay silent;
        # it asks the session bus for it, as on a desktop.
        os.environ.update(self.env)
        os.environ["AT_SPI_BUS_ADDRESS"] = accessibility

    def _start_window_manager(self, env):
        # A window manager makes the program's window the active one, as on a
        # desktop, so that it has the keyboard focus.
        log = os.path.join(self._dir.name, "openbox.log")
        with open(log, "w") as out:
            openbox = self.processes.start(["openbox", "--sm-disable"], env=env, stdout=out, stderr=out)
        deadline = time.monotonic() + WAIT
        while b"window id" not in subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], env=env,
                                                 capture_output=True, timeout=WAIT).stdout:
            if openbox.poll() is not None or time.monotonic() > deadline:
                with open(log) as f:
                    raise RuntimeError(f"openbox did not start (exit {openbox.poll()}): {f.read()}")
            select.select([], [], [], 0.05)

    @staticmethod
    def _ask(address, name, path, interface, method, reply, arguments=None):
        """A D-Bus call, repeated until `name` answers (it may be starting)."""
        from gi.repository import Gio, GLib

        flags = Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION
        bus = Gio.DBusConnection.new_for_address_sync(address, flags, None, None)
        deadline = time.monotonic() + WAIT
        try:
            while True:
                try:
                    args = GLib.Variant("(" + "s" * len(arguments) + ")", arguments) if arguments else None
                    return bus.call_sync(name, path, interface, method, args, GLib.VariantType(reply),
                                         Gio.DBusCallFlags.NO_AUTO_START, 1000, None).unpack()
                except GLib.Error as error:
                    if time.monotonic() > deadline:
                        raise RuntimeError(f"{name} did not start: {error.message}")
                    select.select([], [], [], 0.05)
        finally:
            bus.close_sync(None)

    def stop(self):
        self.processes.stop_all()
        if self._dir:
            self._dir.cleanup()
            self._dir = None


# --- the Hub ---------------------------------------------------------------------

# Zone codes of the Hub's frames: 0 the centre; 1 to 12 rings 1 to 3, the
# quarters in the order top, left, bottom, right; 13 to 24 rings 4 to 15.
_QUARTERS = ["top", "left", "bottom", "right"]


def zone_code(ring, quarter=None):
    if ring == 0:
        return 0
    if ring <= 3:
        return (ring - 1) * 4 + _QUARTERS.index(quarter) + 1
    return ring + 9


class PtyHub:
    """A Hub on a pseudo-terminal: 8-byte frames of a little-endian counter,
    the zone code and three zero bytes, written when the test says."""

    serial = "A11Y0001"

    def __init__(self):
        self._master, self._slave = os.openpty()
        # Raw, so nothing is echoed back or changed before the program opens
        # the line and sets it up itself.
        tty.setraw(self._slave, termios.TCSANOW)
        self.path = os.ttyname(self._slave)
        self._count = 0
        self._last_code = 0

    def frame(self, count, code):
        os.write(self._master, struct.pack("<IB3x", count, code))

    def keep_alive(self):
        """The frame a Hub sends while nothing happens: counter 0."""
        self.frame(0, 0)

    def shoot(self, ring, quarter=None):
        """A new shot: the next counter. Returns the frame's counter."""
        self._count += 1
        self._last_code = zone_code(ring, quarter)
        self.frame(self._count, self._last_code)
        return self._count

    def lose(self, shots):
        """Shots the pad counts that never reach the program."""
        self._count += shots

    def repeat_last(self):
        """The last shot's frame again, as a Hub repeats it."""
        self.frame(self._count, self._last_code)

    def hang_up(self):
        """Unplugged: the line goes away."""
        for fd in (self._master, self._slave):
            with contextlib.suppress(OSError):
                os.close(fd)
        self._master = self._slave = -1

    def close(self):
        if self._master >= 0:
            self.hang_up()


# --- the program -----------------------------------------------------------------


class Scoreboard:
    """The built program on the desktop, with its own settings and data
    folders and a web browser that only notes the addresses it is asked to
    open."""

    def __init__(self, desktop, program, hub, extra_args=()):
        self._desktop = desktop
        self._program = program
        self._hub = hub
        self._args = list(extra_args)
        self._dir = None
        self.process = None

    def __enter__(self):
        self._dir = tempfile.TemporaryDirectory(prefix="zentik-a11y-run-")
        bin_dir = os.path.join(self._dir.name, "bin")
        os.mkdir(bin_dir)
        self.opened_file = os.path.join(self._dir.name, "opened")
        opener = os.path.join(bin_dir, "xdg-open")
        with open(opener, "w") as f:
            f.write('#!/bin/sh\nprintf "%s\\n" "$@" >> "$ZENTIK_TEST_OPENED"\n')
        os.chmod(opener, 0o755)
        env = {
            **{k: v for k, v in os.environ.items() if k != "AT_SPI_BUS_ADDRESS"},
            **self._desktop.env,
            "PATH": bin_dir + os.pathsep + os.environ.get("PATH", "/usr/bin:/bin"),
            "ZENTIK_TEST_OPENED": self.opened_file,
            "XDG_CONFIG_HOME": os.path.join(self._dir.name, "config"),
            # The session's journals stay with the run, out of the user's data.
            "XDG_DATA_HOME": os.path.join(self._dir.name, "data"),
            "QT_QPA_PLATFORM": "xcb",
            "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1",
            "SDL_AUDIODRIVER": "dummy",
        }
        args = [self._program, "--hub-port", f"{self._hub.path}={self._hub.serial}", *self._args]
        self.process = self._desktop.processes.start(args, env=env, stdout=subprocess.DEVNULL)
        return self

    def __exit__(self, failure, *_):
        try:
            if self.process:
                self._desktop.processes.stop(self.process)
        finally:
            self._dir.cleanup()
        # Told to stop (SIGTERM, as closing the window), the program ends
        # cleanly; a sanitizer's finding or a hang shows here.
        if failure is None and self.process and self.process.returncode != 0:
            raise AssertionError(f"the program ended with status {self.process.returncode}")

    def opened(self):
        """The addresses handed to the web browser so far."""
        try:
            with open(self.opened_file) as f:
                return f.read().split()
        except FileNotFoundError:
            return []


# --- the screen reader's side ----------------------------------------------------

# The events the tests listen for.
NAME_CHANGED = "object:property-change:accessible-name"
SHOWN = "object:state-changed:showing"
FOCUSED = "object:state-changed:focused"


def is_announcement(event):
    """What a screen reader reads out without the focus moving: a
    notification being shown."""
    return event.type == SHOWN and event.detail1 == 1 and event.role == "notification"


def is_focus(event):
    return event.type == FOCUSED and event.detail1 == 1



class Event:
    """What a listener saw, copied when it arrived."""

    def __init__(self, event):
        self.type = event.type
        self.detail1 = event.detail1
        self.any_data = event.any_data if isinstance(event.any_data, str) else None
        source = event.source
        self.source = source
        self.role = _safe(lambda: source.getRoleName(), "")
        self.name = _safe(lambda: _fresh(source).name, "")

    def __repr__(self):
        return f"{self.type}({self.role} {self.name!r}, {self.detail1}, {self.any_data!r})"


def _safe(read, default):
    try:
        return read()
    except Exception:  # the object went away: nothing to tell
        return default


def _fresh(accessible):
    # Names and states are asked for again, not taken from libatspi's cache.
    accessible.clearCache()
    return accessible


class Reader:
    """The program's accessible side, as a screen reader reads it."""

    def __init__(self, pid=None):
        import pyatspi

        self.pyatspi = pyatspi
        self._pid = pid
        self.events = []
        self._listening = []

    def follow(self, pid):
        """The program to read: the one with this process id."""
        self._pid = pid

    # Events, recorded in order as they come. Listen before the program
    # starts: it learns which events anyone wants when it starts (and later
    # when a listener comes, but its first events would be lost).
    def listen(self, *types):
        self.pyatspi.Registry.registerEventListener(self._record, *types)
        self._listening.extend(types)

    def close(self):
        if self._listening:
            self.pyatspi.Registry.deregisterEventListener(self._record, *self._listening)
            self._listening = []

    def _record(self, event):
        if self._pid is not None and _safe(lambda: event.source.get_process_id(), None) == self._pid:
            self.events.append(Event(event))

    def pump_until(self, done, timeout=WAIT, what="the condition"):
        """Handles AT-SPI traffic until done() holds; False after `timeout`."""
        from gi.repository import GLib

        context = GLib.MainContext.default()
        deadline = time.monotonic() + timeout
        while True:
            if done():
                return True
            if time.monotonic() > deadline:
                return False
            # Wake at least every 50 ms to look again.
            woken = []
            wake = GLib.timeout_add(50, lambda: woken.append(True))
            context.iteration(True)
            if not woken:
                GLib.source_remove(wake)

    def sync(self):
        """Takes in every event the program sent before now: one call to it
        and back (its events and answers leave it in order), then whatever
        arrived meanwhile is handled."""
        from gi.repository import GLib

        _fresh(self.application()).name
        context = GLib.MainContext.default()
        while context.pending():
            context.iteration(False)

    def wait_for_event(self, match, since=0, timeout=WAIT):
        """The first event from index `since` on that match() accepts."""
        found = []

        def look():
            found[:] = [e for e in self.events[since:] if match(e)][:1]
            return bool(found)

        if not self.pump_until(look, timeout):
            raise AssertionError(f"no such event; seen since {since}: {self.events[since:]}")
        return found[0]

    # The tree.
    def application(self, timeout=WAIT):
        found = []

        def look():
            desktop = self.pyatspi.Registry.getDesktop(0)
            for app in desktop:
                if app is not None and _safe(lambda: app.get_process_id(), None) == self._pid and app.childCount:
                    found[:] = [app]
                    return True
            return False

        if not self.pump_until(look, timeout):
            raise AssertionError("the program does not show itself on the accessibility bus")
        return found[0]

    def window(self):
        """The program's top-level window."""
        app = self.application()
        return app[0]

    def find_all(self, match, root=None):
        """Every element under `root` (the application by default) that
        match(accessible) accepts, in tree order."""
        found = []

        def walk(node):
            if node is None:
                return
            _fresh(node)
            if match(node):
                found.append(node)
            for i in range(_safe(lambda: node.childCount, 0)):
                walk(_safe(lambda: node.getChildAtIndex(i), None))

        walk(root if root is not None else self.application())
        return found

    def find(self, role=None, name=None, root=None, timeout=WAIT):
        """The first element with this role name and name, once there is one."""
        found = []

        def matches(node):
            return (role is None or _safe(lambda: node.getRoleName(), None) == role) and (
                name is None or _safe(lambda: node.name, None) == name)

        def look():
            found[:] = self.find_all(matches, root)[:1]
            return bool(found)

        if not self.pump_until(look, timeout):
            raise AssertionError(f"no {role or 'element'} named {name!r}; the tree: {self.describe(root)}")
        return found[0]

    def describe(self, root=None, depth=0):
        """The tree as text, for failure messages."""
        node = root if root is not None else self.application()
        line = "  " * depth + f"{_safe(lambda: node.getRoleName(), '?')} {_safe(lambda: node.name, '?')!r}\n"
        for i in range(_safe(lambda: node.childCount, 0)):
            child = _safe(lambda: node.getChildAtIndex(i), None)
            if child is not None:
                line += self.describe(child, depth + 1)
        return line

    def states(self, node):
        state_set = _fresh(node).getState()
        return {self.pyatspi.stateToString(s) for s in state_set.getStates()}

    def actions(self, node):
        action = node.queryAction()
        return [action.getName(i) for i in range(action.nActions)]

    def do_action(self, node, name):
        action = node.queryAction()
        for i in range(action.nActions):
            if action.getName(i) == name:
                return action.doAction(i)
        raise AssertionError(f"no action {name!r} among {self.actions(node)}")

    def press_key(self, keysym):
        """A key pressed and released on the X server, as the keyboard would."""
        self.pyatspi.Registry.generateKeyboardEvent(keysym, None, self.pyatspi.KEY_SYM)
