"""Tallorn from Python: rating curves and bedload transport of a surveyed cross-section.

    import tallorn
    bw = tallorn.Section.read("examples/big-wood-river")
    bw.hydraulics([10, 20, 30])          # the table of hydraulics.csv, as a DataFrame

Every table has the columns of the file `tallorn` writes and the same doubles. Refused input
raises RefusedInput (a ValueError) with the message the command prints; a discharge outside the
rating curve raises OutsideRatingCurve (a RefusedInput); what looks wrong is warned of as a
TallornWarning, one per warning of the command, at the line of the caller. The computation runs
without the GIL, so threads compute sections in parallel, one section shared by threads as well;
a Section pickles (its inputs as checked travel, not its folder), so Dask or multiprocessing
ship it to workers.
"""
import os
import sys as _sys
import warnings as _warnings

import numpy as _np
import pandas as _pd

from . import _tallorn
from ._tallorn import OutsideRatingCurve, RefusedInput

__all__ = ["Section", "Fit", "Loads", "fit", "loads", "report", "cut_section", "extend_section",
           "import_section", "regional_fit", "regional_predict", "RefusedInput",
           "OutsideRatingCurve", "TallornWarning"]

_PACKAGE = os.path.dirname(os.path.abspath(__file__))


class TallornWarning(UserWarning):
    """What looks wrong in an input or a result; the numbers are what they are without it."""


def _caller_level():
    """The stack level of the first frame outside this package, seen from _warn."""
    frame, level = _sys._getframe(1), 1
    while frame is not None and os.path.dirname(
            os.path.abspath(frame.f_code.co_filename)) == _PACKAGE:
        frame, level = frame.f_back, level + 1
    return level


def _warn(texts):
    """Each text once, in its order, warned of at the caller's line."""
    if not texts:
        # Most calls warn of nothing: the walk up the stack is then left out.
        return
    level = _caller_level()
    for text in dict.fromkeys(texts):
        _warnings.warn(text, TallornWarning, stacklevel=level)


# The column index of each table's header, made once: building an Index from the names is most
# of the cost of a small DataFrame, and the same headers come back call after call.
_COLUMNS = {}


def _columns(names):
    key = tuple(names)
    index = _COLUMNS.get(key)
    if index is None:
        index = _COLUMNS.setdefault(key, _pd.Index(key, dtype=object))
    return index


try:
    # The blocks pandas keeps a DataFrame's columns in (pandas 1.5 to 2.x): a table of numbers
    # and texts is made of two of them at once, rather than column by column.
    from pandas.core.internals import BlockManager as _BlockManager
    from pandas.core.internals.blocks import BlockPlacement as _BlockPlacement
    from pandas.core.internals.blocks import new_block as _new_block
except ImportError:  # another pandas: the columns one by one
    _BlockManager = None


def _two_blocks(names, values):
    """A table of numeric and text columns as a DataFrame of two blocks: every number in one
    float64 array, every text in one array of objects, in the columns' places. None where this
    pandas builds no frame so."""
    numbers = [i for i, v in enumerate(values) if isinstance(v, _np.ndarray)]
    texts = [i for i, v in enumerate(values) if not isinstance(v, _np.ndarray)]
    if _BlockManager is None or not numbers or not texts:
        return None
    rows = len(values[numbers[0]])
    try:
        blocks = (_new_block(_np.array([values[i] for i in numbers], dtype=float),
                             placement=_BlockPlacement(numbers), ndim=2),
                  _new_block(_np.array([values[i] for i in texts], dtype=object).reshape(
                      len(texts), rows), placement=_BlockPlacement(texts), ndim=2))
        manager = _BlockManager(blocks, [_columns(names), _pd.RangeIndex(rows)])
        if hasattr(_pd.DataFrame, "_from_mgr"):
            return _pd.DataFrame._from_mgr(manager, axes=manager.axes)
        return _pd.DataFrame(manager)
    except (TypeError, ValueError, AttributeError):
        return None


def _frame(table):
    """A table of the core as a DataFrame: the numeric columns float64, the texts objects (from
    lists pandas infers each column's type, several times slower, under the GIL)."""
    names, values = table
    if isinstance(values, _np.ndarray):
        return _pd.DataFrame(values, columns=_columns(names), copy=False)
    if len(set(names)) == len(names):
        frame = _two_blocks(names, values)
        if frame is not None:
            return frame
    columns = {name: (v if isinstance(v, _np.ndarray) else _np.array(v, dtype=object))
               for name, v in zip(names, values)}
    if len(columns) != len(names):
        return _pd.DataFrame(dict(zip(names, values)), columns=_columns(names))
    return _pd.DataFrame(columns, copy=False)


def _numbers(values, what):
    """The numbers of a list, an array or a Series as floats; TypeError for anything else (a
    text among them, or a text for the list)."""
    if isinstance(values, (str, bytes)) or not _np.iterable(values):
        raise TypeError(f"{what} must be a list or an array of numbers, not "
                        f"{type(values).__name__}")
    array = _np.asarray(values)
    if array.dtype.kind not in "iuf":
        raise TypeError(f"{what} must hold numbers, not {array.dtype}")
    return array.astype(float).ravel().tolist()


