#!/usr/bin/env python3
"""build.sh takes the number of build jobs from JOBS: a whole number from 1 is used (the usage
says it), anything else is refused with status 2 and the value, before anything is built."""
import os
import pathlib
import subprocess
import sys

SCRIPT = pathlib.Path(__file__).resolve().parents[2] / "build.sh"


def run(jobs, *arguments):
    env = dict(os.environ, JOBS=jobs)
    return subprocess.run(["bash", str(SCRIPT), *arguments], capture_output=True, text=True,
                          env=env)


def main():
    failures = []
    # (JOBS, arguments, exit status, text on stdout, text on stderr)
    cases = [
        ("3", (), 2, "Builds run 3 jobs at once.", ""),
        ("12", (), 2, "Builds run 12 jobs at once.", ""),
        ("0", ("lint",), 2, "", 'JOBS must be a whole number of build jobs from 1, not "0"'),
        ("two", ("test",), 2, "", 'JOBS must be a whole number of build jobs from 1, not "two"'),
        ("-4", ("example",), 2, "", 'not "-4"'),
    ]
    for jobs, arguments, status, out, err in cases:
        done = run(jobs, *arguments)
        if done.returncode != status or out not in done.stdout or err not in done.stderr:
            failures.append(f"JOBS={jobs} {' '.join(arguments)}: status {done.returncode}, "
                            f"stdout {done.stdout!r}, stderr {done.stderr!r}")
        if err and done.stdout:
            failures.append(f"JOBS={jobs}: something ran before the refusal: {done.stdout!r}")
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
