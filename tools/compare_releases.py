#!/usr/bin/env python3
"""Runs the programs of two builds side by side on the project's input sets and reports every
difference in what they leave: exit status, standard output, standard error and the bytes of
every file they write.

    tools/compare_releases.py [--only release|tallorn] [--timeout SECONDS] OLD NEW

OLD and NEW are each a build folder (build/release: the programs are taken from
apps/release/Tallorn-V3, apps/release/Tallorn-V2 and apps/tallorn/tallorn) or a folder that
holds Tallorn-V3, Tallorn-V2 and tallorn themselves. When either folder has no tallorn, the
runs of tallorn are skipped with a note and the release programs are still compared.

The release programs Tallorn-V3 and Tallorn-V2 run on every input set: the examples, the
end-to-end fixtures and the fuzz seeds and regression inputs of the whole-run targets (three
files joined with the record separator 0x1e), and rosebud-creek with its flow data naming a
formula that is no keyword of the release programs: one only the study computes ("WP2006",
"wp2006", "wc2003", "recking2013") or none at all ("Einstein"), which both refuse alike.

The command tallorn runs on the examples rosebud-creek, mountain-torrent and big-wood-river:
  run DIR --out OUT         with the ten discharges of the release run; with --discharges
                            listing values from the foot to the top of the section's rating
                            curve; with --discharges @FILE whose last value lies past the top
                            (the others are still computed, the status is 1); with each
                            --formula mpm, vaw, sj and rickenmann (one the flow data cannot
                            serve is refused: its message and status are compared); with
                            --resistance vpe; with --k-main 30
  report DIR --out OUT/report.html
                            on each example, and on big-wood-river with its --flows,
                            --gaugings and --samples as well
  fit DIR --gaugings G --samples S --out OUT     on big-wood-river, with its samples and with
                                                 its samples dated (samples-dated.txt)
  yield DIR --flows F --out OUT                  on big-wood-river
  run section --out OUT                          on each flow data of a formula the release
                                                 programs do not accept (see below)

Each run has one scratch folder, the same for both builds: the inputs are laid in it, the old
build runs in it (stdin closed, a time limit), every file left in it is read, it is emptied
and laid again, and the new build runs in it with the same arguments. So both see the same
paths, and a path that a program writes into its output (the folder of the results, the files
of a report) is no difference. Every file in the scratch folder is compared, those of the
output folder and any written elsewhere in it, and so are the folders it holds.

Prints one line per difference: the program with its arguments (the output folder shown as
OUT) or the input set, and what differs: the exit status, the standard output, the standard
error or a file by name, with the first line that differs. Closes with
`compare: N runs, M differences`. Exit status: 0 nothing differs, 1 something differs, 2 a
wrong command line or a folder without the programs to compare.
"""
import argparse
import dataclasses
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile

ROOT = pathlib.Path(__file__).resolve().parent.parent
RELEASE_INPUTS = ("flowData.dat", "crosssection1.dat", "crosssection2.dat")
RELEASE_PROGRAMS = ("Tallorn-V3", "Tallorn-V2")
# Where a build folder keeps each program.
BUILD_PLACE = {"Tallorn-V3": "apps/release", "Tallorn-V2": "apps/release",
               "tallorn": "apps/tallorn"}

EXAMPLES = ("rosebud-creek", "mountain-torrent", "big-wood-river")
FIELD = "big-wood-river"
FLOWS = f"examples/{FIELD}/daily-discharge-13135500.csv"
GAUGINGS = f"examples/{FIELD}/gaugings.txt"
SAMPLES = f"examples/{FIELD}/samples.txt"
DATED_SAMPLES = f"examples/{FIELD}/samples-dated.txt"
# Discharges in m3/s from near the foot to near the top of each example's rating curve (they
# reach 816, 1921 and 565 m3/s), and one past the top.
SPANS = {
    "rosebud-creek": ("0.01,0.5,2,6,20,80,300,800", "900"),
    "mountain-torrent": ("0.02,0.2,1,5,18,60,250,1000,1900", "2000"),
    "big-wood-river": ("0.01,0.5,3,10,25,60,150,400,560", "600"),
}
FORMULAS = ("mpm", "vaw", "sj", "rickenmann")
# Formula words of flowData.dat that no release program accepts: formulas of the study alone, under
# their names and slugs, and a formula of none; laid in place of rosebud-creek's "MPM".
STRANGER_KEYWORDS = ('"WP2006"', '"wp2006"', '"wc2003"', '"recking2013"', '"Einstein"')
STRANGER_BASE = "rosebud-creek"
OUT = "{out}"  # stands for the output folder in the arguments of a run
MISSING = object()


