"""The report of a surveyed river with its gaugings and bedload samples: the page parses as XML,
holds the section of the field data with both figures and the scores of every law and formula
(with the count of the samples measured zero), draws every measurement, puts the capacity on
decade ticks, and says for MPM, which does not move the armour of this bed at the sampled flows,
that it predicts no motion at any of the samples.

    check_field_report.py TALLORN EXAMPLE_DIR
"""
import pathlib
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

XHTML = "{http://www.w3.org/1999/xhtml}"
SVG = "{http://www.w3.org/2000/svg}"
SENTENCE = ("MPM predicts no motion of the bed at any of the 100 samples under the fitted "
            "constant coefficient and under the variable-power equation.")


def measurements(path: pathlib.Path) -> int:
    """The measurement lines of a file: not empty, not a comment, not the column header."""
    lines = [l for l in path.read_text().splitlines() if l.strip() and not l.lstrip().startswith("#")]
    return len(lines) - (0 if lines and lines[0].lstrip()[0].isdigit() else 1)


def zero_loads(path: pathlib.Path) -> int:
    """The samples of a file whose measured load is zero."""
    lines = [l for l in path.read_text().splitlines() if l.strip() and not l.lstrip().startswith("#")]
    if lines and not lines[0].lstrip()[0].isdigit():
        lines = lines[1:]
    return sum(1 for l in lines if float(l.replace(",", " ").split()[1]) == 0.0)


def text_of(element) -> str:
    return "".join(element.itertext())


def check(tallorn: str, example: pathlib.Path, work: pathlib.Path) -> list:
    for name in ("flowData.dat", "crosssection1.dat", "crosssection2.dat"):
        shutil.copy(example / name, work / name)
    gaugings, samples = example / "gaugings.txt", example / "samples.txt"
    done = subprocess.run([tallorn, "report", str(work), "--gaugings", str(gaugings),
                           "--samples", str(samples)], capture_output=True, text=True, timeout=300)
    if done.returncode != 0:
        return [f"tallorn report exited {done.returncode}: {done.stdout}{done.stderr}"]
    try:
        root = ET.fromstring((work / "report.html").read_text(encoding="utf-8"))
    except ET.ParseError as error:
        return [f"not well-formed XML: {error}"]
    problems = []
    heading = [e for e in root.iter(XHTML + "h2") if e.get("id") == "field-data"]
    if len(heading) != 1 or text_of(heading[0]) != "Field data":
        problems.append(f"{len(heading)} headings with id field-data")
    figures = {e.get("id"): e for e in root.iter(SVG + "clipPath")}
    for name in ("clip-field-rating", "clip-field-transport"):
        if name not in figures:
            problems.append(f"no figure {name}")
    circles = list(root.iter(SVG + "circle"))
    gauged = [c for c in circles if c.get("class") == "gauging"]
    sampled = [c for c in circles if c.get("class") == "sample"]
    zeros = [l for l in root.iter(SVG + "line") if l.get("class") == "zero"]
    if len(gauged) != measurements(gaugings):
        problems.append(f"{len(gauged)} gauging markers, {measurements(gaugings)} gaugings")
    # Every sample of this river caught some load, so each is a marker.
    if len(sampled) != measurements(samples):
        problems.append(f"{len(sampled)} sample markers, {measurements(samples)} samples")
    mpm_zeros = [z for z in zeros if z.get("data-formula") == "MPM"]
    if len(mpm_zeros) != 2 * measurements(samples):
        problems.append(f"{len(mpm_zeros)} zero bars of MPM under both laws")
    svgs = [s for s in root.iter(SVG + "svg")
            if any(c.get("id") == "clip-field-transport" for c in s.iter(SVG + "clipPath"))]
    if len(svgs) == 1:
        ticks = [g for g in svgs[0].iter(SVG + "g") if g.get("class") == "yticks"][0]
        labels = [text_of(t) for t in ticks.iter(SVG + "text")]
        values = [float(l) for l in labels]
        ratios = {round(b / a, 9) for a, b in zip(values, values[1:])}
        if len(values) < 3 or ratios != {10.0}:
            problems.append(f"capacity ticks {labels} are not decades")
    table = [t for t in root.iter(XHTML + "table") if t.get("id") == "field-scores"]
    if len(table) != 1:
        problems.append("no table field-scores")
    else:
        rows = [[text_of(td) for td in tr.iter(XHTML + "td")]
                for tr in table[0].find(XHTML + "tbody").iter(XHTML + "tr")]
        laws = sorted({r[0] for r in rows})
        if laws != ["constant", "vpe"] or not any(r[1] == "MPM" for r in rows):
            problems.append(f"scores rows {rows}")
        for r in rows:
            if len(r) != 12 or r[6] != str(measurements(samples)) or r[11] != str(zero_loads(samples)):
                problems.append(f"scores row {r}")
    if not any(SENTENCE in text_of(p) for p in root.iter(XHTML + "p")):
        problems.append("no sentence on the armour for MPM")
    return problems


def run(check_example) -> int:
    """Runs check_example(TALLORN, EXAMPLE_DIR, WORK) for the arguments of the script in a
    temporary folder, prints each problem or that there is none, and returns the exit status."""
    tallorn, example = sys.argv[1], pathlib.Path(sys.argv[2])
    with tempfile.TemporaryDirectory() as work:
        problems = check_example(tallorn, example, pathlib.Path(work))
    for problem in problems:
        print(f"FAIL {example.name}: {problem}")
    if not problems:
        print(f"ok   {example.name}")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(run(check))
