#!/usr/bin/env python3
"""Checks that every #include of the project points down the layers, never up or sideways.

    tools/check_layers.py [ROOT]

The layers, from the bottom up, and the parts of a layer that stand on one another:

    util
    core        (hydraulics and grains, then geometry, then transport; core/*.hpp beside them)
    io          (legacy, tables, field, records, model, terrain: side by side)
    analysis    (release_run, then study, then calibration, yield and terrain side by side, then loads and regional side by side,
                 then options)
    report
    apps        (release, tallorn, section: side by side)   python (the Python module, beside apps)

A file may include its own folder, any folder of a lower layer, and a lower part of its own
layer; apps and python stand side by side and include none of each other. tests/, fuzz/ and bench/ stand above everything. Prints one line per include that
points up and exits 1 when there is any.
"""
import pathlib
import re
import sys

LAYERS = ["util", "core", "io", "analysis", "report", "apps", "python"]
# The rank of each layer: layers of one rank stand side by side.
RANK = {"util": 0, "core": 1, "io": 2, "analysis": 3, "report": 4, "apps": 5, "python": 5}
# The order of the parts within a layer; parts with the same rank may not include each other.
PARTS = {
    "core": {"hydraulics": 0, "grains": 0, "geometry": 1, "transport": 2},
    "io": {"legacy": 0, "tables": 0, "field": 0, "records": 0, "model": 0, "terrain": 0},
    "analysis": {"release_run": 0, "study": 1, "calibration": 2, "yield": 2, "terrain": 2,
                 "regional": 3, "loads": 3, "options": 4},
    "apps": {"release": 0, "tallorn": 0, "section": 0},
}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def place(path):
    """(layer rank, part rank or None, part name, layer) of a path relative to the root."""
    parts = pathlib.PurePosixPath(path).parts
    if not parts or parts[0] not in LAYERS:
        return None
    layer = parts[0]
    part = parts[1] if len(parts) > 2 else None
    ranks = PARTS.get(layer, {})
    return RANK[layer], ranks.get(part), part, layer


def violations(root):
    for source in sorted(root.rglob("*")):
        if source.suffix not in (".cpp", ".hpp") or "build" in source.relative_to(root).parts:
            continue
        relative = source.relative_to(root).as_posix()
        here = place(relative)
        if here is None:
            continue
        text = source.read_text(errors="replace")
        for included in INCLUDE.findall(text):
            there = place(included)
            if there is None:
                yield f"{relative}: includes \"{included}\", which is not in a layer"
                continue
            if there[0] > here[0]:
                yield f"{relative}: includes \"{included}\" of the higher layer {there[3]}"
            elif there[0] == here[0] and there[3] != here[3]:
                yield f"{relative}: includes \"{included}\" of {there[3]}, beside {here[3]}"
            elif there[0] == here[0] and there[2] != here[2]:
                if here[1] is None or there[1] is None:
                    # core/*.hpp beside the parts: the parts may use them and they the parts
                    # below transport; nothing else is ordered.
                    continue
                if there[1] >= here[1]:
                    yield (f"{relative}: includes \"{included}\" of {there[3]}/"
                           f"{there[2]}, which does not lie below {here[2]}")


def main():
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).parent.parent)
    found = list(violations(root.resolve()))
    for line in found:
        print(line)
    print(f"check_layers: {len(found)} includes pointing up")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
