"""The module with every option of the command: the section's options on loads and fit, a grain-
size curve with its fractions, a calibrated formula of the surface with a bootstrap, any
formula's slug for a section of data, the section's inputs back as DataFrames and its variants,
the arguments read by the command's options layer (TypeError for a wrong type, ValueError with
the range or the reason), warnings at the caller's line, and threads on one shared section."""
import concurrent.futures
import inspect
import os
import pathlib
import re
import subprocess
import shutil
import sys
import warnings

import numpy as np
import pandas as pd
import pytest

import tallorn
from test_module import (BIG_WOOD, EXAMPLES, RECORD, caught, command, flow_data_arguments,
                         same, survey_of, warning_lines)

CURVE = BIG_WOOD / "surface-grain-sizes.txt"
SAMPLES, GAUGINGS = BIG_WOOD / "samples-dated.txt", BIG_WOOD / "gaugings.txt"
ROSEBUD = EXAMPLES / "rosebud-creek"
TALLORN_EXE = os.environ["TALLORN_EXE"]


# Options of `tallorn yield` and the same as arguments of tallorn.loads.
LOADS_CASES = [
    (["--grain-sizes", CURVE], {"grain_sizes": CURVE}),
    (["--formula", "vaw", "--k-main", "25"], {"formula": "vaw", "k_main": 25}),
    (["--resistance", "vpe", "--d84", "200"], {"resistance": "vpe", "d84_mm": 200}),
    (["--samples", SAMPLES, "--grain-sizes", CURVE, "--use", "constant/recking2013/factor",
      "--bootstrap", 20, "--seed", 3, "--threads", 2],
     {"samples": SAMPLES, "grain_sizes": CURVE, "use": "constant/recking2013/factor",
      "bootstrap": 20, "seed": 3, "threads": 2}),
    (["--samples", SAMPLES, "--gaugings", GAUGINGS, "--stage-datum", 0, "--k-main", 30,
      "--use", "constant/mpm/factor"],
     {"samples": SAMPLES, "gaugings": GAUGINGS, "stage_datum": 0, "k_main": 30,
      "use": "constant/mpm/factor"}),
]


@pytest.mark.parametrize("options,arguments", LOADS_CASES)
def test_loads_with_the_options_of_yield(tmp_path, options, arguments):
    status, err = command("yield", BIG_WOOD, "--flows", RECORD, *options, "--out", tmp_path,
                          "--quiet")
    assert status == 0, err
    section = tallorn.Section.read(BIG_WOOD)
    result, texts = caught(lambda: tallorn.loads(section, RECORD, **arguments))
    for name in ["steps", "years", "classes", "summary"]:
        same(getattr(result, name), tmp_path / f"yield-{name}.csv")
    if "bootstrap" in arguments:
        same(result.bands, tmp_path / "yield-bands.csv")
    fractions = tmp_path / "yield-fractions.csv"
    if fractions.exists():
        same(result.fractions, fractions)
    else:
        assert result.fractions is None
    assert texts == warning_lines(err)


def test_a_curve_gives_the_fractions_of_the_record(tmp_path):
    section = tallorn.Section.read(BIG_WOOD)
    result, _ = caught(lambda: tallorn.loads(section, RECORD, grain_sizes=CURVE))
    assert result.fractions is not None and len(result.fractions) > 0
    # The curve as a DataFrame gives the same loads as its file.
    points = pd.read_csv(CURVE, sep=r"\s+", comment="#")
    points.columns = ["size_mm", "percent_finer"]
    framed, _ = caught(lambda: tallorn.loads(section, RECORD, grain_sizes=points))
    pd.testing.assert_frame_equal(framed.fractions, result.fractions, check_exact=True)
    pd.testing.assert_frame_equal(framed.summary, result.summary, check_exact=True)


FIT_CASES = [
    (["--formula", "vaw"], {"formula": "vaw"}),
    (["--k-main", "28"], {"k_main": 28}),
]


