#pragma once

// What the run report shows of a run: computed through the core library exactly as the release
// programs compute it, for the run's formula and every other formula the input allows.

#include "analysis/study/section_study.hpp"
#include "core/geometry/section_point.hpp"
#include "core/transport/registry.hpp"

#include <cstddef>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tallorn::report {

// The water surface of one discharge of the run.
struct WaterSurface {
    double discharge = 0.0; // m3/s
    double wse = 0.0;       // water-surface elevation, m
    double leftEdge = 0.0;  // station of the left water edge, m
    double rightEdge = 0.0; // station of the right water edge, m
};

// The transport totals of the main channel by one formula, one per discharge of the run.
struct FormulaSeries {
    const FormulaInfo* formula = &mpmFormula;
    std::string name;      // e.g. "MPM"
    std::string key;       // the release keyword as a flow-data file writes it; empty for a formula
                           // that no flow-data file names
    bool computed = false; // false when the input lacks what the formula needs
    std::string reason;    // why it was not computed
    std::vector<double> bareCapacity;   // bare bed, kg/s
    std::vector<double> armourCapacity; // armour layer, kg/s
    std::optional<double> threshold;    // discharge where the bare bed starts to move, m3/s
    // The classes of a formula of size fractions, finest first; empty for the others. The load
    // of each class at each discharge is in RunRecord::hydraulics (perClass).
    std::vector<GrainClass> classes;
};

// One entry of the stage-discharge table.
struct Stage {
    double elevation = 0.0; // m
    double discharge = 0.0; // m3/s
};

// A section of the page that another part of the program adds (field data, a flow record):
// its heading and its XHTML, figures included.
struct PageSection {
    std::string id;    // the id attribute of its heading, for tests and links
    std::string title; // the heading, plain text
    std::string html;  // well-formed XHTML
};

// What the report shows of a run: the parameters in the units the program holds them, the
// prepared section, the stage-discharge table in stage order, the discharge states and the
// transport of every formula the input allows.
struct RunRecord {
    std::string flowDataHeader; // first line of "flowData.dat"
    std::string sectionHeader;  // first line of "crosssection1.dat"
    double designQ = 0.0, slope = 0.0, dm = 0.0, dStarGrain = 0.0, d90 = 0.0, d30 = 0.0;
    double reposeAngle = 0.0, minDepth = 0.0, kLeft = 0.0, kRight = 0.0, kMain = 0.0;
    std::string formulaKey;
    std::vector<SectionPoint> points; // prepared profile
    std::vector<double> segmentK;     // Strickler coefficient of segment j
    double leftLimitStation = 0.0, rightLimitStation = 0.0;
    double mainLeftStation = 0.0, mainRightStation = 0.0;
    double lowestElevation = 0.0, topLevel = 0.0;
    std::vector<Stage> stages;          // the rating table sorted by elevation
    std::vector<WaterSurface> surfaces; // one per discharge of the run, ascending
    // The stations of the surveyed ends where the section holds ground from a terrain model
    // beyond them (points with the remark "terrain"); NaN without.
    double surveyedLeft = std::numeric_limits<double>::quiet_NaN();
    double surveyedRight = std::numeric_limits<double>::quiet_NaN();
    // The water surface of the largest discharge of a flow record, when the page has one.
    std::optional<WaterSurface> recordLargest;
    std::vector<FormulaSeries> formulas;     // the run's formula first
    std::vector<DischargeResult> hydraulics; // one per discharge of `surfaces`
    // The surface grain-size curve of the run, its file; none without one.
    std::shared_ptr<const GrainSizeCurve> grainSizes;
    std::string grainSizesFile;
    double largestDischarge = 0.0;     // of the rating curve, m3/s
    std::vector<std::string> warnings; // what looks wrong in the inputs
    // Why the discharges stopped before the design discharge (outside the rating curve); empty
    // when every discharge was computed.
    std::string stopReason;
    // What the numbers of the page rest on that a reader must see first, shown at its top.
    std::vector<std::string> banners;
    // Sections added after the transport figure, in this order.
    std::vector<PageSection> extraSections;
};

// The run of a section studied from the input files of `directory` (whose header lines the page
// quotes): the discharges of the release run, every formula, the thresholds. A discharge
// outside the rating curve ends the discharges and is kept as the reason; any other Failure is
// thrown.
RunRecord computeRun(const SectionStudy& study, const std::string& directory);

// Stretches of the stage-ordered table where the discharge falls as the stage rises: pairs
// (first, last) of positions in `stages`, with stages[i + 1].discharge < stages[i].discharge
// for every i in [first, last).
std::vector<std::pair<std::size_t, std::size_t>> fallingStretches(const std::vector<Stage>& stages);

} // namespace tallorn::report
