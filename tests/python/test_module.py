"""The Python module against the built command: every DataFrame equal, value for value, to the
CSV file that `tallorn` writes on the same inputs, read back with pandas' round-trip parser; a
section given as data equal to the one read from its files; refusals with the command's message;
warnings as warnings, one per `warning: ` line of the command; threads and a Dask cluster giving
the single-process result."""
import concurrent.futures
import os
import pathlib
import shutil
import subprocess
import warnings

import numpy as np
import pandas as pd
import pytest

import tallorn

TALLORN = os.environ["TALLORN_EXE"]
EXAMPLES = pathlib.Path(os.environ["TALLORN_EXAMPLES"])
FOLDERS = ["rosebud-creek", "big-wood-river", "mountain-torrent"]
BIG_WOOD = EXAMPLES / "big-wood-river"
RECORD = BIG_WOOD / "daily-discharge-13135500.csv"


def command(*args):
    """Runs tallorn; (exit status, stderr lines)."""
    done = subprocess.run([TALLORN, *map(str, args)], capture_output=True, text=True,
                          stdin=subprocess.DEVNULL)
    return done.returncode, done.stderr.splitlines()


def csv(path):
    return pd.read_csv(path, float_precision="round_trip", keep_default_na=True)


def same(frame, path):
    """The DataFrame holds the file's columns and, cell for cell, its values: the same doubles,
    the same texts, NaN where the file leaves a cell empty."""
    expected = csv(path)
    assert list(frame.columns) == list(expected.columns)
    assert len(frame) == len(expected)
    for name in expected.columns:
        got, want = frame[name], expected[name]
        if want.dtype.kind in "fi" or got.dtype.kind == "f":
            a = got.to_numpy(dtype=float)
            b = want.to_numpy(dtype=float)
            assert np.array_equal(a, b, equal_nan=True), name
            assert a.tobytes() == b.tobytes() or np.isnan(a).any(), name
        else:
            assert [None if pd.isna(v) else str(v) for v in got] == \
                   [None if pd.isna(v) else str(v) for v in want], name


def warning_lines(lines):
    return [line[len("warning: "):] for line in lines if line.startswith("warning: ")]


def caught(call):
    """The result of `call` and the texts of the TallornWarnings it gave."""
    with warnings.catch_warnings(record=True) as seen:
        warnings.simplefilter("always")
        result = call()
    assert all(issubclass(w.category, tallorn.TallornWarning) for w in seen)
    return result, [str(w.message) for w in seen]


# Options of `tallorn run` and the same as arguments of Section.hydraulics.
RUN_CASES = [
    ([], {}),
    (["--discharges", "2.5,10,40"], {"discharges": [2.5, 10, 40]}),
    (["--lookup", "release"], {"lookup": "release"}),
    (["--k-main", "30", "--formula", "mpm"], {"k_main": 30, "formula": "mpm"}),
    (["--formula", "wp2006"], {"formula": "wp2006"}),
    (["--resistance", "vpe", "--d84", "180"], {"resistance": "vpe", "d84_mm": 180}),
]


@pytest.mark.parametrize("folder", FOLDERS)
@pytest.mark.parametrize("options,arguments", RUN_CASES)
def test_hydraulics_as_the_command_writes_them(tmp_path, folder, options, arguments):
    status, err = command("run", EXAMPLES / folder, "--out", tmp_path, "--quiet", *options)
    if status != 0:  # a formula the flow data lack: refused alike
        with pytest.raises(tallorn.RefusedInput):
            tallorn.Section.read(EXAMPLES / folder).hydraulics(**arguments)
        return
    section, read_warnings = caught(lambda: tallorn.Section.read(EXAMPLES / folder))
    frame, run_warnings = caught(lambda: section.hydraulics(**arguments))
    same(frame, tmp_path / "hydraulics.csv")
    assert read_warnings + run_warnings == warning_lines(err)


def test_grain_sizes_as_the_command_writes_them(tmp_path):
    curve = BIG_WOOD / "surface-grain-sizes.txt"
    status, err = command("run", BIG_WOOD, "--out", tmp_path, "--quiet", "--grain-sizes", curve,
                          "--resistance", "vpe")
    assert status == 0
    section = tallorn.Section.read(BIG_WOOD)
    frame, texts = caught(lambda: section.hydraulics(resistance="vpe", grain_sizes=curve))
    same(frame, tmp_path / "hydraulics.csv")
    assert "wc2003_surface_kg_s" in frame.columns
    fractions, _ = caught(lambda: section.fractions(resistance="vpe", grain_sizes=curve))
    same(fractions, tmp_path / "bedload-fractions.csv")
    table, table_texts = caught(lambda: section.grain_sizes(curve))
    same(table, tmp_path / "grain-sizes.csv")
    assert texts == warning_lines(err)
    with pytest.raises(TypeError):
        section.fractions()
    # A formula of the surface without its curve is a wrong argument, as --formula without
    # --grain-sizes is a wrong command line.
    with pytest.raises(ValueError) as wrong:
        section.hydraulics(formula="wc2003")
    assert str(wrong.value) == ("formula: wc2003 reads a surface grain-size curve: give it with "
                                "grain_sizes")
    # The curve as a DataFrame gives the same statistics.
    points = pd.read_csv(curve, sep=r"\s+", comment="#")
    points.columns = ["size_mm", "percent_finer"]
    same(caught(lambda: section.grain_sizes(points))[0], tmp_path / "grain-sizes.csv")


