#!/usr/bin/env python3
"""How often the band of the mean annual load holds the truth, on synthetic sites.

    coverage_study.py [--sites N] [--draws B] [--seed S] [--threads T]
                      [--config NAME]... [--target LOW HIGH]

Each site is a synthetic river whose true bedload capacity is known, of one of three kinds of
truth, taken in turn:

- formula: the capacity of a formula of the section (mpm, vaw or sj, on the section under the
  roughness of its flow data) times a factor drawn log-uniform between 0.2 and 5;
- bent power law: Q_b = a Q^b1 up to a discharge Q_k and a Q_k^(b1 - b2) Q^b2 above it, the
  exponent falling from b1 (2 to 4) to b2 (0.8 to b1 - 0.8) at Q_k, between the median and the
  largest sampled discharge;
- threshold power law: Q_b = a (Q - Q_c)^b above Q_c (0.2 to 0.6 times the largest sampled
  discharge), b 1.5 to 2.5, zero below.

With --control a fourth kind, a power law Q_b = a Q^b (b 1.5 to 3.5), a shape the candidates
hold: a check of the study itself, whose `use=power` band should hold it about as often as it
says.

The site's record is six hydrological years of daily means (October to September) of a
snowmelt river: a seasonal peak of its own height each year and day-to-day noise that follows
the day before (AR(1) in log). Between 8 and 30 samples are taken on 1 to 4 samples a day, on
days drawn from the record's days at or above its median flow and at or below a third of its
largest flow (so the record reaches three times the largest sample), the higher the flow the
likelier (weight Q^2). The scatter is that of the Big Wood River samples: in log10, 0.15 between
days and 0.25 between the samples of a day. The truth is the mean over the six years of the true
capacity over the record (every year complete, as the loads count them).

Each configuration runs tallorn.loads on the site with its samples and a bootstrap of B draws and
reads the 5 to 95 % band of mean_annual_t. A configuration is `default` (the loads' own choice
of row), `choice-per-draw` (the default with each draw stacking the rows anew, as
--choice-per-draw) or `use=ROW` (the loads of the row ROW, as --use ROW: `use=power`,
`use=best`, ...). The
study prints, per configuration, the coverage of the nominal 90 % band by kind of truth and
overall, and the median width of the band relative to the truth, (p95 - p05) / truth; a site whose
loads are refused (no row fitted, no band) is counted apart and as not covered. With --target
LOW HIGH, exits 1 when the overall coverage of the first configuration lies outside [LOW, HIGH].

Run with PYTHONPATH at the module (build/<dir>/python); build/<dir>/bench/tallorn_coverage_study
runs it with this build's module.
"""
import argparse
import math
import statistics
import sys
import time
import warnings

import numpy as np
import pandas as pd

import tallorn

KINDS = ["formula", "bent power law", "threshold power law"]
# A truth of the shape of a candidate, Q_b = a Q^b (b 1.5 to 3.5): with --control, a fourth kind
# that checks the study itself (the power law's band should hold it about as often as it says).
CONTROL = "power law (control)"
YEARS = 6
SECONDS_PER_DAY = 86400.0


def section():
    """A gravel-bed channel 12 m wide between banks 2.5 m high, with floodplains: its survey holds
    the synthetic records' floods, slope 1 %, dm 25 mm, d90 50 mm."""
    survey = pd.DataFrame({
        "station_m": [0.0, 40.0, 48.0, 52.0, 64.0, 68.0, 76.0, 116.0],
        "elevation_m": [6.0, 3.0, 2.5, 0.0, 0.0, 2.5, 3.0, 6.0]})
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")  # the rating curve folds far above the records' floods
        return tallorn.Section(survey, [0.0, 116.0, 48.0, 68.0], design_discharge_m3s=60.0,
                               slope_percent=1.0, dm_mm=25.0, d90_mm=50.0, k_left=25.0,
                               k_right=25.0, formula="S&J", d30_mm=20.0, repose_angle_deg=40.0)


def record(rng):
    """Six hydrological years of daily means (m3/s) from 1 October 2000, a Series."""
    days = pd.date_range("2000-10-01", "2006-09-30", freq="D")
    q = np.empty(len(days))
    noise = 0.0
    height = peak = 0.0
    for i, day in enumerate(days):
        start = pd.Timestamp(year=day.year if day.month >= 10 else day.year - 1, month=10, day=1)
        t = (day - start).days  # day of the hydrological year, from 0
        if t == 0:
            height = rng.uniform(1.6, 3.1)  # of this year's snowmelt peak, in ln
            peak = rng.uniform(225, 260)    # mid May to mid June
        noise = 0.8 * noise + rng.normal(0.0, 0.12)
        q[i] = 1.2 * math.exp(height * math.exp(-((t - peak) / 32.0) ** 2) + noise)
    return pd.Series(q, index=days)


