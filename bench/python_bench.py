#!/usr/bin/env python3
"""The Python module against the command, and its threads against one thread.

    python_bench.py TALLORN [SHARED] [--sections N] [--rounds R] [--threads T] [--reaches M]

1. Sections one after another: Section.read and hydraulics at the ten discharges of the release
   run for N sections (default 1,000: the three examples in turn) in this process, against N
   runs of `tallorn run --quiet` (a process each, its files written to a scratch folder). The
   two run in S short rounds (default 25, --section-rounds) of N / S sections each, one after
   the other and in turns first, after a round of each not counted (the first imports, the
   program's first load); the ratio is the median over the rounds of the two times of one
   round, so that a machine whose load drifts, or another process that takes a processor for a
   moment, slows few rounds and both alike. Target: the module at least 10 times faster.
2. Threads: 2,000-point valley sections (bigsection.py of SHARED, default ../shared/bench) read
   and computed at the ten discharges by T threads (default min(4, cores)) against one thread,
   in rounds likewise, checking that every table is the same. Target: at least 0.7 T times
   faster.
3. Reaches with records: M reaches (default 1,000: the three examples in turn, each with three
   years of the Ketchum daily record scaled by a factor of its own, passed as a Series of m3/s),
   each read and its loads computed (tallorn.loads), by T threads against one thread, in
   rounds, checking that every table is the same. Target: at least 0.8 T times faster (3.2 on 4
   threads).

Prints each ratio against its target and exits 1 when one is missed. Run with PYTHONPATH at the
module (build/<dir>/python); build/<dir>/bench/tallorn_python_bench does both.
"""
import argparse
import concurrent.futures
import os
import pathlib
import statistics
import subprocess
import sys
import tempfile
import time
import warnings

import pandas as pd

import tallorn


def spawn_all(program, folders, out):
    """Runs `tallorn run --quiet` on each folder as its own process, one after the other."""
    with open(os.devnull, "w") as null:
        for folder in folders:
            done = subprocess.run([program, "run", "--quiet", folder, "--out", out],
                                  stdin=subprocess.DEVNULL, stdout=null, stderr=null)
            if done.returncode != 0:
                sys.exit(f"tallorn run {folder}: exit status {done.returncode}")


def module_all(folders):
    for folder in folders:
        tallorn.Section.read(folder).hydraulics()


def computed(folder):
    return tallorn.Section.read(folder).hydraulics()


def reach_loads(reach):
    folder, flows = reach
    return tallorn.loads(tallorn.Section.read(folder), flows).summary


def timed(work):
    start = time.perf_counter()
    result = work()
    return time.perf_counter() - start, result


