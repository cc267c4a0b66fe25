/*
 * Parses flow data from a string and checks that a slope given as 0.5 is stored divided by 100, as
 * 0.005.
 */
#include "flowdata/flow_data.hpp"

#include <gtest/gtest.h>
#include <sstream>

namespace tallorn {
namespace {

void read(const std::string& text, FlowData& flowData) {

    std::istringstream in(text);
    readFlowDataFrom(in, flowData);

}

TEST(FlowData, ConvertsUnits) {
    FlowData f(noFile);
    read("header\nQ 50 0.5 45 120 25 30 \"MPM\"\n", f);
    EXPECT_EQ(f.designQ, 50);
    EXPECT_EQ(f.slope, 0.5 / 100);
}

} // namespace
} // namespace tallorn