@pytest.mark.parametrize("folder", FOLDERS)
def test_rating_curve_against_the_release_file(tmp_path, folder):
    assert command("run", EXAMPLES / folder, "--out", tmp_path, "--quiet", "--lookup",
                   "release")[0] == 0
    curve = tallorn.Section.read(EXAMPLES / folder).rating_curve()
    assert list(curve.columns) == ["wse_m", "discharge_m3s", "area_m2", "velocity_m_s"]
    assert curve["wse_m"].is_monotonic_increasing
    # ratingCurve.cvs holds the same stages in ascending discharge, to six significant digits.
    release = pd.read_csv(tmp_path / "ratingCurve.cvs", sep="\t", header=None,
                          names=["wse_m", "discharge_m3s"])
    ordered = curve.sort_values("discharge_m3s", kind="stable")
    for name in ["wse_m", "discharge_m3s"]:
        assert np.allclose(ordered[name].to_numpy(), release[name].to_numpy(), rtol=5e-6,
                           atol=5e-7 * np.abs(release[name].to_numpy()).max())
    # A = Q / V at every wetted stage.
    wet = curve[curve["velocity_m_s"] > 0]
    assert np.allclose(wet["area_m2"] * wet["velocity_m_s"], wet["discharge_m3s"], rtol=1e-12)


@pytest.mark.parametrize("options,arguments", [
    ([], {}), (["--d84", "150", "--stage-datum", "0.05"], {"d84_mm": 150, "stage_datum": 0.05})])
def test_fit_as_the_command_writes_it(tmp_path, options, arguments):
    gaugings, samples = BIG_WOOD / "gaugings.txt", BIG_WOOD / "samples.txt"
    status, err = command("fit", BIG_WOOD, "--gaugings", gaugings, "--samples", samples,
                          "--out", tmp_path, *options)
    assert status == 0
    section = tallorn.Section.read(BIG_WOOD)
    result, texts = caught(lambda: tallorn.fit(section, gaugings, samples, **arguments))
    same(result.gaugings, tmp_path / "fit-gaugings.csv")
    same(result.samples, tmp_path / "fit-samples.csv")
    same(result.summary, tmp_path / "fit-summary.csv")
    same(result.calibration, tmp_path / "fit-calibration.csv")
    assert texts == warning_lines(err)
    # The measurements as DataFrames give the same fit.
    g = csv(tmp_path / "fit-gaugings.csv").rename(columns={"measured_wse_m": "wse_m"})
    s = csv(tmp_path / "fit-samples.csv").rename(columns={"measured_kg_s": "load_kg_s"})
    again, _ = caught(lambda: tallorn.fit(section, g, s, d84_mm=arguments.get("d84_mm")))
    same(again.summary, tmp_path / "fit-summary.csv")


def test_fit_with_a_surface_curve_as_the_command_writes_it(tmp_path):
    gaugings, samples = BIG_WOOD / "gaugings.txt", BIG_WOOD / "samples.txt"
    curve = BIG_WOOD / "surface-grain-sizes.txt"
    status, err = command("fit", BIG_WOOD, "--gaugings", gaugings, "--samples", samples,
                          "--grain-sizes", curve, "--out", tmp_path)
    assert status == 0
    section = tallorn.Section.read(BIG_WOOD)
    result, texts = caught(lambda: tallorn.fit(section, gaugings, samples, grain_sizes=curve))
    same(result.summary, tmp_path / "fit-summary.csv")
    same(result.samples, tmp_path / "fit-samples.csv")
    same(result.calibration, tmp_path / "fit-calibration.csv")
    assert set(result.summary["formula"]) >= {"wc2003", "parker1990", "recking2013"}
    assert texts == warning_lines(err)


def test_dated_samples_as_a_data_frame(tmp_path):
    gaugings, samples = BIG_WOOD / "gaugings.txt", BIG_WOOD / "samples-dated.txt"
    assert command("fit", BIG_WOOD, "--gaugings", gaugings, "--samples", samples, "--out",
                   tmp_path)[0] == 0
    frame = pd.read_csv(samples, sep=r"\s+", comment="#")
    frame.columns = ["discharge_m3s", "load_kg_s", "date"]
    section = tallorn.Section.read(BIG_WOOD)
    result, _ = caught(lambda: tallorn.fit(section, gaugings, frame))
    # The days are the groups left out in turn: the same calibration as from the file.
    same(result.calibration, tmp_path / "fit-calibration.csv")


def test_loads_as_the_command_writes_them(tmp_path):
    status, err = command("yield", BIG_WOOD, "--flows", RECORD, "--out", tmp_path, "--quiet")
    assert status == 0
    section = tallorn.Section.read(BIG_WOOD)
    result, texts = caught(lambda: tallorn.loads(section, RECORD))
    for name in ["steps", "years", "classes", "summary"]:
        same(getattr(result, name), tmp_path / f"yield-{name}.csv")
    assert texts == warning_lines(err)
    # On threads, the same numbers.
    for threads in (2, 5):
        shared, _ = caught(lambda: tallorn.loads(section, RECORD, threads=threads))
        for name in ["steps", "years", "classes", "summary"]:
            same(getattr(shared, name), tmp_path / f"yield-{name}.csv")
    # The threshold discharges of the summary are those of Section.thresholds.
    thresholds = section.thresholds().set_index("formula")["threshold_discharge_m3s"]
    bare = result.summary[result.summary["bed"] == "bare"].set_index("formula")
    for slug, value in bare["threshold_discharge_m3s"].items():
        assert value == thresholds[slug] or (np.isnan(value) and np.isnan(thresholds[slug]))


