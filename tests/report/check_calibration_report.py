"""The calibration of the formulas on the report of a surveyed river with gaugings and dated
bedload samples, read back against `tallorn fit` on the same inputs and against the samples file:

- the page parses as XML;
- the markers of the formulas as published carry the loads of fit-samples.csv, those of the power
  law a Q^b with the a and b of fit-calibration.csv, and the scores worked out here from the
  markers of every series (within a factor 2 and 10, median and RMS of log10 of the ratio, each
  prediction counted as max(P, floor)) are the in-sample scores of its row of fit-calibration.csv:
  so the calibrated markers are the fit's predictions;
- every marker stands at its measured load and at its prediction, or at the floor (one tenth of
  the smallest positive load of the samples file) when below it;
- in every panel the bands lie at 2 and 10 times and at a half and a tenth of the 1:1 line, in
  data coordinates recovered from the decade ticks of the axes;
- the best row named is the one with the lowest rms_log10_ratio_out of fit-calibration.csv;
- the scatter of the measurement is the share of same-day pairs within a factor 2, counted here.

    check_calibration_report.py TALLORN EXAMPLE_DIR
"""
import csv
import math
import pathlib
import re
import shutil
import statistics
import subprocess
import sys
import xml.etree.ElementTree as ET

from check_field_report import run

XHTML = "{http://www.w3.org/1999/xhtml}"
SVG = "{http://www.w3.org/2000/svg}"
# Pixel coordinates are written to 0.01 px: over a decade of some 40 px that is 1e-4 of a
# decade, so values read back from the drawing agree to about 3e-4 relative.
PIXEL_TOLERANCE = 2e-3


def samples_of(path: pathlib.Path) -> list:
    """(discharge, load, date) of each sample line."""
    rows = []
    for line in path.read_text().splitlines():
        if not line.strip() or line.lstrip().startswith("#"):
            continue
        fields = line.split()
        if not fields[0][0].isdigit():
            continue
        rows.append((float(fields[0]), float(fields[1]), fields[2]))
    return rows


def same_day_scatter(samples: list) -> float:
    pairs = within = 0
    for i, (_, a, da) in enumerate(samples):
        for _, b, db in samples[i + 1:]:
            if da == db and a > 0 and b > 0:
                pairs += 1
                within += 1 if b / 2 <= a <= 2 * b else 0
    return within / pairs


def scores(pairs: list, floor: float) -> dict:
    """The in-sample scores of (measured, predicted) pairs, as fit-calibration.csv defines them."""
    ratios, w2, w10 = [], 0, 0
    for m, p in pairs:
        p = max(p, floor)
        w2 += 1 if m / 2 <= p <= 2 * m else 0
        w10 += 1 if m / 10 <= p <= 10 * m else 0
        ratios.append(math.log10(p) - math.log10(m))
    n = len(ratios)
    return {"within_factor_2_in": w2 / n, "within_factor_10_in": w10 / n,
            "median_log10_ratio_in": statistics.median(ratios),
            "rms_log10_ratio_in": math.sqrt(sum(r * r for r in ratios) / n)}


def close(a: float, b: float, rel: float) -> bool:
    return abs(a - b) <= rel * max(abs(a), abs(b), 1e-300)


def axis_map(svg, name: str, attribute: str):
    """Pixel -> value of a decade axis, from the positions and labels of its ticks."""
    group = [g for g in svg.iter(SVG + "g") if g.get("class") == name][0]
    ticks = [float(l.get(attribute)) for l in group.iter(SVG + "line")]
    labels = [float("".join(t.itertext())) for t in group.iter(SVG + "text")]
    (p0, v0), (p1, v1) = (ticks[0], labels[0]), (ticks[-1], labels[-1])
    per = (math.log10(v1) - math.log10(v0)) / (p1 - p0)
    return lambda p: 10 ** (math.log10(v0) + (p - p0) * per), labels


