#!/usr/bin/env python3
"""Runs two builds of the release programs side by side on every input set of the project and
reports any difference in what they leave: exit status, standard output and error, and the
bytes of each result file.

    tools/compare_releases.py OLD_BIN_DIR NEW_BIN_DIR

Each BIN_DIR holds Tallorn-V3 and Tallorn-V2. The input sets are the examples, the end-to-end
fixtures and the fuzz seeds and regression inputs of the whole-run targets (three files joined
with the record separator 0x1e). Prints one line per difference and a closing count; exits 1
when anything differs.
"""
import os
import pathlib
import subprocess
import sys
import tempfile

ROOT = pathlib.Path(__file__).resolve().parent.parent
INPUTS = ("flowData.dat", "crosssection1.dat", "crosssection2.dat")
RESULTS = ("ratingCurve.cvs", "hydVar.txt", "Bedload-Output.txt")


def input_sets():
    for parent in (ROOT / "examples", ROOT / "tests" / "apps" / "e2e" / "fixtures"):
        for folder in sorted(p for p in parent.iterdir() if p.is_dir()):
            yield str(folder.relative_to(ROOT)), {n: (folder / n).read_bytes()
                                                  for n in INPUTS if (folder / n).exists()}
    for kind in ("seeds", "regressions"):
        for target in ("fuzz_run", "fuzz_pipeline"):
            folder = ROOT / "fuzz" / kind / target
            if not folder.is_dir():
                continue
            for seed in sorted(folder.iterdir()):
                parts = seed.read_bytes().split(b"\x1e", 2)
                parts += [b""] * (3 - len(parts))
                yield str(seed.relative_to(ROOT)), dict(zip(INPUTS, parts))


def run(program, files):
    with tempfile.TemporaryDirectory() as work:
        for name, content in files.items():
            pathlib.Path(work, name).write_bytes(content)
        try:
            done = subprocess.run([program], cwd=work, stdin=subprocess.DEVNULL,
                                  capture_output=True, timeout=300)
            status = done.returncode
            out, err = done.stdout, done.stderr
        except subprocess.TimeoutExpired:
            status, out, err = "timeout", b"", b""
        results = {}
        for name in RESULTS:
            path = pathlib.Path(work, name)
            results[name] = path.read_bytes() if path.is_file() else None
        return status, out, err, results


def main():
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    old, new = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    differences = 0
    compared = 0
    for name, files in input_sets():
        for program in ("Tallorn-V3", "Tallorn-V2"):
            a = run(os.path.join(old, program), files)
            b = run(os.path.join(new, program), files)
            compared += 1
            for what, x, y in (("exit status", a[0], b[0]), ("standard output", a[1], b[1]),
                               ("standard error", a[2], b[2])):
                if x != y:
                    differences += 1
                    print(f"{program} {name}: {what} differs: {x!r} / {y!r}")
            for result in RESULTS:
                if a[3][result] != b[3][result]:
                    differences += 1
                    print(f"{program} {name}: {result} differs")
    print(f"compare: {compared} runs, {differences} differences")
    return 1 if differences else 0


if __name__ == "__main__":
    sys.exit(main())