@pytest.mark.parametrize("options,arguments", FIT_CASES)
def test_fit_with_the_options_of_fit(tmp_path, options, arguments):
    assert command("fit", BIG_WOOD, "--gaugings", GAUGINGS, "--samples", SAMPLES, *options,
                   "--out", tmp_path)[0] == 0
    section = tallorn.Section.read(BIG_WOOD)
    result, _ = caught(lambda: tallorn.fit(section, GAUGINGS, SAMPLES, **arguments))
    same(result.gaugings, tmp_path / "fit-gaugings.csv")
    same(result.summary, tmp_path / "fit-summary.csv")
    same(result.calibration, tmp_path / "fit-calibration.csv")


@pytest.mark.parametrize("slug", ["wp2006", "vaw", "wc2003"])
def test_a_section_of_data_takes_any_formula(slug):
    """A formula that no flow-data file names is the section's first: its tables are those of the
    section read with that formula asked for."""
    survey, zones = survey_of(ROSEBUD)
    arguments = flow_data_arguments(ROSEBUD)
    arguments["formula"] = slug
    given, _ = caught(lambda: tallorn.Section(survey, zones, **arguments))
    read, _ = caught(lambda: tallorn.Section.read(ROSEBUD))
    curve = {"grain_sizes": CURVE} if slug == "wc2003" else {}
    pd.testing.assert_frame_equal(caught(lambda: given.hydraulics(**curve))[0],
                                  caught(lambda: read.hydraulics(formula=slug, **curve))[0],
                                  check_exact=True)
    assert given.flow_data["formula"][0] == slug
    if slug == "wc2003":
        with pytest.raises(ValueError, match="wc2003 reads a surface grain-size curve"):
            given.hydraulics()


def test_the_inputs_of_a_section_as_data_frames():
    section = caught(lambda: tallorn.Section.read(BIG_WOOD))[0]
    survey, zones = survey_of(BIG_WOOD)
    pd.testing.assert_frame_equal(section.survey, survey, check_exact=True)
    assert section.zones == zones
    # flowData.dat of the Big Wood: 25.0 0.91 136 184 22 22 "S&J" 132 40.
    row = section.flow_data.iloc[0]
    expected = {"design_discharge_m3s": 25.0, "slope_percent": 0.91, "dm_mm": 136.0,
                "d90_mm": 184.0, "k_left": 22.0, "k_right": 22.0, "d30_mm": 132.0,
                "repose_angle_deg": 40.0}
    for name, value in expected.items():
        assert row[name] == pytest.approx(value, rel=1e-12), name
    assert row["formula"] == "sj" and row["dstar_grain_m"] is None


def test_variants_of_a_section_equal_the_command_on_edited_files(tmp_path):
    folder = tmp_path / "steeper"
    shutil.copytree(ROSEBUD, folder)
    lines = (folder / "flowData.dat").read_text().split("\n")
    values = lines[1].split()
    values[2] = "0.8"  # the slope, %
    lines[1] = " ".join(values)
    (folder / "flowData.dat").write_text("\n".join(lines))
    assert command("run", folder, "--out", tmp_path / "a", "--quiet")[0] == 0
    section = caught(lambda: tallorn.Section.read(ROSEBUD))[0]
    steeper = caught(lambda: section.with_flow_data(slope_percent=0.8))[0]
    same(caught(steeper.hydraulics)[0], tmp_path / "a" / "hydraulics.csv")
    # The survey lowered by 1 m all over: the same table with every elevation 1 m lower.
    lowered = section.survey.assign(elevation_m=section.survey["elevation_m"] - 1.0)
    moved = caught(lambda: section.with_survey(lowered))[0]
    assert moved.survey["elevation_m"].tolist() == lowered["elevation_m"].tolist()
    assert moved.zones == section.zones
    with pytest.raises(TypeError, match="no value of the flow data is named"):
        section.with_flow_data(slope=0.8)


