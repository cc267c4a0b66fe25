// The loads over a record of exchange text of quarter-hour readings are those of the daily
// record of the same days: a reading stands for the 900 s to the next one.
#include "analysis/study/section_study.hpp"
#include "analysis/yield/record_capacities.hpp"
#include "analysis/yield/yield.hpp"
#include "io/legacy/run_inputs.hpp"
#include "io/records/flow_record.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace tallorn {
namespace {

// A trapezoid 3 m deep with a flat bed of 4 m that MPM moves at a few m3/s.
RunInputs trapezoid() {
    return inputsFromTexts("trapezoid\nvalues 20 1 30 64 30 30 \"MPM\"\n",
                           "survey\nP1 0 3\nP2 3 0\nP3 7 0\nP4 10 3\n", "zones\nzones -1 11 3 7\n");
}

FlowRecord recordOf(const std::string& text) {
    std::istringstream in(text);
    return readFlowRecord(in, "flows", {});
}

// Exchange text of 96 readings a day from 2014-01-01, each day at its discharge.
std::string quarterHourText(const std::vector<std::string>& days) {
    std::string text = "#REXCHANGE1|*|CNAMEQ|*|CUNITm3/s|*|RINVAL-777|*|TZUTC+1|*|\n";
    for (std::size_t d = 0; d < days.size(); ++d) {
        for (int quarter = 0; quarter < 96; ++quarter) {
            char stamp[64];
            std::snprintf(stamp, sizeof stamp, "201401%02zu%02d%02d00", d + 1, quarter / 4,
                          quarter % 4 * 15);
            text += std::string(stamp) + " " + days[d] + "\n";
        }
    }
    return text;
}

std::string dailyText(const std::vector<std::string>& days) {
    std::string text = "Date,Q_cms\n";
    for (std::size_t d = 0; d < days.size(); ++d) {
        char date[64];
        std::snprintf(date, sizeof date, "2014-01-%02zu", d + 1);
        text += std::string(date) + "," + days[d] + "\n";
    }
    return text;
}

YieldResult loadsOver(const FlowRecord& record) {
    SectionStudy study(trapezoid(), {});
    return computeYield(record, capacitiesOverRecord(study, record), {});
}

TEST(ExchangeLoads, ADayOfQuarterHoursCarriesTheLoadOfADay) {
    const YieldResult result = loadsOver(recordOf(quarterHourText({"9.5"})));
    SectionStudy study(trapezoid(), {});
    std::vector<double> bare;
    std::vector<double> armour;
    study.capacitiesAt(9.5, bare, armour);
    ASSERT_GT(bare[0], 0.0);
    // t = kg/s x 86400 s / 1000 kg/t
    const double day = bare[0] * 86400.0 / 1000.0;
    EXPECT_NEAR(result.summaries.at(0).bare.record, day, 1e-12 * day);
    EXPECT_NEAR(result.summaries.at(0).armour.record, armour[0] * 86.4, 1e-12 * day);
}

TEST(ExchangeLoads, TheSameLoadsAsTheDailyRecordOfTheSameDays) {
    const std::vector<std::string> days = {"5", "9.5", "14", "2", "18"};
    const YieldResult quarters = loadsOver(recordOf(quarterHourText(days)));
    const YieldResult daily = loadsOver(recordOf(dailyText(days)));
    ASSERT_EQ(quarters.summaries.size(), daily.summaries.size());
    for (std::size_t f = 0; f < daily.summaries.size(); ++f) {
        SCOPED_TRACE(daily.summaries[f].slug);
        const double bare = daily.summaries[f].bare.record;
        ASSERT_GT(bare, 0.0);
        EXPECT_NEAR(quarters.summaries[f].bare.record, bare, 1e-12 * bare);
        EXPECT_NEAR(quarters.summaries[f].armour.record, daily.summaries[f].armour.record,
                    1e-12 * bare);
    }
    EXPECT_EQ(quarters.dataSeconds, daily.dataSeconds);
}

// Readings marked missing carry no load: a day with a quarter of its readings at RINVAL carries
// three quarters of the day's load.
TEST(ExchangeLoads, ReadingsMarkedMissingCarryNoLoad) {
    std::string text = quarterHourText({"9.5"});
    std::size_t replaced = 0;
    for (std::size_t at = text.find(" 9.5\n"); at != std::string::npos && replaced < 24;
         at = text.find(" 9.5\n", at + 1)) {
        text.replace(at, 5, " -777\n");
        ++replaced;
    }
    const YieldResult whole = loadsOver(recordOf(quarterHourText({"9.5"})));
    const YieldResult missing = loadsOver(recordOf(text));
    EXPECT_EQ(missing.record.gapValues, 24u);
    const double day = whole.summaries.at(0).bare.record;
    EXPECT_NEAR(missing.summaries.at(0).bare.record, 0.75 * day, 1e-12 * day);
    EXPECT_EQ(missing.dataSeconds, 72 * 900);
}

} // namespace
} // namespace tallorn