def _number_or_none(value, what):
    if value is None:
        return None
    if isinstance(value, bool) or not isinstance(value, (int, float, _np.number)):
        raise TypeError(f"{what} must be a number, not {type(value).__name__}")
    return float(value)


def _text(value, name):
    """A str argument; TypeError for another type. Its value is read (and refused with its
    reason and range) by the options layer of the core, as the command reads its options."""
    if not isinstance(value, str):
        raise TypeError(f"{name} must be a str, not {type(value).__name__}")
    return value


def _whole(value, name):
    """An int argument as its decimal text, read by the options layer; TypeError for another
    type (a bool or a float included)."""
    if isinstance(value, bool) or not isinstance(value, (int, _np.integer)):
        raise TypeError(f"{name} must be an int, not {type(value).__name__}")
    return str(int(value))


def _flag(value, name):
    """A bool argument; TypeError for another type."""
    if not isinstance(value, (bool, _np.bool_)):
        raise TypeError(f"{name} must be a bool, not {type(value).__name__}")
    return bool(value)


def _choices(formula=None, k_main=None, resistance="constant", d84_mm=None, lookup="solved",
             accept_units=False):
    return _tallorn.Choices(None if formula is None else _text(formula, "formula"),
                            _number_or_none(k_main, "k_main"), _text(resistance, "resistance"),
                            _number_or_none(d84_mm, "d84_mm"), _text(lookup, "lookup"),
                            _flag(accept_units, "accept_units"))


def _path(value):
    return os.fspath(value) if isinstance(value, (str, os.PathLike)) else None


def _curve(curve, accept_units=False):
    """A grain-size curve from a DataFrame (size_mm, percent_finer) or a path; a size below
    0.01 mm refused unless accept_units."""
    if curve is None:
        return None
    accept = _flag(accept_units, "accept_units")
    path = _path(curve)
    if path is not None:
        return _tallorn.read_curve(path, accept)
    if isinstance(curve, _pd.DataFrame):
        missing = {"size_mm", "percent_finer"} - set(curve.columns)
        if missing:
            raise ValueError("grain_sizes: the DataFrame needs the columns size_mm and "
                             f"percent_finer; missing {sorted(missing)}")
        return _tallorn.curve_of_data(_numbers(curve["size_mm"], "grain_sizes.size_mm"),
                                      _numbers(curve["percent_finer"],
                                               "grain_sizes.percent_finer"), accept)
    raise TypeError("grain_sizes must be a DataFrame (size_mm, percent_finer) or a path, not "
                    f"{type(curve).__name__}")


def _measurements(value, name, columns):
    """A file of measurements, or a DataFrame of the two columns written as the text of one
    (its messages then name `name` and the line, the header being line 1)."""
    path = _path(value)
    if path is not None:
        return _tallorn.Measurements(path)
    if isinstance(value, _pd.DataFrame):
        missing = [c for c in columns if c not in value.columns]
        if missing:
            raise ValueError(f"{name}: the DataFrame needs the columns {columns}; missing "
                             f"{missing}")
        # Samples may carry the day of each in a column "date" (YYYY-MM-DD): the groups left
        # out in turn when the formulas are scored out of sample.
        dated = "date" in value.columns and name == "samples"
        lines = [" ".join(columns + (["date"] if dated else []))]
        for i, (a, b) in enumerate(zip(value[columns[0]], value[columns[1]])):
            day = f" {_pd.Timestamp(value['date'].iloc[i]):%Y-%m-%d}" if dated else ""
            lines.append(f"{float(a)!r} {float(b)!r}{day}")
        return _tallorn.Measurements(name, "\n".join(lines) + "\n")
    raise TypeError(f"{name} must be a DataFrame or a path, not {type(value).__name__}")