def main():
    root = pathlib.Path(__file__).resolve().parent.parent
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("tallorn", help="the built tallorn program")
    parser.add_argument("shared", nargs="?", default=str(root.parent / "shared" / "bench"),
                        help="the folder of bigsection.py")
    parser.add_argument("--sections", type=int, default=1000)
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--section-rounds", type=int, default=25,
                        help="rounds of the sections one after another, module against processes")
    parser.add_argument("--threads", type=int, default=min(4, os.cpu_count() or 1))
    parser.add_argument("--valleys", type=int, default=16,
                        help="2,000-point valley sections of each round of the threads")
    parser.add_argument("--reaches", type=int, default=1000,
                        help="reaches with a daily record of each round of the records")
    args = parser.parse_args()
    warnings.simplefilter("ignore", tallorn.TallornWarning)
    examples = [str(root / "examples" / name)
                for name in ("rosebud-creek", "big-wood-river", "mountain-torrent")]
    folders = [examples[i % 3] for i in range(args.sections)]
    missed = False

    with tempfile.TemporaryDirectory() as work:
        rounds = args.section_rounds
        per_round = max(1, len(folders) // rounds)
        module_all(examples)
        spawn_all(args.tallorn, examples, work)
        module_times, process_times = [], []
        for r in range(rounds):
            chunk = folders[r * per_round:(r + 1) * per_round]
            if r % 2 == 0:
                module_times.append(timed(lambda: module_all(chunk))[0])
                process_times.append(timed(lambda: spawn_all(args.tallorn, chunk, work))[0])
            else:
                process_times.append(timed(lambda: spawn_all(args.tallorn, chunk, work))[0])
                module_times.append(timed(lambda: module_all(chunk))[0])
        ratios = sorted(p / m for p, m in zip(process_times, module_times))
        ratio = statistics.median(ratios)
        scale = len(folders) / per_round
        print(f"{len(folders)} sections, Section.read + hydraulics at the ten discharges: "
              f"module {statistics.median(module_times) * scale:.3f} s, "
              f"tallorn run --quiet {statistics.median(process_times) * scale:.3f} s "
              f"(medians of {rounds} rounds of {per_round}, scaled to {len(folders)}; ratios "
              f"of the rounds {ratios[0]:.2f} to {ratios[-1]:.2f})")
        print(f"  module / processes: {ratio:.2f} times faster (target at least 10)")
        missed |= ratio < 10

        valleys = []
        for i in range(args.valleys):
            valley = os.path.join(work, f"valley-{i}")
            # Relief and formula vary so that the sections differ.
            subprocess.run([sys.executable, os.path.join(args.shared, "bigsection.py"), valley,
                            "--points", "2000", "--relief", str(20 + 2 * i)], check=True,
                           stdout=subprocess.DEVNULL)
            valleys.append(valley)
        threads = args.threads
        one_times, many_times = [], []
        reference = [computed(v) for v in valleys]
        with concurrent.futures.ThreadPoolExecutor(threads) as pool:
            for _ in range(args.rounds):
                t1, one = timed(lambda: [computed(v) for v in valleys])
                tn, many = timed(lambda: list(pool.map(computed, valleys)))
                one_times.append(t1)
                many_times.append(tn)
                for a, b, c in zip(reference, one, many):
                    pd.testing.assert_frame_equal(a, b, check_exact=True)
                    pd.testing.assert_frame_equal(a, c, check_exact=True)
        speedup = statistics.median(a / b for a, b in zip(one_times, many_times))
        print(f"{len(valleys)} valley sections of 2,000 points: one thread "
              f"{statistics.median(one_times):.3f} s, {threads} threads "
              f"{statistics.median(many_times):.3f} s (same tables)")
        print(f"  {threads} threads / one: {speedup:.2f} times faster (target at least "
              f"{0.7 * threads:.2f}; {os.cpu_count()} processors seen)")
        missed |= speedup < 0.7 * threads

    # Three hydrological years of the Ketchum record (U.S. Geological Survey gauge 13135500),
    # in m3/s, scaled per reach so that the reaches' discharges differ.
    daily = pd.read_csv(root / "examples" / "big-wood-river" / "daily-discharge-13135500.csv",
                        comment="#", parse_dates=["Date"], index_col="Date")
    q = (pd.to_numeric(daily["Disch_cfs"], errors="coerce") * 0.3048**3)["2011-10-01":"2014-09-30"]
    reaches = [(examples[i % 3], q * (0.5 + (i % 7) / 10)) for i in range(args.reaches)]
    one_times, many_times = [], []
    reference = [reach_loads(r) for r in reaches]
    with concurrent.futures.ThreadPoolExecutor(threads) as pool:
        for _ in range(args.rounds):
            t1, one = timed(lambda: [reach_loads(r) for r in reaches])
            tn, many = timed(lambda: list(pool.map(reach_loads, reaches)))
            one_times.append(t1)
            many_times.append(tn)
            for a, b, c in zip(reference, one, many):
                pd.testing.assert_frame_equal(a, b, check_exact=True)
                pd.testing.assert_frame_equal(a, c, check_exact=True)
    speedup = statistics.median(a / b for a, b in zip(one_times, many_times))
    print(f"{len(reaches)} reaches, Section.read + loads of {len(q)} days passed as a Series: "
          f"one thread {statistics.median(one_times):.3f} s, {threads} threads "
          f"{statistics.median(many_times):.3f} s (same tables)")
    print(f"  {threads} threads / one: {speedup:.2f} times faster (target at least "
          f"{0.8 * threads:.2f})")
    missed |= speedup < 0.8 * threads
    return 1 if missed else 0


if __name__ == "__main__":
    sys.exit(main())
