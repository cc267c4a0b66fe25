"""The terrain functions of the module against the built command: cut_section, extend_section and
import_section write the files `tallorn section` writes, byte for byte, and return their Section;
`import tallorn` loads no GDAL, the first terrain function does. The rasters are written here with
python3-gdal: a trapezoid channel in a V-shaped valley, 1 m cells, EPSG:32611."""
import os
import pathlib
import shutil
import subprocess
import sys

import pytest

import tallorn

TALLORN = os.environ["TALLORN_EXE"]
EXAMPLES = pathlib.Path(os.environ["TALLORN_EXAMPLES"])
# The valley of the docs, written by the project's script.
sys.path.insert(0, str(EXAMPLES.parent / "tools"))
import make_valley_dem  # noqa: E402
BIG_WOOD = EXAMPLES / "big-wood-river"
GEOMETRY = EXAMPLES.parent / "tests" / "data" / "model-geometry" / "two-sections.g01"
LEFT = make_valley_dem.LEFT
write_dem = make_valley_dem.write


@pytest.fixture(scope="module")
def dem(tmp_path_factory):
    return write_dem(str(tmp_path_factory.mktemp("dem") / "valley.tif"), 0.0)


@pytest.fixture(scope="module")
def big_wood_dem(tmp_path_factory):
    """The valley 101.6 m lower: near the Big Wood survey's datum at its ends."""
    return write_dem(str(tmp_path_factory.mktemp("dem") / "big-wood-valley.tif"), 101.6)


def section_command(*args):
    done = subprocess.run([TALLORN, "section", *map(str, args)], capture_output=True, text=True)
    assert done.returncode == 0, done.stderr
    return done


def same_files(a, b, names=("crosssection1.dat", "crosssection2.dat", "flowData.dat")):
    for name in names:
        assert (a / name).read_bytes() == (b / name).read_bytes(), name


def test_cut_equals_the_command(dem, tmp_path):
    line = [(LEFT + 20.25, 4800050.5), (LEFT + 180.75, 4800060.25)]
    section_command("cut", dem, "--line", ",".join(f"{c!r}" for p in line for c in p),
                    "--spacing", "0.5", "--out", tmp_path / "command")
    got = tallorn.cut_section(dem, line, spacing=0.5, flow_data=BIG_WOOD / "flowData.dat",
                              out=tmp_path / "module")
    same_files(tmp_path / "command", tmp_path / "module", ("crosssection1.dat",
                                                           "crosssection2.dat"))
    assert isinstance(got, tallorn.Section)
    assert len(got.rating_curve()) > 0


def test_extend_equals_the_command(big_wood_dem, tmp_path):
    dem = big_wood_dem
    # The Big Wood River survey (King et al. 2004), 12.7559 m wide, across the valley's channel.
    shutil.copytree(BIG_WOOD, tmp_path / "survey")
    left, right = (LEFT + 94.0, 4800050.5), (LEFT + 94.0 + 12.7559, 4800050.5)
    done = section_command("extend", tmp_path / "survey", "--dem", dem,
                           "--left", "%r,%r" % left, "--right", "%r,%r" % right,
                           "--out", tmp_path / "command")
    assert "points gained on the left" in done.stdout
    got = tallorn.extend_section(tmp_path / "survey", dem, left, right, out=tmp_path / "module")
    same_files(tmp_path / "command", tmp_path / "module")
    assert got.survey_top_discharge_m3s > 0


def test_import_equals_the_command(tmp_path):
    section_command("import", GEOMETRY, "--station", "1400.5", "--units", "m", "--flow-data",
                    BIG_WOOD / "flowData.dat", "--out", tmp_path / "command")
    got = tallorn.import_section(GEOMETRY, "1400.5", units="m",
                                 flow_data=BIG_WOOD / "flowData.dat", out=tmp_path / "module")
    same_files(tmp_path / "command", tmp_path / "module")
    assert len(got.rating_curve()) > 0


def test_refusal_is_refused_input(dem, tmp_path):
    with pytest.raises(tallorn.RefusedInput, match="leaves the raster"):
        tallorn.cut_section(dem, [(LEFT + 150, 4800050), (LEFT + 260, 4800050)],
                            flow_data=BIG_WOOD / "flowData.dat", out=tmp_path)
    with pytest.raises(tallorn.RefusedInput, match="the file holds 1500, 1400.5"):
        tallorn.import_section(GEOMETRY, "99", flow_data=BIG_WOOD / "flowData.dat", out=tmp_path)


def test_import_tallorn_loads_no_gdal(dem, tmp_path):
    # A fresh interpreter: this one has python3-gdal for the rasters.
    script = f"""
import sys, tallorn
def gdal():
    return "libgdal" in open("/proc/self/maps").read()
s = tallorn.Section.read({str(BIG_WOOD)!r})
s.hydraulics([10.0])
print(gdal())
tallorn.cut_section({dem!r}, [({LEFT + 20}, 4800050.5), ({LEFT + 30}, 4800050.5)],
                    flow_data={str(BIG_WOOD / 'flowData.dat')!r}, out={str(tmp_path)!r})
print(gdal())
"""
    done = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True)
    assert done.returncode == 0, done.stderr
    assert done.stdout.split() == ["False", "True"]


def test_extend_keeps_a_header_in_latin_1(big_wood_dem, tmp_path):
    # A survey's header written in Latin-1 (an e with an acute accent, one byte): the module
    # writes the bytes the command writes.
    shutil.copytree(BIG_WOOD, tmp_path / "survey")
    survey = tmp_path / "survey" / "crosssection1.dat"
    survey.write_bytes(b"Rel\xe9v\xe9 " + survey.read_bytes())
    left, right = (LEFT + 94.0, 4800050.5), (LEFT + 94.0 + 12.7559, 4800050.5)
    section_command("extend", tmp_path / "survey", "--dem", big_wood_dem,
                    "--left", "%r,%r" % left, "--right", "%r,%r" % right,
                    "--out", tmp_path / "command")
    tallorn.extend_section(tmp_path / "survey", big_wood_dem, left, right,
                           out=tmp_path / "module")
    same_files(tmp_path / "command", tmp_path / "module")
    assert (tmp_path / "module" / "crosssection1.dat").read_bytes().startswith(b"Rel\xe9v\xe9 ")
