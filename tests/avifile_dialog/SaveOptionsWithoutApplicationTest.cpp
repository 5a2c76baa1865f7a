// AVISaveOptions in a process that has no QApplication: no dialog can exist,
// so the choice counts as not made.

#include <gtest/gtest.h>

#include <cstring>

#include "platform/avifile_dialog/SaveOptions.h"

namespace {

TEST(SaveOptionsWithoutApplication, ReturnsZeroAndLeavesTheRecord) {
    AVICOMPRESSOPTIONS record;
    std::memset(&record, 0x5A, sizeof record);
    AVICOMPRESSOPTIONS before = record;
    AVICOMPRESSOPTIONS* options[] = {&record, nullptr};
    PAVISTREAM streams[] = {nullptr, nullptr};
    EXPECT_EQ(AVISaveOptions(nullptr, 3, 1, streams, options), 0);
    EXPECT_EQ(std::memcmp(&record, &before, sizeof record), 0);
}

}  // namespace
