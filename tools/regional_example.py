#!/usr/bin/env python3
"""The regional model at the Big Wood River section: predicted without its samples, then with
3, 10 and all of its samples as the site's effect, each scored against all the measured samples.
The samples file is ordered by discharge; 3 and 10 are taken evenly spread over it (the first,
the last and those between at equal steps of rank), as a campaign over the range of flows would
take them. Runs a built tallorn.

    tools/regional_example.py TALLORN REGIONAL_CSV [SECTION]

Prints a Markdown table: samples used, their weight, the share of the measured samples within a
factor 2 of p50, the median log10(p50 / measured) and the share inside the 90 % band.
"""
import csv
import math
import pathlib
import subprocess
import sys
import tempfile


def samples_of(path):
    rows = []
    header = True
    for line in pathlib.Path(path).read_text().splitlines():
        if not line.strip() or line.lstrip().startswith("#"):
            continue
        if header:
            header = False
            continue
        q, load = line.split()[:2]
        rows.append((float(q), float(load)))
    return rows


def main():
    tallorn, model = sys.argv[1], sys.argv[2]
    section = pathlib.Path(sys.argv[3] if len(sys.argv) > 3 else
                           pathlib.Path(__file__).resolve().parent.parent / "examples" /
                           "big-wood-river")
    measured = samples_of(section / "samples.txt")
    discharges = sorted({q for q, _ in measured})
    print("| site's samples used | their weight | within x2 | median log10(p50/measured) "
          "| inside the 90 % band |")
    print("|---|---|---|---|---|")
    with tempfile.TemporaryDirectory() as work:
        work = pathlib.Path(work)
        (work / "discharges.txt").write_text("\n".join(repr(q) for q in discharges) + "\n")
        for used in (0, 3, 10, len(measured)):
            args = [tallorn, "run", str(section), "--out", str(work), "--quiet",
                    "--grain-sizes", str(section / "surface-grain-sizes.txt"),
                    "--resistance", "vpe", "--regional", model,
                    "--discharges", "@" + str(work / "discharges.txt")]
            if used:
                subset = work / "subset.txt"
                picked = [measured[round(i * (len(measured) - 1) / (used - 1))]
                          for i in range(used)]
                subset.write_text("discharge_m3s bedload_kg_s\n" + "".join(
                    f"{q!r} {load!r}\n" for q, load in picked))
                args += ["--samples", str(subset)]
            subprocess.run(args, check=True, stderr=subprocess.DEVNULL)
            with open(work / "regional-capacities.csv") as f:
                rows = {float(r["discharge_m3s"]): r for r in csv.DictReader(f)}
            ratios, inside = [], 0
            for q, load in measured:
                r = rows[q]
                ratios.append(math.log10(float(r["p50_kg_s"]) / load))
                inside += float(r["p05_kg_s"]) <= load <= float(r["p95_kg_s"])
            weight = float(next(iter(rows.values()))["site_weight"])
            within = sum(abs(x) <= math.log10(2) for x in ratios) / len(ratios)
            ratios.sort()
            median = ratios[len(ratios) // 2] if len(ratios) % 2 else \
                0.5 * (ratios[len(ratios) // 2 - 1] + ratios[len(ratios) // 2])
            label = "none" if used == 0 else ("all " + str(used) if used == len(measured)
                                               else str(used) + " spread over the range")
            print(f"| {label} | {weight:.3f} | {100 * within:.0f} % | {median:+.2f} | "
                  f"{100 * inside / len(measured):.0f} % |")


if __name__ == "__main__":
    main()
