"""tools/compare_releases.py against builds that differ on purpose: the "old" build is a build
folder (apps/release/..., apps/tallorn/tallorn) of this build's programs, the "new" one a flat
folder whose tallorn wraps this build's and changes four runs in four ways (one byte more in a
result file, a line more on standard error, another exit status, a file more). The tool must
name exactly these, count them, exit 1; skip tallorn with a note when a folder lacks it; and
exit 2 on a wrong command line.

    compare_releases_test.py TALLORN_V3 TALLORN_V2 TALLORN
"""
import pathlib
import subprocess
import sys
import tempfile

ROOT = pathlib.Path(__file__).resolve().parent.parent.parent
TOOL = ROOT / "tools" / "compare_releases.py"
sys.path.insert(0, str(TOOL.parent))
import compare_releases  # noqa: E402  (the lists of runs, to count them)

WRAPPER = """#!{python}
import pathlib, subprocess, sys
args = sys.argv[1:]
done = subprocess.run([{real!r}] + args)
out = pathlib.Path(args[args.index("--out") + 1]) if "--out" in args else None
if args[0] == "run" and "--k-main" in args:
    with open(out / "hydraulics.csv", "ab") as table:
        table.write(b"x")
if args[:2] == ["run", "examples/rosebud-creek"] and args[-2:] == ["--formula", "sj"]:
    sys.stderr.write("one line more\\n")
if args[0] == "fit":
    sys.exit(3)
if args[0] == "yield":
    (out / "extra.txt").write_bytes(b"")
sys.exit(done.returncode)
"""

# The difference lines the wrapper must cause, each by its start.
EXPECTED = [
    "tallorn run examples/big-wood-river --out OUT --k-main 30: out/hydraulics.csv differs: line",
    "tallorn run examples/mountain-torrent --out OUT --k-main 30: out/hydraulics.csv differs: line",
    "tallorn run examples/rosebud-creek --out OUT --formula sj: standard error differs: line 2: "
    "end of text / b'one line more\\n'",
    "tallorn run examples/rosebud-creek --out OUT --k-main 30: out/hydraulics.csv differs: line",
    "tallorn fit examples/big-wood-river --gaugings examples/big-wood-river/gaugings.txt "
    "--samples examples/big-wood-river/samples.txt --out OUT: exit status differs: 0 / 3",
    "tallorn fit examples/big-wood-river --gaugings examples/big-wood-river/gaugings.txt "
    "--samples examples/big-wood-river/samples-dated.txt --out OUT: exit status differs: 0 / 3",
    "tallorn yield examples/big-wood-river --flows "
    "examples/big-wood-river/daily-discharge-13135500.csv --out OUT: "
    "out/extra.txt left by the new build only",
]


def compare(*args):
    done = subprocess.run([sys.executable, str(TOOL), *map(str, args)], stdin=subprocess.DEVNULL,
                          capture_output=True, text=True, timeout=600)
    return done.returncode, done.stdout.splitlines(), done.stderr


def link(folder, programs):
    folder.mkdir(parents=True)
    for name, target in programs.items():
        (folder / name).symlink_to(target)


def check(v3, v2, tallorn, work):
    problems = []
    old, new, bare = work / "old", work / "new", work / "bare"
    link(old / "apps" / "release", {"Tallorn-V3": v3, "Tallorn-V2": v2})
    link(old / "apps" / "tallorn", {"tallorn": tallorn})
    link(new, {"Tallorn-V3": v3, "Tallorn-V2": v2})
    link(bare, {"Tallorn-V3": v3, "Tallorn-V2": v2})
    wrapper = new / "tallorn"
    wrapper.write_text(WRAPPER.format(python=sys.executable, real=str(tallorn)))
    wrapper.chmod(0o755)
    tallorn_runs = len(list(compare_releases.tallorn_cases()))
    release_runs = len(list(compare_releases.release_cases()))

    status, lines, errors = compare("--only", "tallorn", old, new)
    count = f"compare: {tallorn_runs} runs, {len(EXPECTED)} differences"
    if status != 1 or not lines or lines[-1] != count:
        problems.append(f"changed tallorn: status {status}, last line {lines[-1:]}, not {count!r}"
                        f" {errors}")
    found = lines[:-1]
    if len(found) != len(EXPECTED) or not all(
            line.startswith(start) for line, start in zip(sorted(found), sorted(EXPECTED))):
        problems.append(f"changed tallorn: difference lines {found}")
    if found and not all(line.startswith("tallorn ") for line in found):
        problems.append("changed tallorn: a line that is not about tallorn")

    status, lines, errors = compare(old, bare)
    note = f"note: {bare} holds no tallorn; the runs of tallorn are skipped"
    count = f"compare: {release_runs} runs, 0 differences"
    if status != 0 or lines != [note, count]:
        problems.append(f"no tallorn: status {status}, lines {lines}, not {[note, count]} {errors}")

    for args in (("--only", "tallorn", old, bare), (old, work / "none"), (old,),
                 ("--only", "both", old, new)):
        status, lines, errors = compare(*args)
        if status != 2:
            problems.append(f"{args}: status {status}, not 2 {lines}")
    return problems


def main():
    v3, v2, tallorn = (pathlib.Path(p).resolve() for p in sys.argv[1:4])
    with tempfile.TemporaryDirectory() as work:
        problems = check(v3, v2, tallorn, pathlib.Path(work))
    for problem in problems:
        print(f"FAIL compare_releases: {problem}")
    if not problems:
        print("ok   compare_releases")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