class Section:
    """One surveyed cross-section with its flow data, rated.

    Section.read(folder) reads flowData.dat, crosssection1.dat and crosssection2.dat; the
    constructor takes the same as data: the survey, a DataFrame of station_m and elevation_m in
    survey order, and the four zone stations (left and right limits of the channel zone, left
    and right banks of the main channel, m). Its refusals and warnings name the argument, or the
    row of the survey counted from 0, where the command names the file and the line. `formula`
    is any formula's slug or name: the one its tables compute first where a call names none.

    `survey`, `zones` and `flow_data` give its inputs back (the flow data in the units of the
    arguments); with_survey(...) and with_flow_data(...) make a variant of it.
    """

    def __init__(self, survey, zones, *, design_discharge_m3s, slope_percent, dm_mm, d90_mm,
                 k_left, k_right, formula="mpm", d30_mm=None, repose_angle_deg=None,
                 dstar_grain_m=None):
        if not isinstance(survey, _pd.DataFrame):
            raise TypeError("survey must be a DataFrame of station_m and elevation_m, not "
                            f"{type(survey).__name__}")
        missing = [c for c in ("station_m", "elevation_m") if c not in survey.columns]
        if missing:
            raise ValueError(f"survey: the DataFrame needs the columns station_m and "
                             f"elevation_m; missing {missing}")
        if not isinstance(formula, str):
            raise TypeError(f"formula must be a str, not {type(formula).__name__}")
        values = {name: _number_or_none(value, name) for name, value in (
            ("design_discharge_m3s", design_discharge_m3s), ("slope_percent", slope_percent),
            ("dm_mm", dm_mm), ("d90_mm", d90_mm), ("k_left", k_left), ("k_right", k_right))}
        self._core = _tallorn.section_of_data(
            _numbers(survey["station_m"], "survey.station_m"),
            _numbers(survey["elevation_m"], "survey.elevation_m"), _numbers(zones, "zones"),
            values["design_discharge_m3s"], values["slope_percent"], values["dm_mm"],
            values["d90_mm"], values["k_left"], values["k_right"], formula,
            _number_or_none(d30_mm, "d30_mm"), _number_or_none(repose_angle_deg,
                                                               "repose_angle_deg"),
            _number_or_none(dstar_grain_m, "dstar_grain_m"), "Section")
        _warn(self._core.warnings)

    @classmethod
    def read(cls, folder):
        """The section of the three input files in `folder`."""
        path = _path(folder)
        if path is None:
            raise TypeError(f"folder must be a path, not {type(folder).__name__}")
        section = cls.__new__(cls)
        section._core = _tallorn.read_section(path)
        _warn(section._core.warnings)
        return section

    @property
    def name(self):
        """The folder, or "Section" for a section given as data: what its messages start with."""
        return self._core.name

    @property
    def design_discharge_m3s(self):
        return self._core.design_discharge_m3s

    @property
    def survey_top_discharge_m3s(self):
        """The largest discharge whose water surface stays within the survey."""
        return self._core.survey_top_discharge_m3s

    def __repr__(self):
        return f"tallorn.Section({self.name!r})"

    def __reduce__(self):
        # The inputs as checked, in their own units: the section made again holds the same
        # doubles, wherever its folder is.
        return (_section_of_state, (_tallorn.section_state(self._core),))

    @property
    def survey(self):
        """The survey in survey order: station_m, elevation_m."""
        stations, elevations = self._core.survey_points
        return _pd.DataFrame({"station_m": stations, "elevation_m": elevations})

    @property
    def zones(self):
        """The four zone stations, m: the left and right limits of the channel zone, the left and
        right banks of the main channel."""
        return list(self._core.zones)

    @property
    def flow_data(self):
        """The flow data as one row under the constructor's argument names and units; d30_mm,
        repose_angle_deg and dstar_grain_m hold a value where the first formula reads it."""
        return _pd.DataFrame([self._core.flow_data])

    def with_survey(self, survey=None, zones=None):
        """The section with another survey (a DataFrame of station_m and elevation_m) or other
        zone stations, the flow data kept."""
        return Section(self.survey if survey is None else survey,
                       self.zones if zones is None else zones, **self._core.flow_data)

    def with_flow_data(self, **changes):
        """The section with some values of its flow data changed, by the constructor's argument
        names (slope_percent=0.8, formula="vaw", ...), the survey kept."""
        values = self._core.flow_data
        unknown = sorted(set(changes) - set(values))
        if unknown:
            raise TypeError(f"with_flow_data: no value of the flow data is named {unknown}; "
                            f"use {sorted(values)}")
        values.update(changes)
        return Section(self.survey, self.zones, **values)

    def rating_curve(self):
        """The rating curve in stage order: wse_m, discharge_m3s, area_m2, velocity_m_s."""
        return _frame(_tallorn.rating_curve(self._core))

    def hydraulics(self, discharges=None, formula=None, k_main=None, resistance="constant",
                   d84_mm=None, grain_sizes=None, calibration=None, use=None, lookup="solved",
                   outside="raise", accept_units=False, regional=None, samples=None):
        """The table of hydraulics.csv at `discharges` (m3/s; default the ten of the release
        run). A discharge outside the rating curve raises OutsideRatingCurve, or with
        outside="drop" is left out with a warning. With `calibration` (a fit-calibration.csv or
        the calibration DataFrame of a fit), as `tallorn run --calibration [--use]`: the roughness
        of its best row that is not the power law, or of the row `use` names, and its formula
        first, calibrated. With accept_units=True, values that contradict their unit (a grain
        size below 0.01 mm, a D84 below 1 mm on a bed of dm 2 mm or more) are taken as read, as
        --accept-units takes them. With `regional` (the model DataFrame of regional_fit or a
        regional.csv; needs grain_sizes), as `tallorn run --regional [--samples]`: the table's
        attrs["regional_capacities"] holds the DataFrame of regional-capacities.csv, the
        regional model's band at each discharge computed, the site's effect from `samples`."""
        choices = _choices(formula, k_main, resistance, d84_mm, lookup, accept_units)
        if use is not None and calibration is None:
            raise ValueError("use names a row of a calibration: give one")
        if samples is not None and regional is None:
            raise ValueError("samples: the samples of hydraulics give the regional model its "
                             "site's effect: give regional")
        if regional is not None and calibration is not None:
            raise ValueError("regional: the calibration gives the roughness and the formula; "
                             "give regional or calibration")
        tables = self._run_tables(discharges, choices, grain_sizes, outside, calibration, use,
                                  accept_units, regional, samples)
        frame = _frame(tables[0])
        if tables[2] is not None:
            frame.attrs["regional_capacities"] = _frame(tables[2])
        return frame

    def fractions(self, discharges=None, grain_sizes=None, formula=None, k_main=None,
                  resistance="constant", d84_mm=None, lookup="solved", outside="raise",
                  accept_units=False):
        """The table of bedload-fractions.csv: the load of each size class of the formulas of
        size fractions (wc2003, parker1990) at `discharges` over the surface curve
        `grain_sizes` (a DataFrame of size_mm and percent_finer, or a path)."""
        if grain_sizes is None:
            raise TypeError("fractions needs grain_sizes, the surface grain-size curve")
        choices = _choices(formula, k_main, resistance, d84_mm, lookup, accept_units)
        return _frame(self._run_tables(discharges, choices, grain_sizes, outside,
                                       accept_units=accept_units)[1])

    def _run_tables(self, discharges, choices, grain_sizes, outside, calibration=None, use=None,
                    accept_units=False, regional=None, samples=None):
        if outside not in ("raise", "drop"):
            raise ValueError(f'outside must be "raise" or "drop", not {outside!r}')
        wanted = [] if discharges is None else _numbers(discharges, "discharges")
        if discharges is not None and not wanted:
            raise ValueError("discharges: no discharge given")
        if use is not None and not isinstance(use, str):
            raise TypeError(f"use must be a str, not {type(use).__name__}")
        hydraulics, fractions, texts, at_regional = _tallorn.run_tables(
            self._core, wanted, choices, _curve(grain_sizes, accept_units), outside == "drop",
            None if calibration is None else _calibration(calibration), use or "",
            _regional(regional),
            _tallorn.Measurements("") if samples is None else
            _measurements(samples, "samples", ["discharge_m3s", "load_kg_s"]))
        _warn(texts)
        return hydraulics, fractions, at_regional

    def thresholds(self, formula=None, k_main=None, resistance="constant", d84_mm=None,
                   lookup="solved", grain_sizes=None, accept_units=False):
        """The threshold discharge of each formula, the smallest whose bare bed moves (to
        0.1 %; for wc2003 and parker1990 the reference discharge of the surface, empty for
        recking2013): formula, threshold_discharge_m3s (NaN when none lies within the rating
        curve), not_computed (why the input does not allow a formula)."""
        return _frame(_tallorn.thresholds(self._core, _choices(formula, k_main, resistance,
                                                                d84_mm, lookup, accept_units),
                                          _curve(grain_sizes, accept_units)))

    def grain_sizes(self, curve, accept_units=False):
        """The table of grain-sizes.csv of a surface grain-size curve, a DataFrame (size_mm,
        percent_finer) or a path, warning where dm or d90 of the section differ from it."""
        if curve is None:
            raise TypeError("grain_sizes needs a curve")
        table, texts = _tallorn.grain_sizes(self._core, _curve(curve, accept_units))
        _warn(texts)
        return _frame(table)