# Wrong types: TypeError; values out of range: ValueError with the range (the options layer's
# message of the option after the argument's name); arguments that do not apply: ValueError
# with the reason.
ARGUMENTS = [
    (TypeError, lambda s: s.hydraulics("10"), None),
    (TypeError, lambda s: s.hydraulics(k_main="30"), None),
    (TypeError, lambda s: tallorn.loads(s, RECORD, seed=1.5), None),
    (TypeError, lambda s: tallorn.loads(s, RECORD, year_start="10"), None),
    (ValueError, lambda s: tallorn.loads(s, RECORD, year_start=13),
     "year_start: the hydrological year starts on the 1st of a month, 1 to 12, not 13"),
    (ValueError, lambda s: tallorn.loads(s, RECORD, classes=0),
     "classes: the discharge classes must be a whole number from 1, not 0"),
    (ValueError, lambda s: tallorn.loads(s, RECORD, porosity=1.0),
     "porosity: the porosity must be at least 0 and less than 1, not 1"),
    (ValueError, lambda s: tallorn.loads(s, RECORD, units="cumecs"),
     'units: "cumecs" is no unit of discharge; use m3/s, cfs or l/s'),
    (ValueError, lambda s: tallorn.loads(s, RECORD, gaugings=GAUGINGS),
     "gaugings: the gaugings fit the roughness under which the samples are calibrated for the "
     "loads: without samples they are not used"),
    (ValueError, lambda s: tallorn.loads(s, RECORD, use="power"),
     "use: names a row of calibration (or of the calibration of samples): give one"),
    (ValueError, lambda s: s.hydraulics(resistance="vpe", k_main=30),
     'k_main: a main-channel coefficient cannot be given with resistance="vpe", whose '
     "coefficient follows the stage"),
    (ValueError, lambda s: s.hydraulics(lookup="table"),
     'lookup: "table" is no look-up; use solved or release'),
]


@pytest.mark.parametrize("error,call,message", ARGUMENTS)
def test_arguments_read_by_the_options_layer(error, call, message):
    section = caught(lambda: tallorn.Section.read(BIG_WOOD))[0]
    with pytest.raises(error) as raised:
        call(section)
    assert type(raised.value) is error
    if message is not None:
        assert str(raised.value) == message


def test_warnings_point_at_the_callers_line():
    section = caught(lambda: tallorn.Section.read(BIG_WOOD))[0]
    with warnings.catch_warnings(record=True) as seen:
        warnings.simplefilter("always")
        line = sys._getframe().f_lineno + 1
        section.hydraulics([38.5])  # above the survey's top discharge of 33.9 m3/s
        tallorn.loads(section, RECORD)
    texts = [str(w.message) for w in seen]
    assert seen and all(w.filename == __file__ for w in seen)
    assert {w.lineno for w in seen} == {line, line + 1}
    # Each message once a call.
    for lineno in (line, line + 1):
        mine = [str(w.message) for w in seen if w.lineno == lineno]
        assert mine and len(mine) == len(set(mine)), texts
    assert any("above the survey" in t or "survey's top discharge" in t for t in texts), texts


def test_eight_threads_on_one_shared_section_give_the_tables_of_one():
    section = caught(lambda: tallorn.Section.read(BIG_WOOD))[0]
    calls = [lambda: section.hydraulics([5.0, 12.5, 30.0]),
             lambda: section.hydraulics([8.0], formula="vaw", k_main=25),
             lambda: section.thresholds(),
             lambda: tallorn.loads(section, RECORD).summary,
             lambda: tallorn.loads(section, RECORD, grain_sizes=CURVE).fractions] * 4
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", tallorn.TallornWarning)
        one = [call() for call in calls]
        with concurrent.futures.ThreadPoolExecutor(8) as pool:
            eight = list(pool.map(lambda call: call(), calls))
    for a, b in zip(one, eight):
        pd.testing.assert_frame_equal(a, b, check_exact=True)


