#!/usr/bin/env python3
"""Runs the Win32 COM-port test program under Wine against a live line.

Makes a pseudo-terminal, maps a Wine COM port to its device side (the
dosdevices link and the Ports registry key), plays a device on the
controlling side that sends the bytes 0..255 over and over, and runs the
test program with ZENTIK_TEST_COM naming the port.

    serial_port_win_pty.py build/mingw/tests/core_serial_port_win_test.exe [gtest args...]
"""

import os
import pty
import subprocess
import sys
import threading
import time
import tty

COM = os.environ.get("ZENTIK_TEST_COM_NAME", "COM9")
HERE = os.path.dirname(os.path.abspath(__file__))
WINE_RUN = os.path.join(HERE, "..", "..", "scripts", "wine-run.sh")


def main() -> int:
    if len(sys.argv) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    prefix = os.environ.get("ZENTIK_WINEPREFIX", os.path.expanduser("~/.cache/zentik-wine"))
    master, slave = pty.openpty()
    tty.setraw(slave)
    slave_path = os.ttyname(slave)
    os.set_blocking(master, False)

    link = os.path.join(prefix, "dosdevices", COM.lower())
    if os.path.lexists(link):
        os.unlink(link)
    os.symlink(slave_path, link)
    env = dict(os.environ, WINEPREFIX=prefix, WINEDEBUG="-all")
    subprocess.run(["wine", "reg", "add", r"HKLM\Software\Wine\Ports", "/v", COM, "/d", slave_path, "/f"],
                   env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False)

    stop = threading.Event()

    def device() -> None:
        # A device that never stops talking; back-pressure from a full line
        # only delays it, so the count stays unbroken.
        next_value = 0
        while not stop.is_set():
            block = bytes((next_value + i) % 256 for i in range(64))
            try:
                written = os.write(master, block)
                next_value = (next_value + written) % 256
            except BlockingIOError:
                pass
            except OSError:
                return
            try:
                while os.read(master, 4096):  # whatever the program sent
                    pass
            except OSError:
                pass
            time.sleep(0.002)

    sender = threading.Thread(target=device, daemon=True)
    sender.start()
    try:
        env = dict(os.environ, ZENTIK_TEST_COM=COM)
        return subprocess.run([WINE_RUN, *sys.argv[1:]], env=env, check=False).returncode
    finally:
        stop.set()
        sender.join(timeout=1)
        os.unlink(link)
        os.close(master)
        os.close(slave)


if __name__ == "__main__":
    sys.exit(main())