YIELD_TABLES = ["steps", "years", "classes", "summary"]
SAMPLES, GAUGINGS = BIG_WOOD / "samples-dated.txt", BIG_WOOD / "gaugings.txt"


@pytest.mark.parametrize("use", [None, "best", "constant/mpm/factor+scale"])
def test_calibrated_loads_and_bands_as_the_command_writes_them(tmp_path, use):
    chosen = [] if use is None else ["--use", use]
    status, err = command("yield", BIG_WOOD, "--flows", RECORD, "--samples", SAMPLES,
                          "--gaugings", GAUGINGS, *chosen, "--bootstrap", 20, "--seed", 7,
                          "--threads", 1, "--out", tmp_path, "--quiet")
    assert status == 0
    section = tallorn.Section.read(BIG_WOOD)
    samples = pd.read_csv(SAMPLES, sep=r"\s+", comment="#")
    samples.columns = ["discharge_m3s", "load_kg_s", "date"]
    gaugings = pd.read_csv(GAUGINGS, sep=r"\s+", comment="#")
    gaugings.columns = ["discharge_m3s", "wse_m"]
    # The draws of one seed are the same on one thread and on two; the measurements as files
    # and as DataFrames give the same loads.
    for threads, s, g in ((1, SAMPLES, GAUGINGS), (2, samples, gaugings)):
        result, texts = caught(lambda: tallorn.loads(
            section, RECORD, samples=s, gaugings=g, use=use, bootstrap=20, seed=7,
            threads=threads))
        for name in YIELD_TABLES + ["bands"]:
            same(getattr(result, name), tmp_path / f"yield-{name}.csv")
        assert texts == warning_lines(err)
    # Without `use`, the stack of the rows; with "best", the row of the fit's calibration lowest
    # in rms_log10_ratio_out, which the row best chooses.
    calibration = caught(lambda: tallorn.fit(section, GAUGINGS, SAMPLES))[0].calibration
    rows = calibration[~calibration["calibration"].isin(["stack", "best"])]
    best = rows.loc[rows["rms_log10_ratio_out"].idxmin()]
    name = "power" if best["calibration"] == "power" else \
        f"{best['law']}/{best['formula']}/{best['calibration']}"
    assert calibration[calibration["calibration"] == "best"]["chooses"].tolist() == [name]
    wanted = {None: "stack", "best": name}.get(use, use)
    assert set(result.summary["calibration"]) == {wanted}
    assert len(result.bands) > 0 and (result.bands["draws"] <= 20).all()


@pytest.mark.parametrize("use", [None, "stack", "vpe/vaw/factor"])
def test_loads_of_a_calibration_file_and_of_a_fit(tmp_path, use):
    assert command("fit", BIG_WOOD, "--gaugings", GAUGINGS, "--samples", SAMPLES, "--out",
                   tmp_path)[0] == 0
    calibration = tmp_path / "fit-calibration.csv"
    out = tmp_path / "loads"
    chosen = [] if use is None else ["--use", use]
    status, err = command("yield", BIG_WOOD, "--flows", RECORD, "--calibration", calibration,
                          *chosen, "--out", out, "--quiet")
    assert status == 0
    section = tallorn.Section.read(BIG_WOOD)
    fitted, _ = caught(lambda: tallorn.fit(section, GAUGINGS, SAMPLES))
    # The calibration read from its file, and the fit's DataFrame written back as its text.
    for given in (calibration, fitted.calibration):
        result, texts = caught(lambda: tallorn.loads(section, RECORD, calibration=given,
                                                     use=use))
        for name in YIELD_TABLES:
            same(getattr(result, name), out / f"yield-{name}.csv")
        assert texts == warning_lines(err)
        assert result.bands.empty
        assert list(result.bands.columns) == ["law", "formula", "bed", "calibration",
                                              "quantity", "source", "draws", "p05", "p50",
                                              "p95"]


@pytest.mark.parametrize("use", [None, "vpe/vaw/factor"])
def test_hydraulics_of_a_calibration_as_the_command_writes_them(tmp_path, use):
    gaugings, samples = BIG_WOOD / "gaugings.txt", BIG_WOOD / "samples-dated.txt"
    assert command("fit", BIG_WOOD, "--gaugings", gaugings, "--samples", samples, "--out",
                   tmp_path / "fit")[0] == 0
    rows = tmp_path / "fit" / "fit-calibration.csv"
    status, err = command("run", BIG_WOOD, "--calibration", rows, "--quiet", "--out",
                          tmp_path / "run", *(["--use", use] if use else []))
    assert status == 0
    section = tallorn.Section.read(BIG_WOOD)
    frame, texts = caught(lambda: section.hydraulics(calibration=rows, use=use))
    same(frame, tmp_path / "run" / "hydraulics.csv")
    assert texts == warning_lines(err)
    # The calibration of a fit as a DataFrame gives the same table.
    result, _ = caught(lambda: tallorn.fit(section, gaugings, samples))
    again, _ = caught(lambda: section.hydraulics(calibration=result.calibration, use=use))
    same(again, tmp_path / "run" / "hydraulics.csv")
    with pytest.raises(ValueError, match="calibration gives the roughness"):
        section.hydraulics(calibration=rows, k_main=30)
    with pytest.raises(ValueError):
        section.hydraulics(calibration=rows, use="power")