def test_a_zoned_series_gives_the_loads_of_its_file(tmp_path):
    """Hourly readings of a zone with summer time, as a Series and as the file of its times with
    their offsets: the same loads."""
    index = pd.date_range("2012-03-24", periods=200, freq="h", tz="Europe/Zurich")
    q = pd.Series(np.linspace(4.0, 30.0, len(index)), index=index)
    record = tmp_path / "flows.csv"
    record.write_text("date,discharge_m3s\n" + "".join(
        f"{t.isoformat(timespec='seconds')},{v!r}\n" for t, v in q.items()))
    status, err = command("yield", BIG_WOOD, "--flows", record, "--out", tmp_path, "--quiet",
                          "--max-step", "2h")
    assert status == 0, err
    section = caught(lambda: tallorn.Section.read(BIG_WOOD))[0]
    result, _ = caught(lambda: tallorn.loads(section, q, max_step="2h"))
    for name in ["steps", "years", "classes", "summary"]:
        same(getattr(result, name), tmp_path / f"yield-{name}.csv")


SERIES_REFUSALS = [
    # Times that repeat or go back, and a record of gaps alone: each reading named by its
    # position (as iloc) and its date.
    (["2011-03-01", "2011-03-02", "2011-03-02"], [1.0, 2.0, 3.0],
     'flows: reading 2 (2011-03-02): the date "2011-03-02" repeats "2011-03-02" of reading 1'),
    (["2011-03-01", "2011-03-03", "2011-03-02"], [1.0, 2.0, 3.0],
     'flows: reading 2 (2011-03-02): the date "2011-03-02" goes back before "2011-03-03" of '
     'reading 1'),
    (["2011-03-01 06:00", "2011-03-01 07:00"], [np.nan, np.nan],
     "flows: holds no discharge, only gaps (2 readings)"),
]


@pytest.mark.parametrize("dates,values,message", SERIES_REFUSALS)
def test_a_series_is_refused_naming_its_reading(dates, values, message):
    section = caught(lambda: tallorn.Section.read(BIG_WOOD))[0]
    q = pd.Series(values, index=pd.DatetimeIndex(dates))
    with pytest.raises(tallorn.RefusedInput) as refused:
        tallorn.loads(section, q)
    assert str(refused.value) == f"{section.name}: {message}"


def test_a_series_takes_no_column_and_no_format():
    section = caught(lambda: tallorn.Section.read(BIG_WOOD))[0]
    q = pd.Series([1.0, 2.0], index=pd.date_range("2011-03-01", periods=2, freq="D"))
    with pytest.raises(ValueError, match="^column: a Series is one column"):
        tallorn.loads(section, q, column="discharge_m3s")
    with pytest.raises(ValueError, match="^format: a Series is read as values"):
        tallorn.loads(section, q, format="delimited")
    gap_in_time = pd.Series([1.0, 2.0], index=pd.DatetimeIndex(["2011-03-01", None]))
    with pytest.raises(ValueError, match=r"^flows: the index holds a time that is no time \(NaT\) "
                                         "at position 1$"):
        tallorn.loads(section, gap_in_time)


