/*
 * Builds a flow record from readings held in memory by handing them one at a time to the same
 * StepBuilder that the file readers fill. A first pass over the times checks their range and
 * learns whether the record is one of dates alone; the ArrayPlaces made from that result gives the
 * builder the texts that name a reading. A second pass passes on each time, offset and discharge.
 * Towards the builder readings are numbered from 1, as lines are, while the messages show their
 * position from 0, hence the subtractions of 1.
 */
#include "io/records/record_arrays.hpp"

#include "io/records/record_dates.hpp"
#include "io/records/step_builder.hpp"
#include "util/error.hpp"
#include "util/units.hpp"

#include <cstdint>
#include <string>
#include <utility>

namespace tallorn {

namespace {

// The first second of 0000-01-01 and the last of 9999-12-31: the years a record's date writes.
constexpr std::int64_t firstTime = -62167219200;
constexpr std::int64_t lastTime = 253402300799;
// The largest UTC offset a date writes, +14:59, in minutes.
constexpr std::int64_t largestOffsetMinutes = 14 * 60 + 59;

// The readings of the arrays, named by their position from 0 and their date as a line of a
// record writes it.
class ArrayPlaces final : public ValuePlaces {
public:
    // Keeps a reference to the arrays, not a copy, so they must outlive this object.
    ArrayPlaces(const RecordArrays& readings, std::string name, bool midnights)
        : readings_(readings), name_(std::move(name)), midnights_(midnights) {}

    const std::string& fileName() const override { return name_; }
    std::string place(std::uint64_t number) const override {
        return name_ + ": reading " + std::to_string(number - 1) + " (" + dateText(number) + ")";
    }
    std::string ofReading(std::uint64_t number) const override {
        return " of reading " + std::to_string(number - 1);
    }
    std::string count(std::size_t readings) const override {
        return std::to_string(readings) + (readings == 1 ? " reading" : " readings");
    }
    std::string dateText(std::uint64_t number) const override {
        const auto i = static_cast<std::size_t>(number - 1);
        const std::int64_t t = readings_.times[i];
        // The remainder of a negative time is negative, so a day is added and the remainder taken
        // again: -1 gives 86399, which is 23:59:59 of 1969-12-31.
        const std::int64_t inDay = ((t % secondsPerDay) + secondsPerDay) % secondsPerDay;
        std::string text = formatDate(t - inDay);
        if (midnights_) {
            return text;
        }
        const auto two = [&](std::int64_t v) {
            text += static_cast<char>('0' + v / 10);
            text += static_cast<char>('0' + v % 10);
        };
        // A day's start formats as a date alone, so the clock time is appended here, with its
        // seconds even when they are zero.
        text += readings_.offsets != nullptr ? 'T' : ' ';
        two(inDay / 3600);
        text += ':';
        two(inDay / 60 % 60);
        text += ':';
        two(inDay % 60);
        if (readings_.offsets != nullptr) {
            text += offsetText(readings_.offsets[i]);
        }
        return text;
    }

    // An offset of `east` seconds as a date writes it, "+hh:mm", in whole minutes.
    static std::string offsetText(std::int64_t east) {
        // The magnitude unsigned, so that no offset overflows; hours of two digits at least.
        const std::uint64_t magnitude = east < 0
                                            ? std::uint64_t{0} - static_cast<std::uint64_t>(east)
                                            : static_cast<std::uint64_t>(east);
        // Leftover seconds are dropped from the magnitude, towards zero: -19830 s is 330 minutes
        // and reads "-05:30".
        const std::uint64_t minutes = magnitude / 60;
        const std::string hours = std::to_string(minutes / 60);
        std::string text(1, east < 0 ? '-' : '+');
        text += hours.size() < 2 ? "0" + hours : hours;
        text += ':';
        text += static_cast<char>('0' + minutes % 60 / 10);
        text += static_cast<char>('0' + minutes % 60 % 10);
        return text;
    }

private:
    const RecordArrays& readings_;
    std::string name_;
    bool midnights_;
};

} // namespace

FlowRecord recordOfArrays(const RecordArrays& readings, const std::string& name,
                          const FlowRecordOptions& options) {
    if (options.maxStep <= 0) {
        throw Failure(FailureKind::rejectedInput,
                      name + ": the longest time a value stands for must be positive, not " +
                          std::to_string(options.maxStep) + " s");
    }
    if (readings.size == 0) {
        throw Failure(FailureKind::rejectedInput, name + ": holds no record: no reading");
    }
    const std::int64_t* t = readings.times;
    const std::int64_t* zone = readings.offsets;
    // A record of midnights without offsets is one of dates: each reading a day's mean.
    bool midnights = zone == nullptr;
    // The whole array is gone through before any reading is added, because a single time off
    // midnight makes every date carry a clock time. Times out of range are reported as plain
    // seconds, since they have no date to write.
    for (std::size_t i = 0; i < readings.size; ++i) {
        if (t[i] < firstTime || t[i] > lastTime) {
            throw Failure(FailureKind::rejectedInput,
                          name + ": reading " + std::to_string(i) + ": the time " +
                              std::to_string(t[i]) +
                              " s since 1970 lies outside the years 0 to 9999");
        }
        midnights = midnights && t[i] % secondsPerDay == 0;
    }
    const ArrayPlaces places(readings, name, midnights);
    StepBuilder rows(places, options);
    rows.record().format = "arrays";
    rows.takeValues("discharge_m3s");
    rows.reserveFor(readings.size * 11);
    // Declared outside the loop because the first moment's offsetText is a view into it; it is set
    // once and not changed afterwards.
    std::string firstOffset;
    for (std::size_t i = 0; i < readings.size; ++i) {
        const std::uint64_t number = i + 1;
        Moment moment{t[i], !midnights, std::nullopt, {}};
        if (zone != nullptr) {
            // Offsets in whole minutes, as a date writes them.
            const std::int64_t east = zone[i];
            // The 59 s admit whatever still truncates to 14:59: 53999 s is 899 minutes and passes,
            // 54000 s is refused. The bound also keeps the negation below from overflowing.
            if (east < -largestOffsetMinutes * 60 - 59 || east > largestOffsetMinutes * 60 + 59) {
                rows.refuseAt(number, "the UTC offset of " + std::to_string(east) +
                                          " s lies beyond 14:59 hours");
            }
            const std::int64_t minutes = (east < 0 ? -east : east) / 60;
            moment.offset = (east < 0 ? -minutes : minutes) * 60;
            // Only the first reading carries the text of its offset; later ones carry the number
            // alone.
            if (i == 0) {
                firstOffset = ArrayPlaces::offsetText(east);
                moment.offsetText = firstOffset;
            }
        }
        rows.addValue(rows.timeOfValue(moment, number), readings.discharges[i], number);
    }
    return rows.finish();
}

} // namespace tallorn