def _section_of_state(state):
    section = Section.__new__(Section)
    section._core = _tallorn.section_of_state(state)
    return section


class Fit:
    """The fit files of a section as DataFrames: gaugings (fit-gaugings.csv), samples
    (fit-samples.csv, no rows without samples), summary (fit-summary.csv) and calibration
    (fit-calibration.csv, the formulas calibrated to the samples; no rows without samples)."""

    def __init__(self, gaugings, samples, summary, calibration):
        self.gaugings = gaugings
        self.samples = samples
        self.summary = summary
        self.calibration = calibration

    def __repr__(self):
        return (f"tallorn.Fit({len(self.gaugings)} gaugings, {len(self.samples)} samples, "
                f"{len(self.summary)} summary rows)")


def fit(section, gaugings, samples=None, stage_datum=None, d84_mm=None, grain_sizes=None,
        formula=None, k_main=None, resistance="constant", accept_units=False):
    """The main-channel roughness fitted to gaugings (a file, or a DataFrame of discharge_m3s
    and wse_m) and every formula scored against bedload samples (a file, or a DataFrame of
    discharge_m3s and load_kg_s), as `tallorn fit` does with --formula, --k-main, --resistance,
    --d84, --grain-sizes and --stage-datum; with `grain_sizes` (a surface curve) the formulas of
    mixtures too. With accept_units=True a sample load above 1,000 kg/s at a discharge below
    100 m3/s, a grain size below 0.01 mm and a D84 below 1 mm on a bed of dm 2 mm or more are
    taken as read, as --accept-units takes them."""
    if not isinstance(section, Section):
        raise TypeError(f"section must be a tallorn.Section, not {type(section).__name__}")
    g = _measurements(gaugings, "gaugings", ["discharge_m3s", "wse_m"])
    s = (_tallorn.Measurements("") if samples is None
         else _measurements(samples, "samples", ["discharge_m3s", "load_kg_s"]))
    a, b, c, d, texts = _tallorn.fit(section._core, g, s,
                                     _number_or_none(stage_datum, "stage_datum"),
                                     _choices(formula, k_main, resistance, d84_mm,
                                              accept_units=accept_units),
                                     _curve(grain_sizes, accept_units))
    _warn(texts)
    return Fit(_frame(a), _frame(b), _frame(c), _frame(d))


