#!/usr/bin/env python3
"""Instructions of Tallorn-V3 against the exact-arithmetic floor of the rating curve.

    bench/instruction_floor.py TALLORN_V3 [SHARED_BENCH_DIR] [--points N]

Builds the floor program (floor-lean.cpp of SHARED_BENCH_DIR, default ../shared/bench beside
the repository) with the project's floating-point flags, writes a valley of N surveyed points
(5000) with bigsection.py in two zone layouts (floodplains outside the channel zone; the whole
section as channel zone, limits -1 and 1251, banks 610 and 640), and counts the instructions
of both programs on each under callgrind (valgrind's instruction counts do not move with the
machine's load as times do). Prints both counts and their ratio for each layout against the
target of 1.05, and exits 1 when a ratio is above it.
"""
import argparse
import os
import pathlib
import re
import shutil
import subprocess
import sys
import tempfile

TARGET = 1.05


def instructions(program, folder):
    done = subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=/dev/null",
                           program, "."], cwd=folder, stdin=subprocess.DEVNULL,
                          stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True, check=False)
    found = re.search(r"Collected : (\d+)", done.stderr)
    if not found:
        sys.exit(f"no instruction count from {program}: {done.stderr[-400:]}")
    return int(found.group(1))


def main():
    root = pathlib.Path(__file__).resolve().parent.parent
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("release", help="the Tallorn-V3 program")
    parser.add_argument("shared", nargs="?", default=str(root.parent / "shared" / "bench"),
                        help="the folder of floor-lean.cpp and bigsection.py")
    parser.add_argument("--points", type=int, default=5000, help="surveyed points of the valley")
    args = parser.parse_args()
    release = os.path.abspath(args.release)
    shared = pathlib.Path(args.shared)
    points = args.points
    if shutil.which("valgrind") is None:
        sys.exit("valgrind is needed (Debian: valgrind)")
    with tempfile.TemporaryDirectory() as work:
        floor = os.path.join(work, "floor-lean")
        subprocess.run(["g++", "-O2", "-ffp-contract=off", "-o", floor,
                        str(shared / "floor-lean.cpp")], check=True)
        valley = os.path.join(work, "valley")
        subprocess.run([sys.executable, str(shared / "bigsection.py"), valley, "--points",
                        str(points), "--relief", "50"], check=True, stdout=subprocess.DEVNULL)
        channel = os.path.join(work, "channel-zone")
        shutil.copytree(valley, channel)
        pathlib.Path(channel, "crosssection2.dat").write_text("Zones\nZ -1 1251 610 640\n")
        missed = False
        for name, folder in (("floodplains outside the channel zone", valley),
                             ("the whole section as channel zone", channel)):
            ours = instructions(release, folder)
            yardstick = instructions(floor, folder)
            ratio = ours / yardstick
            missed = missed or ratio > TARGET
            print(f"{name}: Tallorn-V3 {ours:.3e}, floor {yardstick:.3e} instructions, "
                  f"ratio {ratio:.3f} (target at most {TARGET})")
    return 1 if missed else 0


if __name__ == "__main__":
    sys.exit(main())