def test_calibrated_loads_refused_with_the_command_message(tmp_path):
    # Samples of which none carries a load calibrate nothing.
    samples = tmp_path / "samples.txt"
    samples.write_text("discharge_m3s load_kg_s\n10 0\n20 0\n")
    status, err = command("yield", BIG_WOOD, "--flows", RECORD, "--samples", samples,
                          "--out", tmp_path / "out", "--quiet")
    assert status == 1
    section = tallorn.Section.read(str(BIG_WOOD))
    with pytest.raises(tallorn.RefusedInput) as refused:
        tallorn.loads(section, RECORD, samples=samples)
    assert "tallorn: " + str(refused.value) == err[-1]
    # A row that the calibration does not hold is a wrong argument, as --use is a wrong option.
    status, err = command("yield", BIG_WOOD, "--flows", RECORD, "--samples", SAMPLES,
                          "--use", "constant/mpm/twice", "--out", tmp_path / "out", "--quiet")
    assert status == 2
    with pytest.raises(ValueError) as wrong:
        tallorn.loads(section, RECORD, samples=SAMPLES, use="constant/mpm/twice")
    assert not isinstance(wrong.value, tallorn.RefusedInput)
    assert "--" + str(wrong.value) in err


def test_loads_of_a_series_equal_those_of_its_file(tmp_path):
    # A hand-made record in m3/s with a gap, in a file and as a Series of the same values.
    dates = pd.date_range("2012-05-01", periods=40, freq="D")
    q = pd.Series(np.linspace(5.0, 36.0, 40), index=dates)
    q.iloc[7] = np.nan
    record = tmp_path / "flows.csv"
    record.write_text("date,discharge_m3s\n" + "".join(
        f"{d:%Y-%m-%d},{'' if np.isnan(v) else repr(v)}\n" for d, v in q.items()))
    assert command("yield", BIG_WOOD, "--flows", record, "--out", tmp_path, "--quiet",
                   "--classes", "5", "--year-start", "1")[0] == 0
    section = tallorn.Section.read(BIG_WOOD)
    result, _ = caught(lambda: tallorn.loads(section, q, classes=5, year_start=1))
    for name in ["years", "classes", "summary"]:
        same(getattr(result, name), tmp_path / f"yield-{name}.csv")
    steps = csv(tmp_path / "yield-steps.csv")
    assert list(result.steps["date"]) == list(steps["date"])


def test_loads_of_exchange_text_as_the_command_reads_it(tmp_path):
    # Forty days of quarter-hour readings in l/s, each day at one discharge: the loads of the
    # daily record of the same days, in the module as in the command.
    days = np.linspace(5.0, 36.0, 40)
    dates = pd.date_range("2012-05-01", periods=40, freq="D")
    exchange = tmp_path / "flows.txt"
    exchange.write_text("#REXCHANGE13135500|*|CNAMEQ|*|CUNITl/s|*|RINVAL-777|*|\n" + "".join(
        f"{(d + pd.Timedelta(minutes=15 * k)):%Y%m%d%H%M%S} {1000 * v!r}\n"
        for d, v in zip(dates, days) for k in range(96)))
    daily = tmp_path / "daily.csv"
    daily.write_text("date,discharge_m3s\n" + "".join(
        f"{d:%Y-%m-%d},{v!r}\n" for d, v in zip(dates, days)))
    assert command("yield", BIG_WOOD, "--flows", exchange, "--out", tmp_path, "--quiet",
                   "--classes", "5", "--year-start", "1")[0] == 0
    section = tallorn.Section.read(BIG_WOOD)
    result, _ = caught(lambda: tallorn.loads(section, exchange, classes=5, year_start=1))
    same(result.summary, tmp_path / "yield-summary.csv")
    by_day, _ = caught(lambda: tallorn.loads(section, daily, classes=5, year_start=1))
    assert (by_day.summary["record_t"] > 0).any()
    assert np.allclose(result.summary["record_t"], by_day.summary["record_t"], rtol=1e-12, atol=0)
    with pytest.raises(tallorn.RefusedInput, match="flows.txt, line 2"):
        tallorn.loads(section, exchange, format="delimited")
    with pytest.raises(ValueError, match="^format: \"xml\" is no format of a flow record; use "):
        tallorn.loads(section, exchange, format="xml")


def test_loads_carry_the_data_codes_as_the_command(tmp_path):
    # Forty days at 60 m3/s, ten of them provisional: a quarter of every load, warned of as the
    # command warns, and the code of each day in the steps.
    dates = pd.date_range("2012-05-01", periods=40, freq="D")
    record = tmp_path / "coded.csv"
    record.write_text("date,discharge_m3s,Code\n" + "".join(
        f"{d:%Y-%m-%d},60,{'P' if i < 10 else 'A'}\n" for i, d in enumerate(dates)))
    status, err = command("yield", BIG_WOOD, "--flows", record, "--out", tmp_path, "--quiet",
                          "--year-start", "1")
    assert status == 0
    section = tallorn.Section.read(BIG_WOOD)
    result, texts = caught(lambda: tallorn.loads(section, record, year_start=1))
    same(result.summary, tmp_path / "yield-summary.csv")
    assert list(result.steps["code"]) == ["P"] * 10 + ["A"] * 30
    shares = result.summary["load_share_provisional"].dropna()
    assert len(shares) > 0 and np.allclose(shares, 0.25, rtol=1e-12, atol=0)
    said = [t for t in texts if "provisional readings" in t]
    assert said and said == [t for t in warning_lines(err) if "provisional readings" in t]
    _, quiet = caught(lambda: tallorn.loads(section, record, year_start=1, codes="ignore"))
    assert not [t for t in quiet if "provisional" in t]
    with pytest.raises(tallorn.RefusedInput, match="line 2: the reading of 2012-05-01 is "
                                                   "provisional"):
        tallorn.loads(section, record, codes="refuse-provisional")
    with pytest.raises(ValueError, match="^codes: \"strict\" says nothing of the data codes; use ignore, warn or "):
        tallorn.loads(section, record, codes="strict")


