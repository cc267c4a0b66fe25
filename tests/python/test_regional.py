"""The regional model of many rivers from Python: the DataFrames of regional_fit and
regional_predict against the files `tallorn regional fit|predict` writes, cell for cell."""
import os
import pathlib

import pandas as pd
import pytest

import tallorn
from test_module import EXAMPLES, caught, command, same, warning_lines

RIVERS = EXAMPLES.parent / "data" / "multisite" / "bedload-90-rivers.csv"


@pytest.fixture(scope="module")
def fitted(tmp_path_factory):
    out = tmp_path_factory.mktemp("regional")
    status, lines = command("regional", "fit", RIVERS, "--out", out, "--quiet")
    assert status == 0
    return out, warning_lines(lines)


def test_fit_gives_the_command_s_tables(fitted):
    out, said = fitted
    table = pd.read_csv(RIVERS, float_precision="round_trip")
    (model, scores), warned = caught(lambda: tallorn.regional_fit(table))
    # The model names the table it was fitted on: the DataFrame is "table", the file its path.
    model_file = pd.read_csv(out / "regional.csv", float_precision="round_trip",
                             keep_default_na=False, na_values=[""])
    model_file.loc[model_file["item"] == "table", "text"] = "table"
    model_file.to_csv(out / "regional-as-table.csv", index=False)
    same(model, out / "regional-as-table.csv")
    same(scores, out / "regional-scores.csv")
    assert warned == [w.replace(str(RIVERS), "table") for w in said]


def test_predict_gives_the_command_s_table(fitted, tmp_path):
    out, _ = fitted
    rows = pd.read_csv(RIVERS, float_precision="round_trip").iloc[::400]
    rows.to_csv(tmp_path / "rows.csv", index=False)
    status, _ = command("regional", "predict", tmp_path / "rows.csv", "--model",
                        out / "regional.csv", "--out", tmp_path, "--quiet")
    assert status == 0
    predicted = tallorn.regional_predict(out / "regional.csv", rows)
    same(predicted, tmp_path / "regional-predictions.csv")
    # The model as the DataFrame of regional_fit predicts the same, to the bit.
    (model, _), _ = caught(lambda: tallorn.regional_fit(RIVERS))
    same(tallorn.regional_predict(model, rows), tmp_path / "regional-predictions.csv")
    assert predicted["p05_g_s_m"].lt(predicted["p50_g_s_m"]).all()
    assert predicted["p50_g_s_m"].lt(predicted["p95_g_s_m"]).all()


def test_a_missing_column_is_refused_with_its_line():
    table = pd.DataFrame({"river": ["A"], "width_m": [10.0], "discharge_m3s": [5.0],
                          "d16_mm": [4.0], "d50_mm": [12.0], "d84_mm": [40.0],
                          "d90_mm": [50.0], "bedload_g_s_m": [3.0]})
    with pytest.raises(tallorn.RefusedInput, match=r'table, line 1: the header has no column "slope"'):
        tallorn.regional_fit(table)


def test_fit_refuses_a_sample_without_a_rate(tmp_path):
    table = tmp_path / "rivers.csv"
    table.write_text("river,width_m,slope,discharge_m3s,d16_mm,d50_mm,d84_mm,d90_mm,"
                     "bedload_g_s_m\nA,10,0.01,5,4,12,40,50,3\nA,10,0.01,6,4,12,40,50,\n")
    status, lines = command("regional", "fit", table, "--out", tmp_path)
    assert status == 1
    assert any(f"{table}, line 3: column bedload_g_s_m: the fit needs a measured rate above zero"
               in line for line in lines), lines
    assert not (tmp_path / "regional.csv").exists()


def test_predict_flags_a_row_outside_the_ranges(fitted, tmp_path):
    out, _ = fitted
    rows = tmp_path / "rows.csv"
    # The steepest reach of the 90 rivers has a slope of 0.136; 0.3 lies beyond it.
    rows.write_text("river,width_m,slope,discharge_m3s,d16_mm,d50_mm,d84_mm,d90_mm\n"
                    "Plain,12,0.004,9,6,20,55,70\nSteep,3,0.3,0.5,20,90,300,400\n")
    status, lines = command("regional", "predict", rows, "--model", out / "regional.csv",
                            "--out", tmp_path, "--quiet")
    assert status == 0
    assert warning_lines(lines) == [f"{rows}: 1 row lies outside the ranges of the model's "
                                    "descriptors; predicted by extrapolation and flagged "
                                    "outside_range = yes"]
    predicted = pd.read_csv(tmp_path / "regional-predictions.csv")
    assert list(predicted["outside_range"]) == ["no", "yes"]
    assert predicted["p50_g_s_m"].gt(0).all()


def test_report_shows_the_regional_capacities_of_the_run(fitted, tmp_path):
    import xml.etree.ElementTree as ET
    out, _ = fitted
    section = EXAMPLES / "big-wood-river"
    common = ["--grain-sizes", section / "surface-grain-sizes.txt", "--resistance", "vpe",
              "--regional", out / "regional.csv"]
    status, _ = command("run", section, "--out", tmp_path, "--quiet", *common)
    assert status == 0
    status, lines = command("report", section, "--out", tmp_path / "report.html", *common)
    assert status == 0
    # The Big Wood's surface (D84/D50 = 1.21) is better sorted than any of the 90 rivers'.
    assert any("their capacities are extrapolated (marked on the page)" in line
               for line in lines), lines
    page = ET.parse(tmp_path / "report.html")
    table = next(t for t in page.iter() if t.get("id") == "regional-capacities")
    rows = [[cell.text for cell in row] for row in table.iter()
            if row.tag.endswith("tr") and row.find("./{*}td") is not None]
    ran = pd.read_csv(tmp_path / "regional-capacities.csv", float_precision="round_trip")
    assert len(rows) == len(ran) == 10
    for row, (_, want) in zip(rows, ran.iterrows()):
        assert float(row[0]) == pytest.approx(want["discharge_m3s"], rel=1e-5)
        assert float(row[2]) == pytest.approx(want["p50_kg_s"], rel=1e-5)
        assert row[5] == ("no: extrapolated" if want["outside_range"] == "yes" else "yes")


