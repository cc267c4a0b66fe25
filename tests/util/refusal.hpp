#pragma once

#include "util/error.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tallorn {

// The message of the refusal, a Failure of kind rejectedInput, that `read()` throws; a test
// failure, and an empty message, when it throws none or another kind.
template <typename Read> std::string refusalOf(Read read) {
    try {
        read();
        ADD_FAILURE() << "accepted";
    } catch (const Failure& failure) {
        EXPECT_EQ(failure.kind(), FailureKind::rejectedInput) << failure.message();
        return failure.message();
    }
    return {};
}

} // namespace tallorn
