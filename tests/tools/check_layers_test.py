#!/usr/bin/env python3
"""The layer check on small trees made here (an include that points up, one that points
sideways, and sound ones), then on the project itself, which must hold no include that points
up."""
import pathlib
import subprocess
import sys
import tempfile

TOOL = pathlib.Path(__file__).resolve().parents[2] / "tools" / "check_layers.py"


def check(root):
    done = subprocess.run([sys.executable, str(TOOL), str(root)], capture_output=True, text=True)
    return done.returncode, done.stdout


def tree(files):
    folder = tempfile.TemporaryDirectory()
    for name, text in files.items():
        path = pathlib.Path(folder.name, name)
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text(text)
    return folder


def main():
    failures = []
    cases = [
        # (files, expected exit status, texts the report must hold)
        ({"core/geometry/a.hpp": '#include "analysis/study/b.hpp"\n',
          "analysis/study/b.hpp": ""}, 1, ['core/geometry/a.hpp: includes "analysis/study/b.hpp"']),
        ({"analysis/study/a.cpp": '#include "analysis/yield/b.hpp"\n',
          "analysis/yield/b.hpp": ""}, 1, ["which does not lie below study"]),
        ({"io/legacy/a.cpp": '#include "io/records/b.hpp"\n', "io/records/b.hpp": ""}, 1,
         ["io/legacy/a.cpp"]),
        ({"python/m.cpp": '#include "apps/tallorn/b.hpp"\n', "apps/tallorn/b.hpp": ""}, 1,
         ['python/m.cpp: includes "apps/tallorn/b.hpp" of apps, beside python']),
        ({"apps/tallorn/a.cpp": '#include "python/m.hpp"\n', "python/m.hpp": ""}, 1,
         ["of python, beside apps"]),
        ({"python/m.cpp": '#include "analysis/yield/y.hpp"\n#include "report/r.hpp"\n'}, 0,
         ["0 includes pointing up"]),
        ({"apps/tallorn/a.cpp": '#include "report/b.hpp"\n#include "util/c.hpp"\n',
          "analysis/yield/d.cpp": '#include "analysis/study/e.hpp"\n  #  include "core/x.hpp"\n',
          "core/transport/f.cpp": '#include "core/geometry/g.hpp"\n#include <vector>\n',
          "tests/t.cpp": '#include "apps/tallorn/a.cpp"\n'}, 0, ["0 includes pointing up"]),
    ]
    for files, status, texts in cases:
        with tree(files) as root:
            got, out = check(root)
        if got != status or not all(t in out for t in texts):
            failures.append(f"{sorted(files)}: exit {got}, output {out!r}")
    got, out = check(TOOL.parents[1])
    if got != 0:
        failures.append("the project: " + out)
    for f in failures:
        print(f)
    print(f"{len(cases) + 1 - len(failures)} passed, {len(failures)} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