class Loads:
    """The yield files of a section over a flow record as DataFrames: steps (yield-steps.csv),
    years, classes, summary, bands (yield-bands.csv; its columns and no row without a
    bootstrap) and fractions (yield-fractions.csv with a grain-size curve and a formula of size
    fractions, else None). Each DataFrame is made when first read."""

    _NAMES = {"steps": "yield-steps.csv", "years": "yield-years.csv",
              "classes": "yield-classes.csv", "summary": "yield-summary.csv",
              "bands": "yield-bands.csv", "fractions": "yield-fractions.csv"}

    def __init__(self, tables, transfer=None):
        # The summary line of a record moved from another gauge (transfer=), else None.
        self.transfer = transfer
        self._tables = tables
        self._frames = {}

    def _frame_of(self, name):
        if name not in self._frames:
            table = self._tables.get(self._NAMES[name])
            self._frames[name] = None if table is None else _frame(table.table())
        return self._frames[name]

    steps = property(lambda self: self._frame_of("steps"))
    years = property(lambda self: self._frame_of("years"))
    classes = property(lambda self: self._frame_of("classes"))
    summary = property(lambda self: self._frame_of("summary"))
    bands = property(lambda self: self._frame_of("bands"))
    fractions = property(lambda self: self._frame_of("fractions"))

    def __repr__(self):
        return f"tallorn.Loads({len(self.steps)} steps, {len(self.years)} years)"


def report(section, path=None, formula=None, k_main=None, resistance="constant", d84_mm=None,
           grain_sizes=None, lookup="solved", flows=None, units=None, column=None, year_start=10,
           classes=25, porosity=0.3, max_step="1d", beyond_survey="warn", gaugings=None,
           samples=None, stage_datum=None, accept_units=False, calibration=None, use=None,
           bootstrap=0, seed=1, threads=None, transfer=None, format=None, codes="warn",
           regional=None, regional_draws=1000, regional_seed=1, choice_per_draw=False):
    """Writes the page of `tallorn report` to `path` (default: report.html in the section's
    folder) and returns its path: the section, the rating curve, the transport of every formula
    and the hydraulics under the section options given, as `tallorn report` with the same
    options, byte for byte. With `flows` (a record file or a Series of m3/s; `units`, `column`,
    `format`, `codes`, `max_step`, `transfer` as for loads) the loads over it: of the
    calibration of `calibration` (a fit-calibration.csv or the calibration DataFrame of a fit,
    its row `use`), or fitted to `samples` (and `gaugings`), with `bootstrap` = N draws seeded
    with `seed` on `threads` threads the bands of its loads; else of every formula. With
    `gaugings` (and `samples`) the field data and the calibration of the formulas to the
    samples. With `regional` (the model DataFrame of regional_fit or a regional.csv) the
    regional model's capacities at the run's discharges, the site's effect from `samples`, and
    over `flows` with `samples` one more row of the stack of the calibrations, as `--regional`;
    regional_draws and regional_seed are read as the command reads them (the page draws no band
    of them). `choice_per_draw` as for loads."""
    if not isinstance(section, Section):
        raise TypeError(f"section must be a tallorn.Section, not {type(section).__name__}")
    if path is None:
        if not os.path.isdir(section.name):
            raise ValueError("path: a section given as data has no folder; give the page's path")
        path = os.path.join(section.name, "report.html")
    target = _path(path)
    if target is None:
        raise TypeError(f"path must be a path, not {type(path).__name__}")
    threads = _whole(1 if threads is None else threads, "threads")
    draws = _whole(bootstrap, "bootstrap")
    if flows is None:
        record = _tallorn.Measurements("")
    elif _path(flows) is not None:
        record = _tallorn.Measurements(_path(flows))
    elif isinstance(flows, _pd.Series):
        if units not in (None, "m3/s"):
            raise ValueError("units: a Series is in m3/s")
        _series_arguments(column, format)
        record = _record_arrays(flows)
    else:
        raise TypeError(f"flows must be a Series or a path, not {type(flows).__name__}")
    choices = _choices(formula, k_main, resistance, d84_mm, lookup, accept_units)
    curve = _curve(grain_sizes, accept_units)
    rows = None if calibration is None else _calibration(calibration)
    folder = os.path.dirname(target)
    if folder:
        os.makedirs(folder, exist_ok=True)
    texts = _tallorn.report(
        section._core, target, choices, curve, record,
        "" if units is None else _text(units, "units"),
        "" if column is None else _text(column, "column"), int(_whole(year_start, "year_start")),
        int(_whole(classes, "classes")), _number_or_none(porosity, "porosity"),
        _text(max_step, "max_step"), _text(beyond_survey, "beyond_survey"),
        _tallorn.Measurements("") if gaugings is None else
        _measurements(gaugings, "gaugings", ["discharge_m3s", "wse_m"]),
        _tallorn.Measurements("") if samples is None else
        _measurements(samples, "samples", ["discharge_m3s", "load_kg_s"]),
        _number_or_none(stage_datum, "stage_datum"), rows,
        "" if use is None else _text(use, "use"), "" if draws == "0" else draws,
        _whole(seed, "seed"), int(threads), "" if transfer is None else _text(transfer, "transfer"),
        "" if format is None else _text(format, "format"), _text(codes, "codes"),
        _regional(regional), _whole(regional_draws, "regional_draws"),
        _whole(regional_seed, "regional_seed"), _flag(choice_per_draw, "choice_per_draw"))
    _warn(texts)
    return target