def check(tallorn: str, example: pathlib.Path, work: pathlib.Path) -> list:
    for name in ("flowData.dat", "crosssection1.dat", "crosssection2.dat"):
        shutil.copy(example / name, work / name)
    inputs = ["--gaugings", str(example / "gaugings.txt"),
              "--samples", str(example / "samples-dated.txt"),
              "--grain-sizes", str(example / "surface-grain-sizes.txt")]
    for command in ("fit", "report"):
        done = subprocess.run([tallorn, command, str(work)] + inputs, capture_output=True,
                              text=True, timeout=300)
        if done.returncode != 0:
            return [f"tallorn {command} exited {done.returncode}: {done.stdout}{done.stderr}"]
    try:
        root = ET.fromstring((work / "report.html").read_text(encoding="utf-8"))
    except ET.ParseError as error:
        return [f"not well-formed XML: {error}"]
    with open(work / "fit-calibration.csv", newline="") as f:
        rows = list(csv.DictReader(f))
    with open(work / "fit-samples.csv", newline="") as f:
        fitted = list(csv.DictReader(f))
    samples = samples_of(example / "samples-dated.txt")
    floor = min(load for _, load, _ in samples if load > 0) / 10
    problems = []

    # The markers, by series, in the order of the samples.
    series = {}
    for c in root.iter(SVG + "circle"):
        if c.get("class") == "prediction":
            key = (c.get("data-law"), c.get("data-formula"), c.get("data-calibration"))
            series.setdefault(key, []).append(c)
    if not series:
        return ["no prediction markers"]
    laws = {law for law, _, _ in series if law}
    if len(laws) != 1:
        problems.append(f"the panels draw the laws {laws}, not one")
    law = laws.pop() if laws else ""
    by_name = {(r["law"], r["formula"], r["calibration"]): r for r in rows}
    positive = [(q, m) for q, m, _ in samples if m > 0]
    formulas = {f for _, f, _ in series if f}
    expected = {(law, f, c) for f in formulas for c in ("none", "factor+scale")} | {("", "", "power")}
    if set(series) != expected or formulas != {r["formula"] for r in rows if r["formula"]}:
        problems.append(f"series {sorted(series)}")
    for key, markers in sorted(series.items()):
        measured = [float(c.get("data-measured")) for c in markers]
        predicted = [float(c.get("data-predicted")) for c in markers]
        if measured != [m for _, m in positive]:
            problems.append(f"{key}: markers not at the measured loads of the samples")
            continue
        if key[2] == "none":
            column = f"{key[0]}_{key[1]}_kg_s"
            reference = [float(r[column]) for r in fitted if float(r["measured_kg_s"]) > 0]
            if predicted != reference:
                problems.append(f"{key}: predictions differ from {column} of fit-samples.csv")
        if key[2] == "power":
            a, b = float(by_name[key]["a"]), float(by_name[key]["b"])
            if not all(close(p, a * q ** b, 1e-12) for (q, _), p in zip(positive, predicted)):
                problems.append("the power law's markers are not a Q^b")
        row = by_name[key]
        for column, value in scores(list(zip(measured, predicted)), floor).items():
            if not close(value, float(row[column]), 1e-9):
                problems.append(f"{key}: {column} {value} from the markers, {row[column]} in the file")

    # The drawing: markers where their values are, bands at their factors of the 1:1 line.
    panels = [s for s in root.iter(SVG + "svg")
              if any((c.get("id") or "").startswith("clip-calibration-") for c in s.iter(SVG + "clipPath"))]
    if len(panels) != len(formulas) + 1:
        problems.append(f"{len(panels)} panels for {len(formulas)} formulas and the power law")
    for svg in panels:
        name = [c.get("id") for c in svg.iter(SVG + "clipPath")][0]
        to_x, x_labels = axis_map(svg, "xticks", "x1")
        to_y, y_labels = axis_map(svg, "yticks", "y1")
        if x_labels != y_labels:
            problems.append(f"{name}: the axes span different decades")
        for c in svg.iter(SVG + "circle"):
            if c.get("class") != "prediction":
                continue
            m, p = float(c.get("data-measured")), float(c.get("data-predicted"))
            shown = max(p, floor)
            if not close(to_x(float(c.get("cx"))), m, PIXEL_TOLERANCE) or \
                    not close(to_y(float(c.get("cy"))), shown, PIXEL_TOLERANCE) or \
                    (c.get("data-at-floor") == "yes") != (p < floor):
                problems.append(f"{name}: marker {m}, {p} drawn at {c.get('cx')}, {c.get('cy')}")
                break
        bands = {}
        for polygon in svg.iter(SVG + "polygon"):
            if polygon.get("class") == "band":
                points = [tuple(float(v) for v in p.split(",")) for p in polygon.get("points").split()]
                bands[float(polygon.get("data-factor"))] = [(to_x(x), to_y(y)) for x, y in points]
        if sorted(bands) != [2.0, 10.0]:
            problems.append(f"{name}: bands {sorted(bands)}")
        for factor, points in bands.items():
            ratios = [y / x for x, y in points]
            wanted = [1 / factor, 1 / factor, factor, factor]
            if len(points) != 4 or not all(close(r, w, PIXEL_TOLERANCE) for r, w in zip(ratios, wanted)):
                problems.append(f"{name}: band {factor} at ratios {ratios}")
        diagonal = [l for l in svg.iter(SVG + "line") if l.get("class") == "one-to-one"]
        if len(diagonal) != 1 or not all(
                close(to_x(float(diagonal[0].get("x" + k))), to_y(float(diagonal[0].get("y" + k))),
                      PIXEL_TOLERANCE) for k in "12"):
            problems.append(f"{name}: no 1:1 line")

    # The best row and the table.
    # The stack and the best row are choices among the rows, never the best row themselves.
    scored = [r for r in rows if r["rms_log10_ratio_out"] and r["calibration"] not in ("stack", "best")]
    best = min(scored, key=lambda r: float(r["rms_log10_ratio_out"]))
    best_name = "/".join(v for v in (best["law"], best["formula"], best["calibration"]) if v)
    named = [p for p in root.iter(XHTML + "p") if p.get("id") == "calibration-best"]
    if len(named) != 1 or named[0].get("data-row") != best_name or best_name not in "".join(named[0].itertext()):
        problems.append(f"the best row named is not {best_name}")
    table = [t for t in root.iter(XHTML + "table") if t.get("id") == "calibration-scores"]
    if len(table) != 1:
        problems.append("no table calibration-scores")
    else:
        trs = list(table[0].find(XHTML + "tbody").iter(XHTML + "tr"))
        names = ["/".join(v for v in (r["law"], r["formula"], r["calibration"]) if v) for r in rows]
        if [tr.get("data-row") for tr in trs] != names:
            problems.append("the table's rows are not those of fit-calibration.csv")
        marked = [tr.get("data-row") for tr in trs if tr.get("class") == "best"]
        if marked != [best_name]:
            problems.append(f"the table marks {marked} as best")
    share = same_day_scatter(samples)
    scatter = [p for p in root.iter(XHTML + "p") if p.get("id") == "measurement-scatter"]
    if len(scatter) != 1 or not close(float(scatter[0].get("data-share")), share, 1e-12):
        problems.append(f"the scatter of the measurement is not {share}")
    captions = ["".join(f.itertext()) for f in root.iter(XHTML + "figure") if f.get("id") == "calibration-figure"]
    law_words = {"constant": "constant coefficient fitted", "vpe": "variable-power equation"}
    if len(captions) != 1 or law_words.get(law, "?") not in captions[0] or \
            not re.search(r"drawn at the floor: \d+ of the \d+ markers", captions[0]):
        problems.append(f"the caption does not name the law {law} and the floor")
    return problems


if __name__ == "__main__":
    sys.exit(run(check))
