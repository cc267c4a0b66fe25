#include "analysis/study/section_study.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tallorn {
namespace {

DischargeResult result(double Q, double wse, double upperWse) {
    DischargeResult r;
    r.discharge = Q;
    r.wse = wse;
    r.upperWse = upperWse;
    return r;
}

// Each discharge carried at two water surfaces is named with both and how far apart, in mm; the
// two within 1 mm are said to be.
TEST(TwoSurfacesWarning, NamesBothSurfacesAndWhetherWithinOneMillimetre) {
    const double none = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(twoSurfacesWarning({result(2.0, 1.0, none)}), "");
    const std::string text = twoSurfacesWarning(
        {result(2.0, 1.0, none), result(3.5, 1.25, 1.25075), result(4.0, 1.5, 1.5015)});
    const std::string tail = ": the rating curve folds back within a sub-step (water spilling "
                             "onto a level ledge); the solved surface takes the lower";
    EXPECT_EQ(text, "the discharge 3.5 m3/s is carried at the water surface 1.25 m and again at "
                    "1.25075 m, 0.75 mm above (the two within 1 mm)" +
                        tail +
                        "; the discharge 4 m3/s is carried at the water surface 1.5 m and again "
                        "at 1.5015 m, 1.5 mm above" +
                        tail);
}

} // namespace
} // namespace tallorn
