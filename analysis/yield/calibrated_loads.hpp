#pragma once

// The loads over a gauge's flow record of one calibration to bedload samples (a row of
// fit-calibration.csv, read or fitted): the formula under the law of the row, its critical value
// times the factor and its rate times the scale and Duan's smearing factor, or the samples' power
// law a Q^b times its smearing factor. Values in and values out, no I/O: a caller that computes
// many calibrations of one roughness (a bootstrap's draws, when the roughness is not refitted)
// solves the record's distinct discharges once (recordStates) and calls calibratedLoads for each.

#include "analysis/study/section_study.hpp"
#include "analysis/yield/record_capacities.hpp"
#include "analysis/yield/yield.hpp"
#include "io/records/flow_record.hpp"
#include "io/tables/calibration_file.hpp"

#include <limits>
#include <vector>

namespace tallorn {

// `base` (its grain-size curve and look-up) with the roughness of `row`: the constant law with
// its k_main, or the variable-power law with its d84_mm; the formulas as published. For the power
// law and the stack, `base` under the constant law with the coefficient of the flow data.
StudyOptions roughnessOptions(const CalibrationEntry& row, StudyOptions base);
// The calibration of the formula of `row`: the factor on its critical value (1 for none), and
// for factor+scale its scale times its smearing factor on the rate (1 for the others: a factor
// alone fits no level of the rate and has no smearing factor).
FormulaCalibration formulaCalibration(const CalibrationEntry& row);
// roughnessOptions with the row's formula first and calibrated, for a study whose every table
// is that of the calibrated formula (tallorn run --calibration). Not for the power law.
StudyOptions calibratedOptions(const CalibrationEntry& row, StudyOptions base);

// The distinct discharges of a record and, under one roughness, the state of the section at each:
// what the loads of every calibration of that roughness over the record share.
struct RecordStates {
    RecordDischarges discharges;
    std::vector<SectionState> states; // per distinct discharge; empty from recordStates(record)
    // m3/s, of the study the states were solved on; NaN without one.
    double surveyTopDischarge = std::numeric_limits<double>::quiet_NaN();
    double sectionTopDischarge = std::numeric_limits<double>::quiet_NaN();
};
// The distinct discharges alone: all the power law reads.
RecordStates recordStates(const FlowRecord& record);
// The discharges and the states of `study`'s section at them, each solved once. Throws Failure
// (outOfRatingCurve) naming the file, the discharge and its date for the first discharge outside
// the rating curve.
RecordStates recordStates(const SectionStudy& study, const FlowRecord& record);

// The capacities over the record of the calibration `row`: for a formula, the row's formula of
// `study` calibrated (formulaCalibration) and integrated over the bare and the armoured bed in
// each state of `states`, solved on `study`, whose roughness is the row's (roughnessOptions) and
// whose formulas are as published; with its threshold discharge. For the power law a Q^b times
// the smearing factor at each discharge, one bed (`sampled`), and `study` is not read (may be
// nullptr). The capacities name the row in `calibration`. Without `withThreshold` the threshold
// discharge is left unknown (NaN): a caller that reads only the loads saves its search. Throws
// Failure (rejectedInput) for a row whose formula `study` does not hold or that was not fitted.
RecordCapacities calibratedCapacities(const SectionStudy* study, const RecordStates& states,
                                      const CalibrationEntry& row, bool withThreshold = true);

// The loads of the calibration `row` over `record`: computeYield of calibratedCapacities. The
// function a bootstrap calls once per draw, with the states of the draw's roughness.
YieldResult calibratedLoads(const SectionStudy* study, const RecordStates& states,
                            const FlowRecord& record, const CalibrationEntry& row,
                            const YieldOptions& options);

} // namespace tallorn