@dataclasses.dataclass
class Case:
    program: str
    title: str  # names the run in a line of difference
    args: list  # arguments after the program, OUT standing for the output folder
    files: dict  # path in the scratch folder -> bytes laid there before the run
    folders: tuple = ()  # folders made in the scratch folder before the run


@dataclasses.dataclass
class Outcome:
    status: object
    stdout: bytes
    stderr: bytes
    files: dict  # path in the scratch folder -> bytes, or None for a folder


def release_cases():
    def sets():
        for parent in (ROOT / "examples", ROOT / "tests" / "apps" / "e2e" / "fixtures"):
            for folder in sorted(p for p in parent.iterdir() if p.is_dir()):
                yield str(folder.relative_to(ROOT)), {n: (folder / n).read_bytes()
                                                      for n in RELEASE_INPUTS
                                                      if (folder / n).exists()}
        for kind in ("seeds", "regressions"):
            for target in ("fuzz_run", "fuzz_pipeline"):
                folder = ROOT / "fuzz" / kind / target
                if not folder.is_dir():
                    continue
                for seed in sorted(folder.iterdir()):
                    parts = seed.read_bytes().split(b"\x1e", 2)
                    parts += [b""] * (3 - len(parts))
                    yield str(seed.relative_to(ROOT)), dict(zip(RELEASE_INPUTS, parts))

    for name, files in list(sets()) + list(stranger_sets()):
        for program in RELEASE_PROGRAMS:
            yield Case(program, f"{program} {name}", [], files)


def stranger_sets():
    """rosebud-creek's input set with its formula keyword replaced by each of STRANGER_KEYWORDS."""
    folder = ROOT / "examples" / STRANGER_BASE
    files = {n: (folder / n).read_bytes() for n in RELEASE_INPUTS}
    for keyword in STRANGER_KEYWORDS:
        laid = dict(files)
        laid["flowData.dat"] = files["flowData.dat"].replace(b'"MPM"', keyword.encode())
        assert laid["flowData.dat"] != files["flowData.dat"], "the example names no \"MPM\""
        yield f"examples/{STRANGER_BASE} with {keyword}", laid


def example_files(name):
    """The files of an example, laid at the same relative place as in the repository."""
    folder = ROOT / "examples" / name
    return {f"examples/{name}/{p.name}": p.read_bytes() for p in sorted(folder.iterdir())
            if p.is_file()}


def tallorn_cases():
    def case(args, files, folders=()):
        shown = " ".join(a.replace(OUT, "OUT") for a in args)
        return Case("tallorn", f"tallorn {shown}", args, files, folders)

    for name in EXAMPLES:
        section = f"examples/{name}"
        files = example_files(name)
        span, past_top = SPANS[name]
        listed = dict(files)
        listed["discharges.txt"] = "".join(f"{q}\n" for q in span.split(",") + [past_top]).encode()
        yield case(["run", section, "--out", OUT], files)
        yield case(["run", section, "--out", OUT, "--discharges", span], files)
        yield case(["run", section, "--out", OUT, "--discharges", "@discharges.txt"], listed)
        for formula in FORMULAS:
            yield case(["run", section, "--out", OUT, "--formula", formula], files)
        yield case(["run", section, "--out", OUT, "--resistance", "vpe"], files)
        yield case(["run", section, "--out", OUT, "--k-main", "30"], files)
        yield case(["report", section, "--out", f"{OUT}/report.html"], files, ("out",))
    for name, laid in stranger_sets():
        run_case = case(["run", "section", "--out", OUT],
                        {f"section/{n}": content for n, content in laid.items()})
        run_case.title += f" ({name})"
        yield run_case
    section, files = f"examples/{FIELD}", example_files(FIELD)
    yield case(["report", section, "--flows", FLOWS, "--gaugings", GAUGINGS, "--samples", SAMPLES,
                "--out", f"{OUT}/report.html"], files, ("out",))
    for samples in (SAMPLES, DATED_SAMPLES):
        yield case(["fit", section, "--gaugings", GAUGINGS, "--samples", samples, "--out", OUT],
                   files)
    yield case(["yield", section, "--flows", FLOWS, "--out", OUT], files)


def empty(folder):
    for entry in folder.iterdir():
        if entry.is_dir() and not entry.is_symlink():
            shutil.rmtree(entry)
        else:
            entry.unlink()