def test_a_d84_in_metres_is_refused_as_the_command_refuses_it(tmp_path):
    section = tallorn.Section.read(BIG_WOOD)
    status, err = command("run", BIG_WOOD, "--quiet", "--resistance", "vpe", "--d84", "0.184",
                          "--out", tmp_path)
    assert status == 1
    for call in (lambda: section.hydraulics(resistance="vpe", d84_mm=0.184),
                 lambda: tallorn.fit(section, BIG_WOOD / "gaugings.txt", d84_mm=0.184)):
        with pytest.raises(tallorn.RefusedInput, match="d84_mm 0.184 is read in mm: a D84 of "
                                                       "0.184 mm is silt"):
            call()
    assert any("--d84 0.184 is read in mm: a D84 of 0.184 mm is silt" in line for line in err)


def flow_data_arguments(folder):
    """The arguments of Section for the flow data of `folder`, read here from flowData.dat."""
    values = (folder / "flowData.dat").read_text().split("\n")[1].split()
    names = ["design_discharge_m3s", "slope_percent", "dm_mm", "d90_mm", "k_left", "k_right"]
    arguments = dict(zip(names, map(float, values[1:7])))
    arguments["formula"] = values[7].strip('"')
    extra = {"S&J": "repose_angle_deg", "Rickenmann": "dstar_grain_m"}.get(arguments["formula"])
    if extra:
        arguments["d30_mm"] = float(values[8])
        arguments[extra] = float(values[9])
    return arguments


def survey_of(folder):
    rows = [line.split() for line in (folder / "crosssection1.dat").read_text().splitlines()[1:]
            if line.strip()]
    survey = pd.DataFrame({"station_m": [float(r[1]) for r in rows],
                           "elevation_m": [float(r[2]) for r in rows]})
    zones = [float(v) for v in (folder / "crosssection2.dat").read_text().split("\n")[1].split()[1:5]]
    return survey, zones


@pytest.mark.parametrize("folder", FOLDERS)
def test_a_section_of_data_equals_the_one_read(folder):
    survey, zones = survey_of(EXAMPLES / folder)
    given, _ = caught(lambda: tallorn.Section(survey, zones, **flow_data_arguments(EXAMPLES / folder)))
    read, _ = caught(lambda: tallorn.Section.read(EXAMPLES / folder))
    pd.testing.assert_frame_equal(caught(given.hydraulics)[0], caught(read.hydraulics)[0],
                                  check_exact=True)
    pd.testing.assert_frame_equal(given.rating_curve(), read.rating_curve(), check_exact=True)
    pd.testing.assert_frame_equal(given.thresholds(), read.thresholds(), check_exact=True)


def write_folder(tmp_path, flow_data=None, survey=None, zones=None):
    folder = tmp_path / "section"
    shutil.copytree(EXAMPLES / "rosebud-creek", folder)
    for name, text in (("flowData.dat", flow_data), ("crosssection1.dat", survey),
                       ("crosssection2.dat", zones)):
        if text is not None:
            (folder / name).write_text(text)
    return folder


# Refused inputs: the command's message, without its "tallorn: ".
REFUSALS = [
    {"flow_data": "Q slope dm d90 kL kR formula\nvalues -6.0 0.5 30 70 20 25 \"MPM\"\n"},
    {"flow_data": "Q slope dm d90 kL kR formula\nvalues 6,0 0.5 30 70 20 25 \"MPM\"\n"},
    {"flow_data": "Q slope dm d90 kL kR formula\nvalues 6.0 0.5 30 70 20 25 \"XYZ\"\n"},
    {"survey": "label station elevation\nP1 0 1\n"},
    {"zones": "zones\nzones 20 10 12 14\n"},
]


@pytest.mark.parametrize("files", REFUSALS)
def test_refusals_carry_the_command_message(tmp_path, files):
    folder = write_folder(tmp_path, **files)
    status, err = command("run", folder, "--out", tmp_path / "out", "--quiet")
    assert status == 1
    with pytest.raises(tallorn.RefusedInput) as refused:
        tallorn.Section.read(folder)
    assert isinstance(refused.value, ValueError)
    assert "tallorn: " + str(refused.value) == err[-1]


def test_outside_the_rating_curve(tmp_path):
    section = tallorn.Section.read(BIG_WOOD)
    status, err = command("run", BIG_WOOD, "--discharges", "10,1e6", "--out", tmp_path,
                          "--quiet")
    assert status == 1
    with pytest.raises(tallorn.OutsideRatingCurve) as outside:
        section.hydraulics([10, 1e6])
    assert isinstance(outside.value, tallorn.RefusedInput)
    assert "tallorn: " + str(outside.value) in err
    frame, texts = caught(lambda: section.hydraulics([10, 1e6], outside="drop"))
    same(frame, tmp_path / "hydraulics.csv")
    assert len(texts) == 1 and "1e+06" in texts[0]


def rosebud(**changes):
    survey, zones = survey_of(EXAMPLES / "rosebud-creek")
    arguments = flow_data_arguments(EXAMPLES / "rosebud-creek")
    survey = changes.pop("survey", lambda s: s)(survey.copy())
    zones = changes.pop("zones", zones)
    arguments.update(changes)
    return lambda: tallorn.Section(survey, zones, **arguments)