BIG_WOOD = EXAMPLES / "big-wood-river"
RECORD = BIG_WOOD / "daily-discharge-13135500.csv"
CURVE = BIG_WOOD / "surface-grain-sizes.txt"


@pytest.mark.parametrize("with_samples", [False, True])
def test_loads_with_the_model_give_the_command_s_tables(fitted, tmp_path, with_samples):
    out, _ = fitted
    model_file = out / "regional.csv"
    samples = ["--samples", BIG_WOOD / "samples.txt"] if with_samples else []
    status, lines = command("yield", BIG_WOOD, "--flows", RECORD, "--grain-sizes", CURVE,
                            "--resistance", "vpe", "--regional", model_file,
                            "--regional-draws", 200, "--regional-seed", 5, *samples,
                            "--out", tmp_path, "--quiet")
    assert status == 0, lines
    section = caught(lambda: tallorn.Section.read(str(BIG_WOOD)))[0]
    # The model as a path and as the DataFrame the file reads back as.
    model = pd.read_csv(model_file, float_precision="round_trip", keep_default_na=False,
                        na_values=[""])
    for given in (model_file, model):
        loads, warned = caught(lambda: tallorn.loads(
            section, RECORD, grain_sizes=CURVE, resistance="vpe", regional=given,
            regional_draws=200, regional_seed=5,
            samples=BIG_WOOD / "samples.txt" if with_samples else None))
        # With samples the model is a row of the stack, whose band needs a bootstrap.
        names = ("summary", "years", "steps") + (() if with_samples else ("bands",))
        for name in names:
            same(getattr(loads, name), tmp_path / f"yield-{name}.csv")
        assert warned == warning_lines(lines)


def test_loads_with_the_model_bootstrap_its_stack_as_the_command(fitted, tmp_path):
    # With samples the model is a row of the calibrations' stack, bootstrapped with it; a
    # calibration file holds no regional row and is refused beside the model.
    out, _ = fitted
    model_file = out / "regional.csv"
    status, lines = command("yield", BIG_WOOD, "--flows", RECORD, "--grain-sizes", CURVE,
                            "--regional", model_file, "--samples", BIG_WOOD / "samples.txt",
                            "--bootstrap", 5, "--seed", 3, "--out", tmp_path, "--quiet")
    assert status == 0, lines
    section = caught(lambda: tallorn.Section.read(str(BIG_WOOD)))[0]
    loads, _ = caught(lambda: tallorn.loads(
        section, RECORD, grain_sizes=CURVE, regional=model_file,
        samples=BIG_WOOD / "samples.txt", bootstrap=5, seed=3))
    for name in ("summary", "bands"):
        same(getattr(loads, name), tmp_path / f"yield-{name}.csv")
    calibration = tmp_path / "fit"
    status, lines = command("fit", BIG_WOOD, "--gaugings", BIG_WOOD / "gaugings.txt",
                            "--samples", BIG_WOOD / "samples.txt", "--out", calibration)
    assert status == 0, lines
    with pytest.raises(ValueError, match="regional or calibration"):
        tallorn.loads(section, RECORD, regional=model_file,
                      calibration=calibration / "fit-calibration.csv")


@pytest.mark.parametrize("with_samples", [False, True])
def test_hydraulics_with_the_model_give_the_command_s_tables(fitted, tmp_path, with_samples):
    out, _ = fitted
    model_file = out / "regional.csv"
    samples = ["--samples", BIG_WOOD / "samples.txt"] if with_samples else []
    status, lines = command("run", BIG_WOOD, "--grain-sizes", CURVE, "--resistance", "vpe",
                            "--regional", model_file, *samples, "--discharges", "2,10,25",
                            "--out", tmp_path, "--quiet")
    assert status == 0, lines
    section = caught(lambda: tallorn.Section.read(str(BIG_WOOD)))[0]
    table, warned = caught(lambda: section.hydraulics(
        [2, 10, 25], grain_sizes=CURVE, resistance="vpe", regional=model_file,
        samples=BIG_WOOD / "samples.txt" if with_samples else None))
    same(table, tmp_path / "hydraulics.csv")
    same(table.attrs["regional_capacities"], tmp_path / "regional-capacities.csv")
    assert warned == warning_lines(lines)


@pytest.mark.parametrize("flows", [False, True])
def test_report_with_the_model_writes_the_command_s_page(fitted, tmp_path, flows):
    out, _ = fitted
    model_file = out / "regional.csv"
    # Over a record the samples give the site's effect; without one they need gaugings.
    record = ["--flows", RECORD, "--samples", BIG_WOOD / "samples.txt"] if flows else []
    page = tmp_path / "command.html"
    status, lines = command("report", BIG_WOOD, "--grain-sizes", CURVE, "--resistance", "vpe",
                            "--regional", model_file, *record, "--out", page)
    assert status == 0, lines
    section = caught(lambda: tallorn.Section.read(str(BIG_WOOD)))[0]
    written, warned = caught(lambda: tallorn.report(
        section, tmp_path / "module.html", grain_sizes=CURVE, resistance="vpe",
        regional=model_file, samples=BIG_WOOD / "samples.txt" if flows else None,
        flows=RECORD if flows else None))
    assert pathlib.Path(written).read_bytes() == page.read_bytes()
    assert warned == warning_lines(lines)