# Options of `tallorn report` and the same as arguments of tallorn.report.
REPORT_CASES = [
    ([], {}),
    (["--resistance", "vpe", "--d84", "180"], {"resistance": "vpe", "d84_mm": 180}),
    (["--lookup", "release", "--formula", "mpm"], {"lookup": "release", "formula": "mpm"}),
    (["--flows", RECORD, "--classes", "10"], {"flows": RECORD, "classes": 10}),
    (["--gaugings", GAUGINGS, "--samples", SAMPLES, "--grain-sizes", CURVE],
     {"gaugings": GAUGINGS, "samples": SAMPLES, "grain_sizes": CURVE}),
    # The loads of one calibration over the record, fitted here or read, and their bands.
    (["--flows", RECORD, "--samples", SAMPLES, "--gaugings", GAUGINGS, "--use", "best"],
     {"flows": RECORD, "samples": SAMPLES, "gaugings": GAUGINGS, "use": "best"}),
    (["--flows", RECORD, "--samples", SAMPLES, "--bootstrap", 10, "--seed", 4, "--threads", 2,
      "--codes", "ignore", "--format", "delimited"],
     {"flows": RECORD, "samples": SAMPLES, "bootstrap": 10, "seed": 4, "threads": 2,
      "codes": "ignore", "format": "delimited"}),
    (["--flows", RECORD, "--transfer", "area-ratio=1.2,exponent=0.9", "--max-step", "2d"],
     {"flows": RECORD, "transfer": "area-ratio=1.2,exponent=0.9", "max_step": "2d"}),
]


@pytest.mark.parametrize("options,arguments", REPORT_CASES)
def test_report_writes_the_page_of_the_command(tmp_path, options, arguments):
    page = tmp_path / "command" / "report.html"
    status, err = command("report", BIG_WOOD, *options, "--out", page)
    assert status == 0, err
    section = caught(lambda: tallorn.Section.read(str(BIG_WOOD)))[0]
    written, texts = caught(lambda: tallorn.report(section, tmp_path / "module" / "report.html",
                                                   **arguments))
    assert pathlib.Path(written).read_bytes() == page.read_bytes()
    assert texts == warning_lines(err)


def test_report_refuses_what_the_command_refuses(tmp_path):
    section = caught(lambda: tallorn.Section.read(BIG_WOOD))[0]
    with pytest.raises(ValueError) as wrong:
        tallorn.report(section, tmp_path / "r.html", samples=SAMPLES)
    assert str(wrong.value) == ("samples: without gaugings the samples are calibrated for the "
                                "loads over flows: give one")
    assert not (tmp_path / "r.html").exists()


def test_report_with_a_calibration_file_writes_the_page_of_the_command(tmp_path):
    status, err = command("fit", BIG_WOOD, "--gaugings", GAUGINGS, "--samples", SAMPLES,
                          "--out", tmp_path / "fit")
    assert status == 0, err
    rows = tmp_path / "fit" / "fit-calibration.csv"
    for use in [None, "constant/mpm/factor", "power"]:
        page = tmp_path / "command.html"
        options = [] if use is None else ["--use", use]
        status, err = command("report", BIG_WOOD, "--flows", RECORD, "--calibration", rows,
                              *options, "--out", page)
        assert status == 0, err
        section = caught(lambda: tallorn.Section.read(str(BIG_WOOD)))[0]
        written, texts = caught(lambda: tallorn.report(section, tmp_path / "module.html",
                                                       flows=RECORD, calibration=rows, use=use))
        assert pathlib.Path(written).read_bytes() == page.read_bytes(), use
        assert texts == warning_lines(err)


# The options of `tallorn report` that are no argument of tallorn.report: the page's path is its
# `path`, the folder its section; and the arguments named otherwise than their option (the unit
# in the name, as the module's arguments carry it).
NOT_ARGUMENTS = {"help", "out"}
RENAMED = {"d84": "d84_mm"}


def test_report_takes_every_option_of_the_command():
    help_text = subprocess.run([TALLORN_EXE, "report", "--help"], capture_output=True,
                               text=True).stdout
    flags = set(re.findall(r"^\s+(?:-h,)?--([a-z0-9-]+)", help_text, flags=re.MULTILINE))
    assert {"flows", "calibration", "bootstrap", "seed", "use", "transfer", "codes",
            "threads"} <= flags
    arguments = set(inspect.signature(tallorn.report).parameters) - {"section", "path"}
    assert {RENAMED.get(f, f.replace("-", "_")) for f in flags - NOT_ARGUMENTS} == arguments