def samples_of(rng, flows, truth):
    """Samples of `truth` (a function of discharges, kg/s) on days of `flows`, with the scatter
    of the Big Wood River samples: a DataFrame of discharge_m3s, load_kg_s and date."""
    n = int(rng.integers(8, 31))
    q = flows.to_numpy()
    eligible = np.flatnonzero((q >= np.median(q)) & (q <= q.max() / 3.0))
    weights = q[eligible] ** 2
    rows = []
    used = set()
    while len(rows) < n:
        day = int(rng.choice(eligible, p=weights / weights.sum()))
        if day in used:
            continue
        used.add(day)
        day_effect = rng.normal(0.0, 0.15)
        for _ in range(min(int(rng.integers(1, 5)), n - len(rows))):
            load = float(truth(np.array([q[day]]))[0]) * 10.0 ** (day_effect +
                                                                   rng.normal(0.0, 0.25))
            rows.append((q[day], load, flows.index[day]))
    return pd.DataFrame(rows, columns=["discharge_m3s", "load_kg_s", "date"])


def formula_capacity(sec, slug, discharges):
    """The bare-bed capacity of formula `slug` of the section at `discharges`, kg/s."""
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        table = sec.hydraulics(list(discharges))
    return table[f"{slug}_bare_kg_s"].to_numpy()


def truth_of(rng, kind, sec, flows):
    """The true capacity of a site of `kind`: a function of discharges (numpy, kg/s) and the
    words that describe it."""
    q = flows.to_numpy()
    top = q.max() / 3.0  # the largest discharge a sample may have
    if kind == "formula":
        slug = ["mpm", "vaw", "sj"][int(rng.integers(0, 3))]
        factor = math.exp(rng.uniform(math.log(0.2), math.log(5.0)))
        distinct = np.unique(q)
        capacity = dict(zip(distinct, formula_capacity(sec, slug, distinct)))

        def truth(x):
            return np.array([factor * (capacity[v] if v in capacity else
                                       formula_capacity(sec, slug, [v])[0]) for v in x])
        return truth, f"{slug} x {factor:.3g}"
    a = 10.0 ** rng.uniform(-4.0, -2.0)
    if kind == CONTROL:
        b = rng.uniform(1.5, 3.5)

        def truth(x):
            return a * np.asarray(x, dtype=float) ** b
        return truth, f"{a:.3g} Q^{b:.3g}"
    if kind == "bent power law":
        b1 = rng.uniform(2.0, 4.0)
        b2 = rng.uniform(0.8, b1 - 0.8)
        knee = rng.uniform(np.median(q), top)

        def truth(x):
            x = np.asarray(x, dtype=float)
            return np.where(x <= knee, a * x ** b1, a * knee ** (b1 - b2) * x ** b2)
        return truth, f"{a:.3g} Q^{b1:.3g}, Q^{b2:.3g} above {knee:.3g} m3/s"
    threshold = rng.uniform(0.2, 0.6) * top
    b = rng.uniform(1.5, 2.5)

    def truth(x):
        x = np.asarray(x, dtype=float)
        return np.where(x > threshold, a * np.clip(x - threshold, 0.0, None) ** b, 0.0)
    return truth, f"{a:.3g} (Q - {threshold:.3g})^{b:.3g}"


