"""Every example of the module in README.md and docs/*.md, run as written: the indented code
blocks that call the module (shell lines, `tallorn ...` command lines and signatures left out),
those of one page in order in one namespace, in a working folder that holds what they name (the
examples, a folder of sections, the valley rasters of tools/make_valley_dem.py, a model
geometry). A block shown as a session (>>>) must raise the exception it shows, with its text."""
import contextlib
import os
import pathlib
import re
import shutil
import subprocess
import sys
import warnings

import pytest

import tallorn

ROOT = pathlib.Path(__file__).resolve().parents[2]
PAGES = [ROOT / "README.md", *sorted((ROOT / "docs").glob("*.md"))]
SHELL = re.compile(r"^(\$|tallorn |PYTHONPATH|cmake |build/|d=\$|chromium|cd |/|\./)")


def blocks(page):
    """The indented code blocks of a page that call the module."""
    found, current = [], []
    previous_blank = True
    for line in page.read_text().splitlines() + [""]:
        if line.startswith("    ") and (current or previous_blank):
            current.append(line[4:])
        elif not line.strip() and current:
            current.append("")
        else:
            if current:
                found.append("\n".join(current).strip("\n"))
            current = []
        previous_blank = not line.strip()
    return [b for b in found if "tallorn." in b
            and not any(SHELL.match(line) for line in b.splitlines())]


def session(block):
    """The code of a >>> block and the line it shows."""
    code = [line[4:] for line in block.splitlines() if line.startswith((">>> ", "... "))]
    shown = [line for line in block.splitlines() if not line.startswith((">>> ", "... "))]
    return "\n".join(code), "\n".join(shown).strip()


@pytest.fixture()
def workplace(tmp_path, monkeypatch):
    (tmp_path / "examples").symlink_to(ROOT / "examples")
    for name in ("rosebud-creek", "big-wood-river", "mountain-torrent"):
        shutil.copytree(ROOT / "examples" / name, tmp_path / "sections" / name)
    dem = [sys.executable, str(ROOT / "tools" / "make_valley_dem.py")]
    subprocess.run(dem + [str(tmp_path / "valley.tif")], check=True, capture_output=True)
    subprocess.run(dem + [str(tmp_path / "big-wood-valley.tif"), "--datum", "101.6"],
                   check=True, capture_output=True)
    shutil.copy(ROOT / "tests" / "data" / "model-geometry" / "two-sections.g01",
                tmp_path / "geometry.g01")
    shutil.copy(ROOT / "examples" / "rosebud-creek" / "flowData.dat", tmp_path / "flowData.dat")
    monkeypatch.chdir(tmp_path)
    return tmp_path


def test_the_pages_hold_examples_of_the_module():
    assert len(blocks(ROOT / "docs" / "python.md")) >= 4
    assert any("tallorn.cut_section" in b for b in blocks(ROOT / "docs" / "terrain.md"))


@pytest.mark.parametrize("page", [p for p in PAGES if blocks(p)], ids=lambda p: p.name)
def test_every_example_of_a_page_runs(workplace, page):
    namespace = {"__name__": "example"}
    ran = 0
    try:
        with warnings.catch_warnings():
            warnings.simplefilter("ignore", tallorn.TallornWarning)
            for block in blocks(page):
                if block.startswith(">>>"):
                    code, shown = session(block)
                    with pytest.raises(Exception) as raised:
                        exec(compile(code, f"{page.name} example", "exec"), namespace)
                    error = raised.value
                    assert f"{type(error).__module__.split('.')[0]}.{type(error).__name__}: " \
                           f"{error}" == shown
                else:
                    exec(compile(block, f"{page.name} example", "exec"), namespace)
                ran += 1
    finally:
        client = namespace.get("client")
        if client is not None:
            cluster = getattr(client, "cluster", None)
            client.close()
            with contextlib.suppress(Exception):
                cluster.close()
    assert ran == len(blocks(page))
