#!/usr/bin/python3
"""What the Windows program costs under Wine while nothing happens: the CPU
time of the prefix's processes (the program, Wine's server and services)
over a quiet minute, with a Hub sending only its keep-alive frames.

    bench/wine_idle_cost.py [--seconds 60] --zip a.zip [--zip b.zip]

Each zip gets a prefix of its own (as in wine_screen_latency.py, whose X
server, Hub and program it uses); the program is started, left until its
window has been still for a second, and then measured. Prints the CPU
seconds of each build and the machine's load; compare builds within one run.
"""

import argparse
import os
import sys
import tempfile
import time

sys.dont_write_bytecode = True  # no __pycache__ in the checkout
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import wine_screen_latency as bench  # noqa: E402

TICKS = os.sysconf("SC_CLK_TCK")


def prefix_cpu(prefix):
    """CPU seconds so far of each process of the prefix, by pid."""
    mine = ("WINEPREFIX=" + prefix).encode() + b"\0"
    out = {}
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open("/proc/%s/environ" % pid, "rb") as f:
                if mine not in f.read():
                    continue
            with open("/proc/%s/stat" % pid) as f:
                fields = f.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        out[pid] = (int(fields[11]) + int(fields[12])) / TICKS  # utime, stime
    return out


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--seconds", type=float, default=60)
    parser.add_argument("--zip", action="append", required=True, help="may be given more than once")
    args = parser.parse_args()

    scratch = tempfile.mkdtemp(prefix="zentik-wine-idle-")
    screen = None
    programs, hubs, results = [], [], []
    try:
        screen = bench.Screen()
        for number, zip_path in enumerate(args.zip, 1):
            hub = bench.Hub()
            hubs.append(hub)
            programs.append(bench.WindowsProgram("Wine %d" % number, zip_path, os.path.join(scratch, "w%d" % number),
                                                 hub, screen))
        for program, zip_path in zip(programs, args.zip):
            program.start()
            try:
                screen.wait_for_scoreboard(time.monotonic(), program.process.pid)
                screen.still(program.hub, quiet=1.0)
                before, load = prefix_cpu(program.prefix), bench.load()
                end = time.monotonic() + args.seconds
                while time.monotonic() < end:
                    program.hub.keep_alive()
                    program.hub.drain()
                    for _ in screen.events(0.1):
                        pass
                after = prefix_cpu(program.prefix)
                spent = sum(t - before.get(pid, 0) for pid, t in after.items())
                results.append((program.name, zip_path, spent, load))
            finally:
                screen.forget_window()
                program.stop()
    finally:
        bench.close_all((*programs, screen, *hubs), scratch)

    for name, zip_path, spent, load in results:
        print("%-8s %6.2f s CPU in %.0f s idle (load %s)  %s" % (name, spent, args.seconds, load, zip_path))


if __name__ == "__main__":
    main()
