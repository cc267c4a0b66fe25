#include "report/page.hpp"
#include "report/record.hpp"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace tallorn::report {
namespace {

// Discharges of a stage-ordered table (elevations 0, 1, 2, ...) and the stretches where the
// discharge falls as the stage rises, worked by hand.
TEST(FallingStretches, MarksEveryRunOfFallingDischarge) {
    using Stretches = std::vector<std::pair<std::size_t, std::size_t>>;
    const struct {
        const char* name;
        std::vector<double> discharges;
        Stretches expected;
    } cases[] = {
        {"rising throughout", {0.1, 0.5, 2.0, 7.5}, {}},
        {"equal discharges do not fall", {1.0, 1.0, 2.0}, {}},
        {"one fall", {1.0, 3.0, 2.0, 4.0}, {{1, 2}}},
        {"falls over two stages", {5.0, 4.0, 3.0, 6.0}, {{0, 2}}},
        {"two separate falls", {1.0, 0.5, 2.0, 1.5, 3.0}, {{0, 1}, {2, 3}}},
        {"fall at the top", {1.0, 2.0, 1.9}, {{1, 2}}},
        {"one stage", {1.0}, {}},
        {"empty", {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Stage> stages;
        for (std::size_t i = 0; i < c.discharges.size(); ++i) {
            stages.push_back({static_cast<double>(i), c.discharges[i]});
        }
        EXPECT_EQ(fallingStretches(stages), c.expected);
    }
}

} // namespace
} // namespace tallorn::report