def with_elevation(row, value):
    def change(survey):
        survey.loc[row, "elevation_m"] = value
        return survey
    return change


# A section of data names the argument or the row where the command names the file and line.
DATA_REFUSALS = [
    (rosebud(design_discharge_m3s=-1.0), "(design_discharge_m3s) must be greater than 0"),
    (rosebud(d90_mm=0.0), "(d90_mm) must be greater than 0"),
    (rosebud(survey=with_elevation(3, 2e4)), "survey, row 3: the elevation 20000 m"),
    (rosebud(zones=[30.0, 1.0, 5.0, 9.0]), "zones: the left limit of the channel zone (zones[0]"),
    # A Manning's n given for k: outside the range of Strickler coefficients.
    (rosebud(k_left=0.03), "Section, k_left: the Strickler coefficient of the left zone 0.03 "
                           "m^(1/3)/s lies outside the range, from 1 to 200 m^(1/3)/s"),
]


@pytest.mark.parametrize("make,text", DATA_REFUSALS)
def test_a_section_of_data_names_the_argument(make, text):
    with pytest.raises(tallorn.RefusedInput, match=None) as refused:
        caught(make)
    assert text in str(refused.value)
    # The section's name once: a message that names it already gets no second one.
    assert str(refused.value).count("Section") <= 1, str(refused.value)


DATA_WARNINGS = [
    (rosebud(slope_percent=50.0), "Section, slope_percent: the bed slope is 50 %"),
    (rosebud(k_left=3.0), "Section, k_left: the Strickler coefficient of the left zone is 3 "),
    (rosebud(survey=with_elevation(5, -30.0)), "survey, row 5: the point"),
]


@pytest.mark.parametrize("make,text", DATA_WARNINGS)
def test_a_section_of_data_warns_naming_the_argument(make, text):
    _, texts = caught(make)
    assert any(t.startswith(text) for t in texts), texts


WRONG_ARGUMENTS = [
    (TypeError, lambda s: tallorn.Section.read(3)),
    (TypeError, lambda s: s.hydraulics(formula=3)),
    (TypeError, lambda s: s.hydraulics(k_main="30")),
    (ValueError, lambda s: s.hydraulics(formula="nope")),
    (ValueError, lambda s: s.hydraulics(resistance="manning")),
    (ValueError, lambda s: s.hydraulics(resistance="vpe", k_main=30)),
    (ValueError, lambda s: s.hydraulics(d84_mm=180)),
    (ValueError, lambda s: s.hydraulics(outside="ignore")),
    (ValueError, lambda s: tallorn.loads(s, RECORD, max_step="1 week")),
    (ValueError, lambda s: tallorn.loads(s, RECORD, porosity=1.0)),
    (TypeError, lambda s: tallorn.loads(s, [1, 2, 3])),
    (ValueError, lambda s: tallorn.loads(s, RECORD, threads=0)),
    (ValueError, lambda s: tallorn.loads(s, RECORD, bootstrap=20)),
    (ValueError, lambda s: tallorn.loads(s, RECORD, use="power")),
    (ValueError, lambda s: tallorn.loads(s, RECORD, gaugings=GAUGINGS)),
    (ValueError, lambda s: tallorn.loads(s, RECORD, samples=SAMPLES, calibration=SAMPLES)),
    (TypeError, lambda s: tallorn.loads(s, RECORD, calibration=3)),
    (TypeError, lambda s: tallorn.loads(s, RECORD, samples=SAMPLES, bootstrap=2.5)),
]


@pytest.mark.parametrize("error,call", WRONG_ARGUMENTS)
def test_wrong_arguments(error, call):
    section = tallorn.Section.read(BIG_WOOD)
    with pytest.raises(error) as raised:
        call(section)
    assert not isinstance(raised.value, tallorn.RefusedInput)


def test_nothing_is_printed(capfd):
    section = tallorn.Section.read(BIG_WOOD)
    caught(lambda: (section.hydraulics(), tallorn.loads(section, RECORD)))
    out, err = capfd.readouterr()
    assert out == "" and err == ""


def table_of(folder):
    """One folder's hydraulics with its name: what a worker computes."""
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", tallorn.TallornWarning)
        frame = tallorn.Section.read(folder).hydraulics([2.5, 5.0, 10.0])
    frame.insert(0, "section", pathlib.Path(folder).name)
    return frame


def single_process():
    return pd.concat([table_of(EXAMPLES / f) for f in FOLDERS], ignore_index=True)


def test_threads_give_the_single_process_numbers():
    folders = [EXAMPLES / f for f in FOLDERS] * 8
    with concurrent.futures.ThreadPoolExecutor(4) as pool:
        frames = list(pool.map(table_of, folders))
    expected = single_process()
    for i in range(8):
        pd.testing.assert_frame_equal(pd.concat(frames[3 * i:3 * i + 3], ignore_index=True),
                                      expected, check_exact=True)


def test_a_section_round_trips_through_pickle():
    """A Section pickled and made again holds the same inputs: its tables equal to the bit, its
    name and its warnings kept, even where its folder is gone."""
    import pickle
    for folder in FOLDERS:
        read = caught(lambda: tallorn.Section.read(EXAMPLES / folder))[0]
        again = pickle.loads(pickle.dumps(read))
        assert again.name == read.name
        for table in (lambda s: s.hydraulics([2.5, 5.0, 10.0]), lambda s: s.rating_curve(),
                      lambda s: s.thresholds()):
            pd.testing.assert_frame_equal(caught(lambda: table(again))[0],
                                          caught(lambda: table(read))[0], check_exact=True)
        pd.testing.assert_frame_equal(caught(lambda: tallorn.loads(again, RECORD))[0].summary,
                                      caught(lambda: tallorn.loads(read, RECORD))[0].summary,
                                      check_exact=True)