def band(sec, flows, samples, config, draws, seed, threads):
    """(p05, p95, central, share above the largest sample) of mean_annual_t of `config`: the
    band, the load without the bootstrap and the share of that load carried above the largest
    sampled discharge; None when the loads are refused."""
    use = config[len("use="):] if config.startswith("use=") else None
    try:
        with warnings.catch_warnings():
            warnings.simplefilter("ignore")
            loads = tallorn.loads(sec, flows, samples=samples, use=use, bootstrap=draws,
                                  seed=seed, threads=threads,
                                  choice_per_draw=config == "choice-per-draw")
    except (tallorn.RefusedInput, ValueError):
        return None
    rows = loads.bands[loads.bands["quantity"] == "mean_annual_t"]
    if "source" in rows.columns:
        rows = rows[rows["source"] == "all"]
    if len(rows) == 0 or rows["draws"].iloc[0] == 0:
        return None
    summary = loads.summary.iloc[0]
    return (float(rows["p05"].iloc[0]), float(rows["p95"].iloc[0]),
            float(summary["mean_annual_t"]), float(summary["load_share_above_sampled"]))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--sites", type=int, default=300)
    parser.add_argument("--draws", type=int, default=200)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--threads", type=int, default=4)
    parser.add_argument("--config", action="append", dest="configs")
    parser.add_argument("--target", type=float, nargs=2, metavar=("LOW", "HIGH"))
    parser.add_argument("--control", action="store_true",
                        help="a fourth kind of truth, the power law itself")
    parser.add_argument("--verbose", action="store_true", help="a line per site and configuration")
    parser.add_argument("--details", metavar="CSV",
                        help="a line per site and configuration: the truth, the band, the central "
                        "load and the shares of the true and of the central load above the "
                        "largest sampled discharge")
    args = parser.parse_args()
    configs = args.configs or ["default", "use=power"]
    kinds = KINDS + ([CONTROL] if args.control else [])
    for config in configs:
        if config not in ("default", "choice-per-draw") and not config.startswith("use="):
            parser.error(f"--config {config}: give default, choice-per-draw or use=ROW")

    sec = section()
    rng = np.random.default_rng(args.seed)
    # Per configuration and kind: [sites, covered, refused, relative widths].
    counts = {c: {k: [0, 0, 0, []] for k in kinds} for c in configs}
    details = []
    started = time.monotonic()
    for site in range(args.sites):
        kind = kinds[site % len(kinds)]
        flows = record(rng)
        truth, said = truth_of(rng, kind, sec, flows)
        samples = samples_of(rng, flows, truth)
        true_daily = truth(flows.to_numpy())
        true_mean = float(np.sum(true_daily)) * SECONDS_PER_DAY / 1000.0 / YEARS
        above = flows.to_numpy() > samples["discharge_m3s"].max()
        true_above = float(np.sum(true_daily[above]) / np.sum(true_daily))
        for config in configs:
            entry = counts[config][kind]
            entry[0] += 1
            got = band(sec, flows, samples, config, args.draws, args.seed + site, args.threads)
            if got is None:
                entry[2] += 1
                details.append((site, kind, config, len(samples), true_mean, true_above,
                                math.nan, math.nan, math.nan, math.nan))
                continue
            p05, p95, central, central_above = got
            details.append((site, kind, config, len(samples), true_mean, true_above, p05, p95,
                            central, central_above))
            entry[1] += p05 <= true_mean <= p95
            if args.verbose:
                print(f"  site {site} {kind} ({said}), {len(samples)} samples "
                      f"({int((samples['load_kg_s'] > 0).sum())} positive), {config}: truth "
                      f"{true_mean:.4g}, band {p05:.4g} to {p95:.4g} t/yr", flush=True)
            entry[3].append((p95 - p05) / true_mean)
        if (site + 1) % 20 == 0:
            print(f"  {site + 1} sites, {time.monotonic() - started:.0f} s (last: {kind}, "
                  f"{said}, {len(samples)} samples, truth {true_mean:.4g} t/yr)", flush=True)

    print(f"Coverage of the nominal 90 % band of mean_annual_t on {args.sites} synthetic sites, "
          f"{args.draws} draws each (seed {args.seed}):")
    status = 0
    for n, config in enumerate(configs):
        total = [0, 0, 0, []]
        print(f"  {config}:")
        for kind in kinds:
            sites, covered, refused, widths = counts[config][kind]
            total[0] += sites
            total[1] += covered
            total[2] += refused
            total[3] += widths
            print(f"    {kind}: {covered} of {sites} covered ({100.0 * covered / sites:.1f} %), "
                  f"median width {statistics.median(widths) if widths else float('nan'):.3g} "
                  f"of the truth, {refused} refused")
        share = total[1] / total[0]
        print(f"    overall: {total[1]} of {total[0]} covered ({100.0 * share:.1f} %), median "
              f"width {statistics.median(total[3]) if total[3] else float('nan'):.3g} of the "
              f"truth, {total[2]} refused")
        if n == 0 and args.target and not args.target[0] <= 100.0 * share <= args.target[1]:
            print(f"    coverage {100.0 * share:.1f} % outside the target {args.target[0]:g} "
                  f"to {args.target[1]:g} %")
            status = 1
    print(f"({time.monotonic() - started:.0f} s)")
    if args.details:
        pd.DataFrame(details, columns=[
            "site", "kind", "config", "samples", "truth_t", "truth_share_above_sampled",
            "p05_t", "p95_t", "central_t", "central_share_above_sampled"]).to_csv(
                args.details, index=False)
    return status


if __name__ == "__main__":
    sys.exit(main())
