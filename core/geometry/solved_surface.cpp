#include "core/geometry/solved_surface.hpp"

#include "util/error.hpp"
#include "util/number_text.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

namespace tallorn {

namespace {

// A discharge within this share of the one asked for counts as reached.
constexpr double dischargeResolution = 1e-12;
// How far below a corner of the section the search for a lower crossing takes the discharge, m.
constexpr double cornerTrial = 1e-9;

} // namespace

SurfaceSolver::SurfaceSolver(const Profile& profile, const RatingTable& table, double slope,
                             const ResistanceLaw& mainChannel)
    : profile_(&profile), table_(&table), rating_(profile, table, slope, mainChannel) {
    // The stretches where a lower stage already carries more.
    double highest = 0.0;
    bool inFold = false;
    for (const Stage& s : table.stages) {
        if (s.discharge <= highest && s.discharge > 0.0) {
            if (!inFold) {
                folds_.push_back({s.wse, s.wse, s.discharge, s.discharge});
                inFold = true;
            }
            Fold& f = folds_.back();
            f.toWse = s.wse;
            f.lowDischarge = std::min(f.lowDischarge, s.discharge);
            f.highDischarge = std::max(f.highDischarge, s.discharge);
        } else {
            inFold = false;
        }
        highest = std::max(highest, s.discharge);
    }
    largest_ = highest;
    // The corners: where the wetted set of segments changes its slope, coefficient or zone as
    // the water rises past a point, and the two ends, where the walls begin.
    const std::vector<double>& x = profile.x;
    const std::vector<double>& z = profile.z;
    if (!z.empty()) {
        corners_.push_back(z.front());
        corners_.push_back(z.back());
    }
    for (std::size_t j = 1; j + 1 < z.size(); ++j) {
        const double turn =
            (z[j] - z[j - 1]) * (x[j + 1] - x[j]) - (z[j + 1] - z[j]) * (x[j] - x[j - 1]);
        const double scale = std::fabs((z[j] - z[j - 1]) * (x[j + 1] - x[j])) +
                             std::fabs((z[j + 1] - z[j]) * (x[j] - x[j - 1]));
        const bool sameBed = profile.k15[j - 1] == profile.k15[j] &&
                             profile.inChannelZone[j - 1] == profile.inChannelZone[j];
        if (!sameBed || std::fabs(turn) > 1e-9 * scale) {
            corners_.push_back(z[j]);
        }
    }
    std::sort(corners_.begin(), corners_.end());
    corners_.erase(std::unique(corners_.begin(), corners_.end()), corners_.end());
}

SolvedStage SurfaceSolver::solve(double Q) const {
    if (!(Q > 0.0)) {
        throw Failure(FailureKind::rejectedInput, "the discharge " + printedNumber(Q) +
                                                      " m3/s has no water surface: a discharge "
                                                      "must be greater than 0");
    }
    const std::vector<Stage>& stages = table_->stages;
    // The first step (h0, h1] of the table that reaches Q, and inside it the first sub-step: a
    // step whose discharge falls towards its upper end may hold the start of a fold, and so a
    // water surface that reaches Q inside it although its upper end does not.
    double lo = profile_->lowestElevation;
    double qLo = 0.0;
    double hi = 0.0;
    double qHi = 0.0;
    bool found = false;
    for (std::size_t i = 0; i < stages.size(); ++i) {
        const Stage& stage = stages[i];
        const double h0 = lo;
        const double h1 = stage.wse;
        if (stage.discharge >= Q || stage.discharge < qLo) {
            const std::array<double, subStages - 1>& sub = subStageDischarges(i, h0, h1);
            for (int j = 1; j < subStages && !found; ++j) {
                const double h = h0 + j * (h1 - h0) / subStages;
                const double q = sub[static_cast<std::size_t>(j - 1)];
                if (q >= Q) {
                    hi = h;
                    qHi = q;
                    found = true;
                } else {
                    lo = h;
                    qLo = q;
                }
            }
            if (!found && stage.discharge >= Q) {
                hi = h1;
                qHi = stage.discharge;
                found = true;
            }
            if (found) {
                break;
            }
        }
        lo = h1;
        qLo = stage.discharge;
    }
    if (!found) {
        throw Failure(FailureKind::outOfRatingCurve,
                      "the discharge " + printedNumber(Q) +
                          " m3/s lies outside the rating curve, which holds discharges up to " +
                          printedNumber(largest_) + " m3/s");
    }
    // Inside the sub-step: regula falsi; then, below the crossing closed on, a lower one.
    close(Q, lo, qLo, hi, qHi);
    double upperWse = std::numeric_limits<double>::quiet_NaN();
    if (searchLower_) {
        // The lowest corner that carries Q just below it: a crossing lies below it.
        const std::vector<double>& peak = cornerPeaks(hi + cornerTrial);
        const auto first = std::lower_bound(peak.begin(), peak.end(), Q);
        const std::size_t c = static_cast<std::size_t>(first - peak.begin());
        if (first != peak.end() && corners_[c] - cornerTrial < hi) {
            upperWse = hi;
            hi = corners_[c] - cornerTrial;
            qHi = cornerDischarge_[c];
            // Below it, the highest table stage, all of which the walk passed with less than Q.
            lo = profile_->lowestElevation;
            qLo = 0.0;
            for (const Stage& stage : stages) {
                if (!(stage.wse < hi)) {
                    break;
                }
                lo = stage.wse;
                qLo = stage.discharge;
            }
            close(Q, lo, qLo, hi, qHi);
        }
    }
    SolvedStage solved;
    solved.wse = hi;
    solved.discharge = qHi;
    solved.upperWse = upperWse;
    // A bracket of adjacent doubles whose discharges still stand apart: Q(h) jumps over Q.
    if (!(std::fabs(qHi - Q) <= 1e-9 * Q)) {
        solved.jump = true;
        solved.jumpFrom = qLo;
    }
    return solved;
}

void SurfaceSolver::close(double Q, double& lo, double& qLo, double& hi, double& qHi) const {
    // Regula falsi (the Illinois variant, which halves the weight of an end
    // that stays) kept inside the bracket, with a bisection wherever two steps have not halved
    // the bracket, so that a bracket around a jump still closes; the upper end always carries Q.
    double fLo = qLo - Q;
    double fHi = qHi - Q;
    int kept = 0;                          // +1: the upper end moved last, -1: the lower
    double widths[2] = {hi - lo, hi - lo}; // of the bracket one and two steps before
    while (!(std::fabs(qHi - Q) <= dischargeResolution * Q)) {
        double mid = hi - fHi * ((hi - lo) / (fHi - fLo));
        if (hi - lo > 0.5 * widths[1] || !(mid > lo && mid < hi)) {
            mid = lo + (hi - lo) * 0.5;
        }
        if (!(mid > lo && mid < hi)) {
            break; // two adjacent doubles
        }
        widths[1] = widths[0];
        widths[0] = hi - lo;
        const double q = discharge(mid);
        if (q >= Q) {
            hi = mid;
            qHi = q;
            fHi = q - Q;
            if (kept == 1) {
                fLo = fLo * 0.5;
            }
            kept = 1;
        } else {
            lo = mid;
            qLo = q;
            fLo = q - Q;
            if (kept == -1) {
                fHi = fHi * 0.5;
            }
            kept = -1;
        }
    }
}

const std::vector<double>& SurfaceSolver::cornerPeaks(double h) const {
    double highest = cornerPeak_.empty() ? 0.0 : cornerPeak_.back();
    while (cornerPeak_.size() < corners_.size() &&
           (cornerPeak_.empty() || corners_[cornerPeak_.size() - 1] < h)) {
        const double below = corners_[cornerPeak_.size()] - cornerTrial;
        const double q = below > profile_->lowestElevation ? discharge(below) : 0.0;
        cornerDischarge_.push_back(q);
        highest = std::max(highest, q);
        cornerPeak_.push_back(highest);
    }
    return cornerPeak_;
}

const std::array<double, SurfaceSolver::subStages - 1>&
SurfaceSolver::subStageDischarges(std::size_t step, double h0, double h1) const {
    if (subStageKnown_.empty()) {
        subStageKnown_.assign(table_->stages.size(), 0);
        subStage_.resize(table_->stages.size());
    }
    if (subStageKnown_[step] == 0) {
        for (int j = 1; j < subStages; ++j) {
            subStage_[step][static_cast<std::size_t>(j - 1)] =
                discharge(h0 + j * (h1 - h0) / subStages);
        }
        subStageKnown_[step] = 1;
    }
    return subStage_[step];
}

SectionState SurfaceSolver::stateAtSolved(const SolvedStage& stage,
                                          const ReleasePolicy& policy) const {
    const StageGeometry g =
        stateAtStage(*profile_, stage.wse, walksBelow(*profile_, *table_, stage.wse));
    SectionState state;
    state.discharge = stage.discharge;
    state.wse = stage.wse;
    state.area = g.area;
    state.velocity = g.area > 0.0 ? stage.discharge / g.area : 0.0;
    state.leftEdge = g.leftEdge;
    state.rightEdge = g.rightEdge;
    if (policy.recordsTopWidth) {
        state.topWidth = std::fabs(g.rightEdge - g.leftEdge);
    }
    state.firstPoint = g.leftPoint;
    state.lastPoint = g.rightPoint;
    return state;
}

SectionState SurfaceSolver::stateAt(double Q, const ReleasePolicy& policy) const {
    SolvedStage solved;
    return stateAt(Q, policy, solved);
}

SectionState SurfaceSolver::stateAt(double Q, const ReleasePolicy& policy,
                                    SolvedStage& solved) const {
    solved = solve(Q);
    SectionState state = stateAtSolved(solved, policy);
    state.discharge = Q;
    state.velocity = state.area > 0.0 ? Q / state.area : 0.0;
    return state;
}

} // namespace tallorn
