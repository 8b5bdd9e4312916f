#!/usr/bin/env python3
"""Runs the Win32 COM-port test program under Wine against live lines.

Makes four pseudo-terminals and maps a Wine COM port to the device side of
each (the dosdevices link and the Ports registry key), plays the devices on
the controlling sides and runs the test program with environment variables
naming the ports:

  ZENTIK_TEST_COM          a device that sends the bytes 0..255 over and over
  ZENTIK_TEST_SILENT_COM   a device that never sends anything
  ZENTIK_TEST_HANGUP_COM   a device that goes away (its line hangs up) once
                           the file ZENTIK_TEST_HANGUP_FLAG (a Windows path)
                           has been created
  ZENTIK_TEST_ANSWERING_COM  a device that answers each time the file
                           ZENTIK_TEST_ASK_FLAG (a Windows path) is created:
                           it removes the file and, 0.2 s later, sends 16
                           bytes in one write, each the number of its answers
                           so far (1, 2, ...)

    serial_port_win_pty.py build/mingw/bin/core_serial_port_win_test.exe [gtest args...]
"""

import os
import pty
import subprocess
import sys
import tempfile
import threading
import time
import tty

HERE = os.path.dirname(os.path.abspath(__file__))
WINE_RUN = os.path.join(HERE, "..", "..", "scripts", "wine-run.sh")
PORTS = {"talking": "COM9", "silent": "COM8", "hangup": "COM7", "answering": "COM6"}
ANSWER_DELAY = 0.2  # long enough for the asking program to be waiting in its read
ANSWER_SIZE = 16


def main() -> int:
    if len(sys.argv) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    cache = os.environ.get("XDG_CACHE_HOME") or os.path.expanduser("~/.cache")
    prefix = os.environ.get("ZENTIK_WINEPREFIX", os.path.join(cache, "zentik-wine"))
    # The first Wine run makes the project's prefix (and its dosdevices).
    subprocess.run([WINE_RUN, sys.argv[1], "--gtest_list_tests"], stdout=subprocess.DEVNULL, check=False)
    env = dict(os.environ, WINEPREFIX=prefix, WINEDEBUG="-all")
    lines = {}
    links = []
    for role, com in PORTS.items():
        master, slave = pty.openpty()
        tty.setraw(slave)
        os.set_blocking(master, False)
        lines[role] = [master, slave]
        link = os.path.join(prefix, "dosdevices", com.lower())
        if os.path.lexists(link):
            os.unlink(link)
        os.symlink(os.ttyname(slave), link)
        links.append(link)

    scratch = tempfile.mkdtemp(prefix="zentik-wine-pty-")
    reg = os.path.join(scratch, "ports.reg")
    with open(reg, "w") as f:
        f.write("REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\Software\\Wine\\Ports]\n")
        for role, com in PORTS.items():
            f.write('"%s"="%s"\n' % (com, os.ttyname(lines[role][1])))
    subprocess.run(["wine", "regedit", "/S", "Z:" + reg.replace("/", "\\")], env=env,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False)
    flag = os.path.join(scratch, "hangup")
    ask = os.path.join(scratch, "ask")

    stop = threading.Event()

    def devices() -> None:
        next_value = 0
        answers = 0
        answer_at = None
        while not stop.is_set():
            # The talking device; back-pressure from a full line only delays
            # it, so the count stays unbroken.
            block = bytes((next_value + i) % 256 for i in range(64))
            try:
                next_value = (next_value + os.write(lines["talking"][0], block)) % 256
            except BlockingIOError:
                pass
            for role, fds in lines.items():
                try:
                    while fds[0] >= 0 and os.read(fds[0], 4096):  # whatever the program sent
                        pass
                except OSError:
                    pass
            if lines["hangup"][0] >= 0 and os.path.exists(flag):
                os.close(lines["hangup"][0])
                lines["hangup"][0] = -1
            if answer_at is None and os.path.exists(ask):
                os.unlink(ask)
                answer_at = time.monotonic() + ANSWER_DELAY
            if answer_at is not None and time.monotonic() >= answer_at:
                answers = answers % 255 + 1
                os.write(lines["answering"][0], bytes([answers]) * ANSWER_SIZE)
                answer_at = None
            time.sleep(0.002)

    worker = threading.Thread(target=devices, daemon=True)
    worker.start()
    try:
        run_env = dict(os.environ,
                       ZENTIK_TEST_COM=PORTS["talking"],
                       ZENTIK_TEST_SILENT_COM=PORTS["silent"],
                       ZENTIK_TEST_HANGUP_COM=PORTS["hangup"],
                       ZENTIK_TEST_HANGUP_FLAG="Z:" + flag.replace("/", "\\"),
                       ZENTIK_TEST_ANSWERING_COM=PORTS["answering"],
                       ZENTIK_TEST_ASK_FLAG="Z:" + ask.replace("/", "\\"))
        return subprocess.run([WINE_RUN, *sys.argv[1:]], env=run_env, check=False).returncode
    finally:
        stop.set()
        worker.join(timeout=1)
        for link in links:
            os.unlink(link)
        for fds in lines.values():
            for fd in fds:
                if fd >= 0:
                    os.close(fd)
        for name in os.listdir(scratch):
            os.unlink(os.path.join(scratch, name))
        os.rmdir(scratch)


if __name__ == "__main__":
    sys.exit(main())
