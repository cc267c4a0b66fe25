#!/usr/bin/env python3
"""Gathers the hydraulics.csv files that `tallorn run` wrote in many section folders into one
summary table on standard output: one row per section, at the largest discharge of each file.

    tools/gather_hydraulics.py FOLDER [FOLDER ...] > sections.csv

Columns: section, then every column of the hydraulics.csv files (names end with their unit), in
the order they first appear; a section without a column (a formula its flow data do not allow)
leaves it empty. A folder without hydraulics.csv is reported on standard error and left out; the
exit status is 1 then.
"""
import csv
import pathlib
import sys


def main(folders):
    if not folders:
        print(__doc__, file=sys.stderr)
        return 2
    gathered = []
    columns = ["section"]
    missing = 0
    for folder in folders:
        path = pathlib.Path(folder) / "hydraulics.csv"
        if not path.is_file():
            print(f"gather: {path} does not exist", file=sys.stderr)
            missing += 1
            continue
        with path.open(newline="") as f:
            rows = list(csv.DictReader(f))
        if not rows:
            print(f"gather: {path} holds no discharge", file=sys.stderr)
            missing += 1
            continue
        last = max(rows, key=lambda r: float(r["discharge_m3s"]))
        columns += [name for name in last if name not in columns]
        gathered.append({"section": folder, **last})
    if gathered:
        writer = csv.DictWriter(sys.stdout, columns, restval="", lineterminator="\n")
        writer.writeheader()
        writer.writerows(gathered)
    return 1 if missing else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
