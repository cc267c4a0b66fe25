#pragma once

#include "core/geometry/section_point.hpp"
#include "util/files.hpp"

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <functional>
#include <istream>
#include <map>
#include <string>
#include <vector>

namespace tallorn {

class Bedload;
class FlowData;

// The cross-section record of a run: the geometry files, the surveyed and prepared points, the
// zone stations and roughness, the stage-discharge tables, the hydraulic state of the current
// discharge and its transport totals.
//
// The point tables hold positions in `points`, which is filled once by prepareSection and
// never changed afterwards.
class CrossSection {
public:
    // Opens "crosssection1.dat", then "crosssection2.dat", in the current directory or in
    // `directory`; a file that cannot be opened throws Failure (cannotOpen) with
    // "Unable to open <name>".
    CrossSection();
    explicit CrossSection(const std::string& directory);
    // A record without files, for sections built in code.
    explicit CrossSection(NoFile);
    CrossSection(const CrossSection&) = delete;
    CrossSection& operator=(const CrossSection&) = delete;
    CrossSection(CrossSection&&) = delete;
    CrossSection& operator=(CrossSection&&) = delete;
    ~CrossSection() = default;

    // Reads the surveyed points of "crosssection1.dat" and the four zone stations of
    // "crosssection2.dat".
    void readGeometry();
    // Densifies, sorts and cleans the profile into `points`, gives each segment its Strickler
    // coefficient and builds the discharge series. d90 in m, designQ in m3/s.
    void prepareSection(const double& d90, const double& designQ);
    // Replaces the Strickler coefficient of the main channel (m^(1/3)/s) after prepareSection:
    // kMain and every main-channel segment take `k`.
    void setMainChannelK(double k);
    // Empties the five stage-discharge tables, so that the prepared section can be rated again
    // (with another main-channel coefficient) without being read or prepared again.
    void clearRatingCurve();
    // Fills the five stage-discharge tables; slope as a fraction.
    void buildRatingCurve(const double& slope);
    // Sets the hydraulic state of discharge Q from the tables; a discharge outside them throws
    // Failure (outOfRatingCurve) and leaves the state as it was.
    void locateDischarge(const double& Q);
    // Sums the transport of the wetted main channel at discharge Q into the totals.
    void integrateTransport(const FlowData& flowData, const double& Q);

    std::string fileName1;
    std::string fileName2;
    std::ifstream input1;
    std::ifstream input2;
    std::vector<SectionPoint> rawPoints; // surveyed points, file order
    std::vector<SectionPoint> points;    // prepared profile, ascending station
    double wse = 0.0;                    // water-surface elevation, m
    double topWidth = 0.0;               // water-surface width, m
    double meanVelocity = 0.0;           // mean flow velocity, m/s
    double leftEdge = 0.0;               // station of the left water edge, m
    double rightEdge = 0.0;              // station of the right water edge, m
    double flowArea = 0.0;               // flow area, m2
    double totalQG0 = 0.0;               // bare-bed transport of the main channel, kg/s
    double totalQGD = 0.0;               // armour-layer transport of the main channel, kg/s
    std::vector<double> discharges;      // discharges of the run, m3/s, ascending
    Bedload* formula = nullptr;          // the run's formula; owned by the driver
    double mainLeftStation = 0.0;        // left boundary of the main channel, m
    double mainRightStation = 0.0;       // right boundary of the main channel, m
    double leftLimitStation = 0.0;       // left limit of the channel zone, m
    double rightLimitStation = 0.0;      // right limit of the channel zone, m
    std::size_t leftEdgePoint = 0;       // position in `points` bounding the water on the left
    std::size_t rightEdgePoint = 0;      // position in `points` bounding the water on the right
    double kLeft = 0.0;                  // Strickler coefficient left of the main channel
    double kRight = 0.0;                 // Strickler coefficient right of the main channel
    double kMain = 0.0;                  // Strickler coefficient of the main channel, m^(1/3)/s
    // Composite Strickler coefficient of the wetted perimeter at the last stage of the rating
    // curve, m^(1/3)/s; written by buildRatingCurve, which leaves kMain as it is.
    double compositeK = 0.0;
    std::vector<double> segmentK;           // Strickler coefficient of segment j (point j to j+1)
    std::vector<char> segmentInMainChannel; // segment j takes the main-channel coefficient
    // When set, the main-channel coefficient of each stage of the rating curve, from the
    // hydraulic radius of the wetted main channel at that stage (m) to m^(1/3)/s; when empty,
    // the main channel keeps kMain at every stage.
    std::function<double(double)> mainChannelK;
    std::map<double, double> wseByQ;             // discharge -> water-surface elevation, m
    std::map<double, double> velocityByQ;        // discharge -> mean velocity, m/s
    std::map<double, std::size_t> leftPointByQ;  // discharge -> left edge point in `points`
    std::map<double, std::size_t> rightPointByQ; // discharge -> right edge point in `points`
    std::map<double, double> areaByQ;            // discharge -> flow area, m2
    double topLevel = 0.0;                       // highest surveyed elevation + 5 m, last stage, m
    double lowestElevation = 0.0;                // lowest surveyed elevation, m
    double densifyStep = 0.0;                    // spacing of the interpolated points, m

    // For the messages of the geometry check: the line of each surveyed point in
    // "crosssection1.dat" (1 for the header line), and what the reading could not read.
    std::vector<std::uint64_t> rawLines;
    std::vector<std::string> rawLabels; // the label of each surveyed point, as written
    std::string readProblem;
};

// Reads the two geometry texts into `section`, exactly as readGeometry reads its files.
void readGeometryFrom(std::istream& in1, std::istream& in2, CrossSection& section);

// Checks the geometry once it is read. Returns an empty text when the section can be
// prepared, otherwise the one message that names what is wrong.
std::string checkGeometry(const CrossSection& section);

// Sets topWidth from the two water edges as the release does it.
void recordTopWidth(CrossSection& section);

} // namespace tallorn
