"""Values that contradict their unit, refused by the module as by the command (the same message)
and taken as read with accept_units=True as with --accept-units (the same tables); and each
warning once: a warning of the samples or of the section given once however many steps of a
call read them, counted as the command's lines are counted."""
import shutil

import pandas as pd
import pytest

import tallorn
from test_module import BIG_WOOD, RECORD, caught, command, same, warning_lines

GAUGINGS = BIG_WOOD / "gaugings.txt"
CALIBRATION_HEADER = (
    "law,formula,calibration,k_main,d84_mm,grain_sizes_file,factor,scale,a,b,at_bound,"
    "smearing_factor,samples,measured_zeros,groups,smallest_sampled_discharge_m3s,"
    "largest_sampled_discharge_m3s,within_factor_2_in,within_factor_10_in,median_log10_ratio_in,"
    "rms_log10_ratio_in,within_factor_2_out,within_factor_10_out,median_log10_ratio_out,"
    "rms_log10_ratio_out\n")


def samples_text(header):
    """The samples of Big Wood River under `header`."""
    values = [line for line in (BIG_WOOD / "samples.txt").read_text().splitlines()
              if line.strip() and not line.startswith("#")]
    return "\n".join([header] + values[1:]) + "\n"


# Each case: the file written, the command's options (FILE the file), the module's call with
# the same (file its path) and the table of the command's result it gives.
CASES = [
    ("grains.txt", "size percent_finer\n0.000125 0\n0.002 12\n0.064 60\n0.195 100\n",
     ["run", "--grain-sizes", "FILE"],
     lambda s, file, **kw: s.hydraulics(grain_sizes=file, **kw), "hydraulics.csv"),
    # The loads in t/d written as kg/s: 1,500 "kg/s" at 42 m3/s.
    ("samples.txt", "discharge_m3s bedload_kg_s\n6.03 0.5\n42.05 1500\n",
     ["fit", "--gaugings", GAUGINGS, "--samples", "FILE"],
     lambda s, file, **kw: tallorn.fit(s, GAUGINGS, samples=file, **kw).summary,
     "fit-summary.csv"),
    (None, None, ["run", "--resistance", "vpe", "--d84", "0.184"],
     lambda s, file, **kw: s.hydraulics(resistance="vpe", d84_mm=0.184, **kw), "hydraulics.csv"),
    ("fit-calibration.csv",
     CALIBRATION_HEADER + "vpe,mpm,factor,,0.184,,0.5,,,,no,,30,0,10,6,30,,,,,,,,0.3\n",
     ["yield", "--flows", RECORD, "--calibration", "FILE"],
     lambda s, file, **kw: tallorn.loads(s, RECORD, calibration=file, **kw).summary,
     "yield-summary.csv"),
]


@pytest.mark.parametrize("name,text,options,call,table", CASES)
def test_refused_as_the_command_refuses_and_accepted_as_read(tmp_path, name, text, options,
                                                             call, table):
    file = None
    if name is not None:
        file = tmp_path / name
        file.write_text(text)
    args = [file if o == "FILE" else o for o in options]
    status, err = command(*args, "--out", tmp_path / "refused", BIG_WOOD)
    assert status == 1
    refusal = [line for line in err if line.startswith("tallorn: ")]
    assert len(refusal) == 1
    section = caught(lambda: tallorn.Section.read(str(BIG_WOOD)))[0]
    with pytest.raises(tallorn.RefusedInput) as refused:
        call(section, file)
    if name is None:
        # A value given as an argument: the module names the argument where the command names
        # its option after the folder.
        expected = refusal[0].replace(f"tallorn: {BIG_WOOD}: --d84 ", "tallorn: d84_mm ")
    else:
        expected = refusal[0]
    assert "tallorn: " + str(refused.value) == expected
    assert "--accept-units" in refusal[0]

    status, err = command(*args, "--accept-units", "--out", tmp_path / "accepted", BIG_WOOD)
    assert status == 0, err
    frame, texts = caught(lambda: call(section, file, accept_units=True))
    same(frame, tmp_path / "accepted" / table)
    assert texts == warning_lines(err)


def test_a_curve_of_data_in_metres_is_refused_with_its_row():
    section = caught(lambda: tallorn.Section.read(BIG_WOOD))[0]
    metres = pd.DataFrame({"size_mm": [0.000125, 0.002, 0.064, 0.195],
                           "percent_finer": [0.0, 12.0, 60.0, 100.0]})
    with pytest.raises(tallorn.RefusedInput) as refused:
        section.grain_sizes(metres)
    assert str(refused.value) == (
        "grain_sizes, row 0: a grain size of 0.000125 mm is finer than 0.01 mm: if the sizes are "
        "in m, give them in mm (size_mm); or give accept_units=True to take them as read")
    taken = caught(lambda: section.grain_sizes(metres, accept_units=True))[0]
    assert len(taken) > 0
    with pytest.raises(TypeError):
        section.grain_sizes(metres, accept_units="yes")


def count(texts, text):
    return sum(1 for t in texts if t == text)


def test_each_warning_once(tmp_path):
    folder = tmp_path / "section"
    shutil.copytree(BIG_WOOD, folder)
    # The right bank beyond the channel zone's right limit: a warning of the section.
    (folder / "crosssection2.dat").write_text("Zones\nzones -1.0 12.0 0.33528 12.4358\n")
    samples = tmp_path / "samples.txt"
    samples.write_text(samples_text("Q load"))
    of_samples = (f"{samples}, line 1: the load column \"load\" names no unit; the loads are "
                  "read in kg/s")
    of_section = ("crosssection2.dat: the right bank of the main channel (value 4 after the "
                  "label, 12.4358 m) lies outside the channel zone, which runs from -1 m to 12 m")

    status, err = command("yield", "--quiet", "--flows", RECORD, "--samples", samples,
                          "--gaugings", GAUGINGS, "--bootstrap", 5, "--out", tmp_path / "c",
                          folder)
    assert status == 0, err
    said = warning_lines(err)
    assert count(said, of_samples) == 1 and count(said, of_section) == 1

    section, texts = caught(lambda: tallorn.Section.read(str(folder)))
    assert count(texts, of_section) == 1
    loads, texts = caught(lambda: tallorn.loads(section, RECORD, samples=samples,
                                                gaugings=GAUGINGS, bootstrap=5))
    assert count(texts, of_samples) == 1
    # Given when the section was read, not again with each call on it.
    assert count(texts, of_section) == 0
    assert texts == [t for t in said if t != of_section]
    page, texts = caught(lambda: tallorn.report(section, tmp_path / "r.html", gaugings=GAUGINGS,
                                                samples=samples))
    assert count(texts, of_samples) == 1 and count(texts, of_section) == 0