def test_dask_local_cluster_gives_the_single_process_result():
    distributed = pytest.importorskip("distributed")
    with distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True,
                                  dashboard_address=None) as cluster, \
            distributed.Client(cluster) as client:
        futures = client.map(table_of, [str(EXAMPLES / f) for f in FOLDERS])
        frames = client.gather(futures)
    pd.testing.assert_frame_equal(pd.concat(frames, ignore_index=True), single_process(),
                                  check_exact=True)


STANTON = BIG_WOOD / "daily-discharge-13140800.csv"


@pytest.mark.parametrize("transfer", ["area-ratio=0.35,exponent=0.9", f"move1={RECORD}"])
def test_loads_of_a_moved_record_as_the_command_writes_them(tmp_path, transfer):
    status, err = command("yield", BIG_WOOD, "--flows", STANTON, "--transfer", transfer,
                          "--samples", SAMPLES, "--bootstrap", 20, "--seed", 3, "--threads", 2,
                          "--out", tmp_path, "--quiet")
    assert status == 0
    section = tallorn.Section.read(BIG_WOOD)
    result, texts = caught(lambda: tallorn.loads(section, STANTON, samples=SAMPLES,
                                                 transfer=transfer, bootstrap=20, seed=3))
    for name in YIELD_TABLES + ["bands"]:
        same(getattr(result, name), tmp_path / f"yield-{name}.csv")
    assert texts == warning_lines(err)
    assert result.transfer.startswith("Record moved to the section from the gauge ")
    # The gauge's discharges are the file's, in m3/s.
    gauge = pd.read_csv(STANTON, comment="#")
    cfs = pd.to_numeric(gauge["Disch_cfs"], errors="coerce").to_numpy()
    assert np.array_equal(result.steps["gauge_discharge_m3s"].to_numpy(),
                          cfs * 0.3048 ** 3, equal_nan=True)
    if transfer.startswith("area-ratio"):
        moved = result.steps["discharge_m3s"].to_numpy()
        assert np.array_equal(moved, 0.35 ** 0.9 * (cfs * 0.3048 ** 3), equal_nan=True)


def test_the_transfer_alone_and_the_sampling_without_it_on_big_wood():
    """The Stanton Crossing record moved to Ketchum by MOVE.1, refitted in each draw: the band of
    mean_annual_t has a one-source row `transfer`, narrower than that of every source, and the
    sampling row is, to the bit, that of the same record with the line held fixed (the moved
    discharges given as the section's own record, so no draw redraws the line)."""
    section = tallorn.Section.read(BIG_WOOD)
    moved, _ = caught(lambda: tallorn.loads(section, STANTON, samples=SAMPLES,
                                            transfer=f"move1={RECORD}", bootstrap=40, seed=3,
                                            threads=4))
    bands = moved.bands[moved.bands["quantity"] == "mean_annual_t"].set_index("source")
    assert list(bands.index) == ["all", "sampling", "choice", "transfer", "model"]
    width = np.log(bands["p95"] / bands["p05"])
    assert 0.0 < width["transfer"] < width["all"]
    record = pd.Series(moved.steps["discharge_m3s"].to_numpy(),
                       index=pd.to_datetime(moved.steps["date"]))
    fixed, _ = caught(lambda: tallorn.loads(section, record, samples=SAMPLES, bootstrap=40,
                                            seed=3, threads=4))
    held = fixed.bands[fixed.bands["quantity"] == "mean_annual_t"].set_index("source")
    assert "transfer" not in held.index
    for point in ["p05", "p50", "p95"]:
        assert held.loc["sampling", point] == bands.loc["sampling", point]


def test_choice_per_draw_as_the_command_writes_it(tmp_path):
    """choice_per_draw=True is --choice-per-draw: the same yield-bands.csv, cell for cell, from
    the module on four threads as from the command on one; each draw stacks the rows anew, so
    the band differs from that of the weights on all the samples; without a bootstrap it is a
    ValueError naming bootstrap, and it takes a bool alone."""
    status, err = command("yield", BIG_WOOD, "--flows", RECORD, "--samples", SAMPLES,
                          "--gaugings", GAUGINGS, "--bootstrap", 12, "--seed", 4,
                          "--choice-per-draw", "--threads", 1, "--out", tmp_path,
                          "--quiet")
    assert status == 0, err
    section = tallorn.Section.read(BIG_WOOD)
    per_draw, _ = caught(lambda: tallorn.loads(section, RECORD, samples=SAMPLES,
                                               gaugings=GAUGINGS, bootstrap=12, seed=4,
                                               threads=4, choice_per_draw=True))
    same(per_draw.bands, tmp_path / "yield-bands.csv")
    stacked, _ = caught(lambda: tallorn.loads(section, RECORD, samples=SAMPLES,
                                              gaugings=GAUGINGS, bootstrap=12, seed=4,
                                              threads=4))
    assert not per_draw.bands.equals(stacked.bands)
    assert per_draw.summary.equals(stacked.summary)
    with pytest.raises(ValueError, match="choice_per_draw: stacks the rows anew .*bootstrap"):
        tallorn.loads(section, RECORD, samples=SAMPLES, choice_per_draw=True)
    with pytest.raises(TypeError):
        tallorn.loads(section, RECORD, samples=SAMPLES, bootstrap=4, choice_per_draw=1)