def _series_arguments(column, format):
    """A Series is one column of m3/s and no file: column and format are of a record file."""
    if column is not None:
        raise ValueError("column: a Series is one column; column names one of a record file")
    if format is not None:
        raise ValueError("format: a Series is read as values, not as a file of a format")


def _record_arrays(flows):
    """A Series of discharges in m3/s with a DatetimeIndex as arrays for the core: the seconds of
    each time's civil time, for a time-zone-aware index each time's UTC offset in seconds, and
    the values (NaN a gap)."""
    index = flows.index
    if not isinstance(index, _pd.DatetimeIndex):
        raise TypeError("flows: a Series needs a DatetimeIndex")
    if index.hasnans:
        raise ValueError("flows: the index holds a time that is no time (NaT) at position "
                         f"{int(_np.flatnonzero(index.isna())[0])}")
    civil = index.tz_localize(None) if index.tz is not None else index
    seconds = _np.ascontiguousarray(civil.asi8 // 10**9, dtype=_np.int64)
    offsets = None
    if index.tz is not None:
        offsets = _np.ascontiguousarray(seconds - index.asi8 // 10**9, dtype=_np.int64)
    values = _np.ascontiguousarray(_np.asarray(flows, dtype=float))
    return _tallorn.record_of_arrays(seconds, offsets, values)


def _cell_text(value):
    """A cell of a table as its file writes it back: nothing for a missing value, a number as
    the digits that read back as the same double."""
    if value is None or (isinstance(value, float) and _np.isnan(value)):
        return ""
    if isinstance(value, (float, _np.floating)):
        number = float(value)
        return str(int(number)) if number.is_integer() and abs(number) < 2**53 else repr(number)
    text = str(value)
    return '"' + text.replace('"', '""') + '"' if any(c in text for c in ',"\n') else text


def _calibration(value):
    """fit-calibration.csv: a path, or the calibration DataFrame of a fit written as its text."""
    path = _path(value)
    if path is not None:
        return _tallorn.Measurements(path)
    if isinstance(value, _pd.DataFrame):
        lines = [",".join(str(c) for c in value.columns)]
        lines += [",".join(_cell_text(v) for v in row)
                  for row in value.itertuples(index=False, name=None)]
        return _tallorn.Measurements("calibration", "\n".join(lines) + "\n")
    raise TypeError("calibration must be the calibration DataFrame of a fit or a path, not "
                    f"{type(value).__name__}")


def loads(section, flows, units=None, column=None, year_start=10, classes=25, porosity=0.3,
          max_step="1d", beyond_survey="warn", samples=None, gaugings=None, calibration=None,
          use=None, bootstrap=0, seed=1, threads=None, transfer=None, formula=None, k_main=None,
          resistance="constant", d84_mm=None, grain_sizes=None, stage_datum=None, format=None,
          codes="warn", accept_units=False, regional=None, regional_draws=1000,
          regional_seed=1, choice_per_draw=False):
    """Bedload over a gauge's flow record, as `tallorn yield` computes it, with each of its
    options: `flows` a record file (read by the reader of its format, or of `format`:
    "delimited", "rdb", "exchange", as `--format`; its data codes taken as `codes`: "ignore",
    "warn", "refuse-provisional", as `--codes`) or a Series of m3/s with a DatetimeIndex (a
    time-zone-aware index is compared in UTC, its days counted in its own zone). The distinct
    discharges of the record are computed on `threads` threads (None: the calling one alone);
    the numbers are the same.

    `formula`, `k_main`, `resistance`, `d84_mm` and `grain_sizes` (a surface grain-size curve, a
    path or a DataFrame of size_mm and percent_finer, as Section.hydraulics takes it) choose how
    the section is computed, as --formula, --k-main, --resistance, --d84 and --grain-sizes; with
    a curve the formulas of size fractions add `fractions` (yield-fractions.csv).

    With `samples` (a file or a DataFrame of discharge_m3s and load_kg_s, as for fit; and
    `gaugings` to fit the roughness first, `stage_datum` as for fit) or `calibration` (a fit-calibration.csv or the
    calibration DataFrame of a fit), the loads of the stack of its rows by their stacking weights
    (the default, use="stack"), of the row the fit chooses (use="best": the lowest
    rms_log10_ratio_out) or of the row `use` names ("vpe/mpm/factor+scale", "power"), as
    `tallorn yield --samples`/`--calibration [--use]`. With `samples`, `bootstrap` = N draws
    seeded with `seed` give the bands of the loads (`bands`, yield-bands.csv, a row per quantity
    and source: all, sampling, choice, transfer, years, model) on `threads` threads; the same seed
    gives the same bands on any number of threads. With `choice_per_draw=True` (as
    --choice-per-draw) each draw stacks the rows anew from its own groups' folds and draws its
    row by those weights.

    With `transfer`, `flows` is the record of a gauge elsewhere on the river, moved to the section
    as `tallorn yield --transfer` moves it: "area-ratio=R" or "area-ratio=R,exponent=E"
    (Q_section = R^E Q_gauge), or "move1=FILE" (MOVE.1 of Hirsch 1982 fitted on the days the
    record FILE at the section shares with the gauge; the section's own days kept). The steps
    then carry gauge_discharge_m3s, and `Loads.transfer` the summary line of the transfer.

    With `regional` (the model DataFrame of regional_fit, or a path to regional.csv; needs
    `grain_sizes`), the loads of the regional model of many rivers join the formulas as the
    formula regional, and `bands` holds the band of its loads, `regional_draws` draws seeded with
    `regional_seed`, as `tallorn yield --regional`; `samples` then give the site's effect.

    With accept_units=True, values that contradict their unit (a sample load above 1,000 kg/s
    at a discharge below 100 m3/s, a grain size below 0.01 mm, a D84 below 1 mm, of d84_mm or of
    a calibration's row, on a bed of dm 2 mm or more) are taken as read, as --accept-units.

    A value out of its range raises ValueError with the range, an argument given where it does
    not apply ValueError with the reason, as the command refuses them."""
    if not isinstance(section, Section):
        raise TypeError(f"section must be a tallorn.Section, not {type(section).__name__}")
    threads = _whole(1 if threads is None else threads, "threads")
    draws = _whole(bootstrap, "bootstrap")
    path = _path(flows)
    if path is not None:
        record = _tallorn.Measurements(path)
    elif isinstance(flows, _pd.Series):
        if units not in (None, "m3/s"):
            raise ValueError("units: a Series is in m3/s")
        _series_arguments(column, format)
        record = _record_arrays(flows)
    else:
        raise TypeError(f"flows must be a Series or a path, not {type(flows).__name__}")
    tables, texts, moved = _tallorn.loads(
        section._core, record, "" if units is None else _text(units, "units"),
        "" if column is None else _text(column, "column"), int(_whole(year_start, "year_start")),
        int(_whole(classes, "classes")), _number_or_none(porosity, "porosity"),
        _text(max_step, "max_step"), _text(beyond_survey, "beyond_survey"), int(threads),
        _tallorn.Measurements("") if samples is None else
        _measurements(samples, "samples", ["discharge_m3s", "load_kg_s"]),
        _tallorn.Measurements("") if gaugings is None else
        _measurements(gaugings, "gaugings", ["discharge_m3s", "wse_m"]),
        None if calibration is None else _calibration(calibration),
        "" if use is None else _text(use, "use"), "" if draws == "0" else draws,
        _whole(seed, "seed"), "" if transfer is None else _text(transfer, "transfer"),
        _choices(formula, k_main, resistance, d84_mm, accept_units=accept_units),
        _curve(grain_sizes, accept_units), _number_or_none(stage_datum, "stage_datum"),
        "" if format is None else _text(format, "format"), _text(codes, "codes"),
        _regional(regional), _whole(regional_draws, "regional_draws"),
        _whole(regional_seed, "regional_seed"), _flag(choice_per_draw, "choice_per_draw"))
    _warn(texts)
    return Loads(tables, moved)


def _regional(model):
    """A regional model: None, a path to regional.csv or the model DataFrame of regional_fit."""
    if model is None:
        return None
    text, name = _table_text(model, "regional")
    return _tallorn.Measurements(name, text)


def _table_text(table, what):
    """A DataFrame, or a path to a CSV file, as the text of a CSV table and its name."""
    path = _path(table)
    if path is not None:
        with open(path, newline="") as f:
            return f.read(), path
    if isinstance(table, _pd.DataFrame):
        # Floats are written by repr, which reads back as the same double.
        return table.to_csv(index=False, lineterminator="\n"), what
    raise TypeError(f"{what} must be a DataFrame or a path, not {type(table).__name__}")


def regional_fit(table):
    """The regional model of bed load learnt from samples of many rivers.

    `table`: a DataFrame (or a CSV path) with the columns river, width_m, slope,
    discharge_m3s, d16_mm, d50_mm, d84_mm, d90_mm and bedload_g_s_m, one sample a row.
    Returns (model, scores): the DataFrames of regional.csv and regional-scores.csv that
    `tallorn regional fit` writes, with the same numbers.
    """
    text, name = _table_text(table, "table")
    model, scores, texts = _tallorn.regional_fit(text, name)
    _warn(texts)
    return _frame(model), _frame(scores)


def regional_predict(model, table):
    """The predictive distribution of the rate per unit width at each row of `table`.

    `model`: the model DataFrame of regional_fit, or a path to regional.csv. `table`: a
    DataFrame or a CSV path with the columns of regional_fit (bedload_g_s_m, if any, is
    ignored). Returns the DataFrame of regional-predictions.csv: the input columns, the reach's
    depth, velocity and descriptors, p05_g_s_m, p50_g_s_m, p95_g_s_m, mean_g_s_m and
    outside_range, as `tallorn regional predict` writes it.
    """
    model_text, model_name = _table_text(model, "model")
    text, name = _table_text(table, "table")
    predictions, texts = _tallorn.regional_predict(model_text, model_name, text, name)
    _warn(texts)
    return _frame(predictions)


# ---- Sections beyond the survey ----------------------------------------------------------------
# Their module links GDAL (some hundred shared libraries): imported at the first call, so that
# `import tallorn` loads none of it.

def _terrain():
    from . import _tallorn_terrain
    return _tallorn_terrain


def _written_section(texts, out, flow_data=None):
    """Writes the files of `texts` into `out` (a new temporary folder when None), as the command
    writes them, with flowData.dat from `flow_data` where the texts have none; the Section."""
    import tempfile
    survey, zones, flow_text, warnings, summary = texts
    _warn(warnings)
    folder = _path(out) if out is not None else tempfile.mkdtemp(prefix="tallorn-section-")
    if folder is None:
        raise TypeError(f"out must be a path, not {type(out).__name__}")
    _terrain().write(survey, zones, flow_text, folder)
    if not flow_text:
        if flow_data is None:
            raise ValueError("flow_data: a Section needs a flowData.dat; the geometry files are "
                             f"written in {folder}")
        import shutil
        shutil.copyfile(_path(flow_data), os.path.join(folder, "flowData.dat"))
    return Section.read(folder)


def _point(value, name):
    try:
        x, y = value
        return [float(x), float(y)]
    except (TypeError, ValueError):
        raise TypeError(f"{name} must be a pair (x, y), not {value!r}") from None


def cut_section(dem, line, *, flow_data, line_crs=None, spacing=None, out=None):
    """The section of the ground along `line` in the terrain model `dem`, as `tallorn section cut`.

    `line` is a sequence of (x, y) pairs (easting, northing or longitude, latitude) or a path to
    a GeoJSON LineString or a text of two columns; `line_crs` its coordinate system (default the
    raster's, or a GeoJSON's own); `spacing` in m (default the cell size). The files
    crosssection1.dat and crosssection2.dat are written into `out` (a new temporary folder when
    None) with a copy of `flow_data` (a flowData.dat), and the Section of that folder returned.
    """
    terrain = _terrain()
    crs = "" if line_crs is None else str(line_crs)
    path = _path(line)
    if path is not None:
        xs, ys, system = terrain.read_line(path)
        name = path
        crs = crs or system
    else:
        points = [_point(p, "line[%d]" % i) for i, p in enumerate(line)]
        xs, ys = [p[0] for p in points], [p[1] for p in points]
        name = "--line"
    texts = terrain.cut(_path(dem), xs, ys, crs, _number_or_none(spacing, "spacing"), name)
    return _written_section(texts, out, flow_data)


def extend_section(section, dem, left, right, *, line_crs=None, to_elevation=None, above=None,
                   flows=None, spacing=None, out=None):
    """The survey of `section` (a folder, or a Section read from one) continued over the ground of
    `dem` beyond its ends, placed on the map at `left` and `right` (x, y), as
    `tallorn section extend`; the files go into `out` (a new temporary folder when None)."""
    folder = section.name if isinstance(section, Section) else _path(section)
    if folder is None:
        raise TypeError(f"section must be a folder or a Section, not {type(section).__name__}")
    if to_elevation is not None and above is not None:
        raise ValueError("give to_elevation or above, not both")
    texts = _terrain().extend(folder, _path(dem), _point(left, "left"), _point(right, "right"),
                              "" if line_crs is None else str(line_crs),
                              _number_or_none(to_elevation, "to_elevation"),
                              _number_or_none(above, "above"),
                              "" if flows is None else _path(flows),
                              _number_or_none(spacing, "spacing"))
    return _written_section(texts, out)


def import_section(geometry, station, *, flow_data, units=None, out=None):
    """The cross-section at river station `station` of a 1-D model's geometry file, as
    `tallorn section import --flow-data`: its points, its banks as the main channel, and
    flow_data's flowData.dat with kLeft and kRight the overbanks' 1/n, written into `out` (a new
    temporary folder when None)."""
    if units not in (None, "ft", "m"):
        raise ValueError(f'units must be "ft" or "m", not {units!r}')
    texts = _terrain().import_section(_path(geometry), str(station), units or "",
                                      _path(flow_data))
    return _written_section(texts, out)