def contents(folder):
    """Every file (its bytes) and every folder (None) below the folder, by relative path."""
    found = {}
    for base, folders, files in os.walk(folder):
        here = pathlib.Path(base)
        for name in folders:
            found[(here / name).relative_to(folder).as_posix() + "/"] = None
        for name in files:
            path = here / name
            found[path.relative_to(folder).as_posix()] = path.read_bytes()
    return found


def run(program, case, work, timeout):
    empty(work)
    for name in case.folders:
        (work / name).mkdir(parents=True, exist_ok=True)
    for name, content in case.files.items():
        path = work / name
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_bytes(content)
    argv = [program] + [a.replace(OUT, str(work / "out")) for a in case.args]
    try:
        done = subprocess.run(argv, cwd=work, stdin=subprocess.DEVNULL, capture_output=True,
                              timeout=timeout)
        status, out, err = done.returncode, done.stdout, done.stderr
    except subprocess.TimeoutExpired as expired:
        status = f"timeout after {timeout:g} s"
        out, err = expired.stdout or b"", expired.stderr or b""
    return Outcome(status, out, err, contents(work))


def first_difference(old, new):
    """Where two texts part: the first line that differs, as old / new."""
    a, b = old.splitlines(keepends=True), new.splitlines(keepends=True)
    line = next((i for i, (x, y) in enumerate(zip(a, b)) if x != y), min(len(a), len(b)))

    def shown(lines):
        return repr(lines[line][:100]) if line < len(lines) else "end of text"

    return f"line {line + 1}: {shown(a)} / {shown(b)}"


def differences(old, new):
    if old.status != new.status:
        yield f"exit status differs: {old.status} / {new.status}"
    for what, a, b in (("standard output", old.stdout, new.stdout),
                       ("standard error", old.stderr, new.stderr)):
        if a != b:
            yield f"{what} differs: {first_difference(a, b)}"
    for name in sorted(set(old.files) | set(new.files)):
        a, b = old.files.get(name, MISSING), new.files.get(name, MISSING)
        if b is MISSING:
            yield f"{name} left by the old build only"
        elif a is MISSING:
            yield f"{name} left by the new build only"
        elif a != b:
            yield f"{name} differs: {first_difference(a, b)}"


def find(folder, program):
    """The program in a folder that holds it or in a build folder, or None."""
    for place in (folder / program, folder / BUILD_PLACE[program] / program):
        if place.is_file() and os.access(place, os.X_OK):
            return place
    return None


def main():
    parser = argparse.ArgumentParser(
        description=__doc__.split("\n\n")[0],
        usage="%(prog)s [--only release|tallorn] [--timeout SECONDS] OLD NEW")
    parser.add_argument("old", type=pathlib.Path, help="folder of the old build or its programs")
    parser.add_argument("new", type=pathlib.Path, help="folder of the new build or its programs")
    parser.add_argument("--only", choices=("release", "tallorn"),
                        help="compare only the release programs or only tallorn")
    parser.add_argument("--timeout", type=float, default=300, metavar="SECONDS",
                        help="time limit of one run of a program (default: 300)")
    options = parser.parse_args()
    for folder in (options.old, options.new):
        if not folder.is_dir():
            parser.error(f"{folder} is not a folder")

    folders = (options.old, options.new)
    found = {name: tuple(find(folder.resolve(), name) for folder in folders)
             for name in BUILD_PLACE}

    def lacking(name):
        """The folders, old and new, that hold no such program."""
        return " and ".join(str(folder) for folder, program in zip(folders, found[name])
                            if program is None)

    cases = []
    if options.only != "tallorn":
        for name in RELEASE_PROGRAMS:
            if lacking(name):
                parser.error(f"{lacking(name)} holds no {name}, nor {BUILD_PLACE[name]}/{name}")
        cases += release_cases()
    if options.only != "release":
        if not lacking("tallorn"):
            cases += tallorn_cases()
        elif options.only == "tallorn":
            parser.error(f"{lacking('tallorn')} holds no tallorn, nor apps/tallorn/tallorn")
        else:
            print(f"note: {lacking('tallorn')} holds no tallorn; the runs of tallorn are skipped")

    count = 0
    with tempfile.TemporaryDirectory(prefix="compare-") as scratch:
        work = pathlib.Path(scratch)
        for case in cases:
            old_program, new_program = found[case.program]
            old = run(old_program, case, work, options.timeout)
            new = run(new_program, case, work, options.timeout)
            for line in differences(old, new):
                count += 1
                print(f"{case.title}: {line}")
    print(f"compare: {len(cases)} runs, {count} differences")
    return 1 if count else 0


if __name__ == "__main__":
    sys.exit(main())
