#!/usr/bin/python3
"""The Windows zip started as a user starts it, under Wine: no options, so
that the program finds its Hub by itself, as on a Windows machine with the
Hub plugged in.

The zip is unpacked into a folder whose path has a space and a letter
outside ASCII. A fresh Wine prefix holds, in its device database, one COM
port as Windows lists a Hub: a function of a composite USB device
(hardware id USB\\VID_1915&PID_0001&MI_00, a generated instance id) whose
parent device's instance id ends in the Hub's serial number, and whose port
name is COM7, the pseudo-terminal of the Linux simulator (zentik-hub
simulate). Wine's SetupAPI lists such a device from the registry; its
configuration manager knows no parents, so the test's stand-in cfgmgr32.dll
(which reads its device tree from ZENTIK_CFGMGR32_DEVICES) lies beside the
program and is preferred to Wine's own.

The program is started STARTS times (20 by default) in a row in that
prefix, Wine's server kept up between starts, and each time:
  - it shows its window and, having found the port by its USB identity,
    "Pad connected": the status dot in the theme's live colour;
  - the Hub's serial number is in its settings under %APPDATA% (read back
    from the file): the first start, made without any, stores it; each
    later one, started with them as a user's are, keeps it;
  - closing the window (WM_CLOSE, as the title bar's close button sends
    it) ends it with status 0, and it never crashes (Wine's debugger, which
    a crash starts, never runs).
Every start is made even after one failed; the failures are counted.

    discovery_under_wine.py ZIP ZENTIK_HUB CFGMGR32_STAND_IN [STARTS]
"""

import json
import os
import shutil
import sys
import time

sys.dont_write_bytecode = True  # nothing written beside the sources
import wine_harness as wh  # noqa: E402
from wine_harness import check, wait_for  # noqa: E402

SERIAL = "SIM00001"
PORT = "COM7"
INSTANCE = r"USB\VID_1915&PID_0001&MI_00\6&1A2B3C4D&0&0000"
HARDWARE_ID = r"USB\VID_1915&PID_0001&MI_00"
PARENT = "USB\\VID_1915&PID_0001\\" + SERIAL
# The Ports setup class, and the interface that every COM port exposes.
PORTS_CLASS = "{4D36E978-E325-11CE-BFC1-08002BE10318}"
COM_PORT_INTERFACE = "{86E0D1E0-8089-11D0-9CE4-08003E301F73}"
# The folder the user unpacks the zip into.
FOLDER = "Zentik Zähler"


def hub_device_registry():
    """The device and its COM-port interface, as a .reg file's keys: the
    device's key (its setup class, hardware ids, and the port name in its
    hardware key), and the interface's, linked (present)."""
    def string(text):
        return '"%s"' % text.replace("\\", "\\\\")

    device = "HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Enum\\" + INSTANCE
    hardware_ids = ",".join("%02x" % b for b in (HARDWARE_ID + "\0\0").encode("utf-16-le"))
    interface = ("HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Control\\DeviceClasses\\%s\\##?#%s#%s"
                 % (COM_PORT_INTERFACE, INSTANCE.replace("\\", "#"), COM_PORT_INTERFACE))
    link = ("\\\\?\\" + INSTANCE.replace("\\", "#") + "#" + COM_PORT_INTERFACE).lower()
    return "\n".join([
        "[%s]" % device, '"ClassGUID"="%s"' % PORTS_CLASS, '"HardwareID"=hex(7):' + hardware_ids, "",
        "[%s\\Device Parameters]" % device, '"PortName"="%s"' % PORT, "",
        "[%s]" % interface, '"DeviceInstance"=' + string(INSTANCE), "",
        "[%s\\#]" % interface, '"SymbolicLink"=' + string(link), "",
        "[%s\\#\\Control]" % interface, '"Linked"=dword:00000001', ""])


def stored_serial(settings):
    try:
        with open(settings, encoding="utf-8") as f:
            return json.load(f).get("preferredHubSerial")
    except (OSError, ValueError):
        return None


def one_start(screen, prefix, folder, env, settings):
    """One start as a user makes it; raises Failure for what went wrong."""
    program = wh.Program(prefix, folder, env=env)
    try:
        program.wait(screen.shown, "the window to be shown")
        program.wait(lambda: wh.status_dot(screen.picture(screen.shown()), wh.LIGHT.live),
                     "Pad connected (the Hub found by its USB identity)")
        program.wait(lambda: stored_serial(settings) == SERIAL, "the Hub's serial in the settings", limit=20)
        program.closes_cleanly(screen)
        check(stored_serial(settings) == SERIAL, "the Hub's serial stays in the settings")
    finally:
        program.close()
        # A crash leaves Wine's debugger and its dialog, and maybe the program.
        for pid in prefix.processes("winedbg") + prefix.processes(wh.PROGRAM):
            try:
                os.kill(pid, 9)
            except OSError:
                pass


def run(zip_path, hub_tool, stand_in, starts, scratch):
    screen = wh.Screen()
    hub = prefix = None
    try:
        hub = wh.Hub(hub_tool)
        folder = wh.unpack(zip_path, os.path.join(scratch, FOLDER))
        shutil.copy(stand_in, os.path.join(folder, "cfgmgr32.dll"))
        # Twenty closes: without a window manager to wait for, each takes
        # what the program's own close takes.
        prefix = wh.Prefix(scratch, screen, managed=False)
        prefix.registry("hub-device", hub_device_registry())
        prefix.map_port(PORT, hub.device)
        env = {"WINEDLLOVERRIDES": prefix.env["WINEDLLOVERRIDES"] + ";cfgmgr32=n,b",
               "ZENTIK_CFGMGR32_DEVICES": INSTANCE + "=" + PARENT}
        settings = os.path.join(prefix.app_data(), "zentik-scoreboard", "settings.json")
        failed, took = [], []
        check(not os.path.exists(settings), "no settings before the first start")
        for n in range(1, starts + 1):
            began = time.monotonic()
            try:
                one_start(screen, prefix, folder, env, settings)
            except wh.Failure as failure:
                failed.append(n)
                print("start %d of %d FAILED: %s" % (n, starts, failure), file=sys.stderr)
            took.append(time.monotonic() - began)
        print("%d starts, %.1f s each on average (%.1f s the longest)" % (starts, sum(took) / starts, max(took)))
        check(not failed, "%d of %d starts failed: %s" % (len(failed), starts, " ".join(map(str, failed))))
    finally:
        if prefix:
            prefix.close()
        if hub:
            hub.close()
        screen.close()


def main():
    if len(sys.argv) not in (4, 5):
        print(__doc__, file=sys.stderr)
        return 2
    zip_path, hub_tool, stand_in = sys.argv[1:4]
    starts = int(sys.argv[4]) if len(sys.argv) == 5 else 20
    return wh.main(__doc__, ((zip_path, "the zip"), (hub_tool, "zentik-hub (the Linux build)"),
                             (stand_in, "the stand-in cfgmgr32.dll")),
                   lambda scratch: run(zip_path, hub_tool, stand_in, starts, scratch), "zentik-wine-discovery-")


if __name__ == "__main__":
    sys.exit(main())