def test_a_transfer_that_says_no_method_is_a_value_error():
    section = tallorn.Section.read(BIG_WOOD)
    with pytest.raises(ValueError, match="transfer: .*area-ratio=R"):
        tallorn.loads(section, STANTON, transfer="ratio=0.4")
    with pytest.raises(TypeError):
        tallorn.loads(section, STANTON, transfer=0.4)


def test_move1_keeps_the_sections_own_days():
    section = tallorn.Section.read(BIG_WOOD)
    result, _ = caught(lambda: tallorn.loads(section, STANTON, transfer=f"move1={RECORD}"))
    ketchum = pd.read_csv(RECORD, comment="#")
    at = dict(zip(ketchum["Date"],
                  pd.to_numeric(ketchum["Disch_cfs"], errors="coerce") * 0.3048 ** 3))
    kept = [(q, at[d]) for d, q in zip(result.steps["date"], result.steps["discharge_m3s"])
            if d in at and not np.isnan(at[d])]
    assert len(kept) > 1000
    assert all(q == k for q, k in kept)
    assert "MOVE.1 (Hirsch 1982)" in result.transfer


def test_move1_line_as_numpy_fits_it_on_the_common_days():
    # MOVE.1 by hand on the two files: log10 Q_section = m_s + (s_s / s_g)(log10 Q_gauge - m_g)
    # over the days both gauges carry a positive flow.
    def read(path):
        frame = pd.read_csv(path, comment="#")
        return pd.Series(pd.to_numeric(frame["Disch_cfs"], errors="coerce").to_numpy() *
                         0.3048 ** 3, index=frame["Date"])
    gauge, ketchum = read(STANTON), read(RECORD)
    both = pd.concat([gauge.rename("g"), ketchum.rename("s")], axis=1, join="inner").dropna()
    both = both[(both["g"] > 0) & (both["s"] > 0)]
    x, y = np.log10(both["g"]), np.log10(both["s"])
    slope = y.std() / x.std()
    section = tallorn.Section.read(BIG_WOOD)
    result, _ = caught(lambda: tallorn.loads(section, STANTON, transfer=f"move1={RECORD}"))
    steps = result.steps.set_index("date")
    moved = steps.loc[~steps.index.isin(ketchum.dropna().index) &
                      (steps["gauge_discharge_m3s"] > 0)]
    expected = 10.0 ** (y.mean() + slope * (np.log10(moved["gauge_discharge_m3s"]) - x.mean()))
    assert len(moved) > 5000
    np.testing.assert_allclose(moved["discharge_m3s"], expected, rtol=1e-9)
    assert f"on {len(both)} common days" in result.transfer


# Values outside their ranges: ValueError with the range, the command's message of the option
# after the argument's name (both from the options layer).
OUT_OF_RANGE = [
    (lambda s: s.hydraulics(k_main=0.035),
     "k_main: the main-channel Strickler coefficient must lie from 1 to 200 m^(1/3)/s, not 0.035 (a Manning's n is k = 1/n)"),
    (lambda s: s.hydraulics(k_main=1e300),
     "k_main: the main-channel Strickler coefficient must lie from 1 to 200 m^(1/3)/s, not 1e+300 (a Manning's n is k = 1/n)"),
    (lambda s: tallorn.loads(s, RECORD, samples=SAMPLES, bootstrap=10**9),
     'bootstrap: the draws of a bootstrap must be a whole number from 1 to 100000, not '
     '"1000000000"'),
    (lambda s: tallorn.loads(s, RECORD, samples=SAMPLES, bootstrap=2, seed=2**70),
     'seed: the seed must be a whole number from 0 to 18446744073709551615 (64 bits), not '
     '"1180591620717411303424"'),
    (lambda s: tallorn.loads(s, RECORD, samples=SAMPLES, bootstrap=2, seed=-1),
     'seed: the seed must be a whole number from 0 to 18446744073709551615 (64 bits), not '
     '"-1"'),
]


@pytest.mark.parametrize("call,message", OUT_OF_RANGE)
def test_values_outside_their_ranges_are_refused_with_them(call, message):
    section = tallorn.Section.read(BIG_WOOD)
    with pytest.raises(ValueError) as raised:
        call(section)
    assert str(raised.value) == message


def test_a_runaway_calibration_is_refused_with_its_row(tmp_path):
    """The power law of a fit-calibration.csv with a = 1e300: refused where its loads would rest
    on it, naming the file and the row, as yield refuses it."""
    status, _ = command("fit", BIG_WOOD, "--gaugings", GAUGINGS, "--samples", SAMPLES, "--out",
                        tmp_path)
    assert status == 0
    rows = csv(tmp_path / "fit-calibration.csv")
    line = int(rows.index[rows["calibration"] == "power"][0]) + 2  # the header is line 1
    rows.loc[rows["calibration"] == "power", "a"] = 1e300
    edited = tmp_path / "edited.csv"
    rows.to_csv(edited, index=False)
    status, lines = command("yield", BIG_WOOD, "--flows", RECORD, "--calibration", edited,
                            "--use", "power", "--out", tmp_path / "out")
    assert status == 1
    start = f"{edited}, line {line}: the calibration power gives "
    assert any(start in text for text in lines), lines
    section = tallorn.Section.read(BIG_WOOD)
    with pytest.raises(tallorn.RefusedInput) as refused:
        caught(lambda: tallorn.loads(section, RECORD, calibration=edited, use="power"))
    assert start in str(refused.value)
