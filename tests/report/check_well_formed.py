"""The report of every example parses as XML, is XHTML with inline SVG, and refers to nothing
outside the file: no script, no stylesheet or font link, no external href or src.

    check_well_formed.py TALLORN_REPORT EXAMPLES_DIR
"""
import pathlib
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

XHTML = "{http://www.w3.org/1999/xhtml}"
SVG = "{http://www.w3.org/2000/svg}"


def check(report: str, example: pathlib.Path, work: pathlib.Path) -> list:
    run = work / example.name
    run.mkdir()
    for name in ("flowData.dat", "crosssection1.dat", "crosssection2.dat"):
        shutil.copy(example / name, run / name)
    done = subprocess.run([report, "report", str(run)], capture_output=True, text=True, timeout=120)
    if done.returncode != 0:
        return [f"tallorn report exited {done.returncode}: {done.stdout}{done.stderr}"]
    page = (run / "report.html").read_text(encoding="utf-8")
    problems = []
    if not page.startswith("<!DOCTYPE html>"):
        problems.append("the page does not start with <!DOCTYPE html>")
    try:
        root = ET.fromstring(page)
    except ET.ParseError as error:
        return problems + [f"not well-formed XML: {error}"]
    if root.tag != XHTML + "html":
        problems.append(f"root element is {root.tag}")
    figures = root.findall(f".//{SVG}svg")
    if len(figures) != 3:
        problems.append(f"{len(figures)} inline SVG figures, expected 3")
    if root.find(f".//{XHTML}style") is None:
        problems.append("no inline style sheet")
    for element in root.iter():
        tag = element.tag.split("}")[-1]
        if tag in ("script", "link", "img", "iframe", "object", "embed"):
            problems.append(f"element <{tag}>")
        for name, value in element.attrib.items():
            local = name.split("}")[-1]
            if local in ("href", "src") and not value.startswith("#"):
                problems.append(f"<{tag} {local}=\"{value}\">")
            if local == "style" and "url(" in value:
                problems.append(f"<{tag}> style with url(")
    if "@import" in page or "@font-face" in page:
        problems.append("style sheet imports or loads fonts")
    design = [e for e in root.iter() if e.get("id") == "design-water-surface"]
    if len(design) != 1:
        problems.append(f"{len(design)} design water-surface lines")
    else:
        for name in ("data-wse", "data-left", "data-right"):
            float(design[0].get(name))
    return problems


def main() -> int:
    report, examples = sys.argv[1], pathlib.Path(sys.argv[2])
    passed = failed = 0
    with tempfile.TemporaryDirectory() as work:
        for example in sorted(p for p in examples.iterdir() if p.is_dir()):
            problems = check(report, example, pathlib.Path(work))
            if problems:
                failed += 1
                print(f"FAIL {example.name}: " + "; ".join(problems))
            else:
                passed += 1
                print(f"ok   {example.name}")
    print(f"{passed} passed, {failed} failed")
    return 0 if failed == 0 and passed > 0 else 1


if __name__ == "__main__":
    sys.exit(main())
