// Fuzzes the reader of a surface grain-size curve on the fuzzer's bytes as the file text. What it
// accepts must be a curve the formulas of mixtures can stand on: sizes rising from 0 % finer to
// about 100 %, classes each all sand or all gravel whose fractions sum to one, and statistics that
// lie on the curve in their order; and the three formulas of mixtures over it give finite rates of
// at least zero at any shear stress a river bed sees. A refusal must be a refused input that
// names the file.
#include "core/grains/grain_size_curve.hpp"
#include "core/transport/mixture_formulas.hpp"
#include "io/field/grain_sizes.hpp"
#include "util/error.hpp"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr const char* fileName = "surface-grain-sizes.txt";

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "accepted grain-size curve unfit for the formulas: %s\n", what);
    std::abort();
}

void checkPoints(const std::vector<tallorn::GrainSizePoint>& points) {
    if (points.size() < 3) {
        fail("fewer than two classes");
    }
    if (points.front().percentFiner != 0.0) {
        fail("the curve does not start at 0 %");
    }
    if (!(points.back().percentFiner >= 99.5 && points.back().percentFiner <= 100.5)) {
        fail("the curve does not end at about 100 %");
    }
    for (std::size_t i = 0; i < points.size(); ++i) {
        if (!std::isfinite(points[i].sizeMm) || !(points[i].sizeMm > 0.0) ||
            points[i].sizeMm > tallorn::largestGrainMm) {
            fail("a size is not a positive number of at most 10 m");
        }
        if (i > 0 && !(points[i].sizeMm > points[i - 1].sizeMm)) {
            fail("the sizes do not rise");
        }
        if (i > 0 && !(points[i].percentFiner >= points[i - 1].percentFiner)) {
            fail("the percent finer falls");
        }
    }
}

void checkClasses(const tallorn::GrainSizeCurve& curve) {
    const std::vector<tallorn::GrainClass>& classes = curve.classes();
    if (classes.size() + 1 != curve.points().size()) {
        fail("the classes are not the intervals of the points");
    }
    double total = 0.0;
    for (const tallorn::GrainClass& c : classes) {
        if (c.lowerMm < tallorn::sandGravelBoundaryMm &&
            c.upperMm > tallorn::sandGravelBoundaryMm) {
            fail("a class holds sand and gravel");
        }
        if (!(c.sizeMm >= c.lowerMm && c.sizeMm <= c.upperMm)) {
            fail("a class's size lies outside its bounds");
        }
        if (!(c.fraction >= 0.0)) {
            fail("a fraction is negative");
        }
        total += c.fraction;
    }
    if (!(std::fabs(total - 1.0) <= 1e-9)) {
        fail("the fractions do not sum to one");
    }
}

void checkStatistics(const tallorn::GrainSizeCurve& curve) {
    const tallorn::GrainSizeStatistics& s = curve.statistics();
    const double finest = curve.points().front().sizeMm;
    const double coarsest = curve.points().back().sizeMm;
    const double percentiles[] = {finest, s.d16Mm, s.d50Mm, s.d65Mm, s.d84Mm, s.d90Mm, coarsest};
    for (std::size_t i = 1; i < std::size(percentiles); ++i) {
        if (!(percentiles[i] >= percentiles[i - 1])) {
            fail("the percentiles are not in order on the curve");
        }
    }
    // The mean of the classes' sizes lies between them, but for the rounding of its logarithm.
    if (!(s.geometricMeanMm >= finest * (1 - 1e-9) && s.geometricMeanMm <= coarsest * (1 + 1e-9))) {
        fail("the geometric mean lies off the curve");
    }
    if (!std::isfinite(s.psiDeviation) || !(s.psiDeviation >= 0.0)) {
        fail("the deviation is not a finite number >= 0");
    }
    if (!(s.sandFraction >= 0.0 && s.sandFraction <= 1.0 + 1e-9)) {
        fail("the sand fraction is not a share");
    }
}

bool isRate(double q) {
    return std::isfinite(q) && q >= 0.0;
}

void checkLoad(const tallorn::MixtureLoad& load) {
    if (!isRate(load.total)) {
        fail("a formula of mixtures gives a rate that is not finite and at least zero");
    }
    for (const double q : load.perClass) {
        if (!isRate(q)) {
            fail("a class's rate is not finite and at least zero");
        }
    }
}

void checkFormulas(const tallorn::GrainSizeCurve& curve) {
    const tallorn::WilcockCrowe wc(curve);
    const tallorn::Recking2013 recking(curve, 0.01);
    const bool parker = tallorn::Parker1990::applies(curve);
    for (const double tau : {0.0, 0.5, 5.0, 50.0, 500.0}) {
        checkLoad(wc.load(tau));
        if (parker) {
            checkLoad(tallorn::Parker1990(curve).load(tau));
        }
        if (!isRate(recking.load(tau))) {
            fail("Recking's rate is not finite and at least zero");
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::istringstream in(text);
    try {
        const tallorn::GrainSizeCurve curve = tallorn::readGrainSizes(in, fileName);
        checkPoints(curve.points());
        checkClasses(curve);
        checkStatistics(curve);
        checkFormulas(curve);
    } catch (const tallorn::Failure& failure) {
        if (failure.kind() != tallorn::FailureKind::rejectedInput) {
            fail("a failure other than a refused input");
        }
        if (failure.message().rfind(fileName, 0) != 0) {
            fail("a refusal that does not name the file");
        }
    }
    return 0;
}
