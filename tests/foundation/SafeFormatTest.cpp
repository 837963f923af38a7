// Tests of formatting with a format from data: conversions checked against the arguments, output cut to size.
#include "foundation/SafeFormat.h"

#include <gtest/gtest.h>

#include <string>

using QV::SafeFormat;

TEST(SafeFormat, ConversionsCheckedAgainstArguments) {
    struct Case {
        const char *format;
        bool ok;
        const char *expected;
    };
    // One unsigned argument (a checkpoint count), as the game passes it.
    const Case withCount[] = {
        {"Checkpoint %d!", true, "Checkpoint 7!"},
        {"Checkpoint %u", true, "Checkpoint 7"},
        {"%03u%%", true, "007%"},
        {"%lu / %hd", false, "%lu / %hd"},         // two conversions, one argument
        {"Checkpoint %s", false, "Checkpoint %s"}, // a string for a number would be read from the count
        {"%n", false, "%n"},
        {"%p", false, "%p"},
        {"%*d", false, "%*d"},
        {"%99999d", false, "%99999d"}, // widths above three digits are refused
        {"%", false, "%"},
        {"%.2f", true, "7.00"},
        {"no conversion", true, "no conversion"},
        {"%x-%X", false, "%x-%X"},
        {"", true, ""},
    };
    for (const Case &c : withCount) {
        char out[64];
        EXPECT_EQ(SafeFormat(out, sizeof(out), c.format, 7u), c.ok) << c.format;
        EXPECT_STREQ(out, c.expected) << c.format;
    }
    char out[64];
    EXPECT_TRUE(SafeFormat(out, sizeof(out), "%s has %d of %i, %c%.1f", "Ann", -3, 5u, int('x'), 2.25));
    EXPECT_STREQ(out, "Ann has -3 of 5, x2.2");
    EXPECT_TRUE(SafeFormat(out, sizeof(out), "%lld", 1234567890123ll));
    EXPECT_STREQ(out, "1234567890123");
    EXPECT_FALSE(SafeFormat(out, sizeof(out), "%d", "text"));
    EXPECT_STREQ(out, "%d");
}

TEST(SafeFormat, OutputIsCutToTheBuffer) {
    char out[8];
    EXPECT_TRUE(SafeFormat(out, sizeof(out), "score %u points", 123456u));
    EXPECT_STREQ(out, "score 1");
    EXPECT_FALSE(SafeFormat(out, sizeof(out), "a long plain %s text", 5));
    EXPECT_STREQ(out, "a long ");
    EXPECT_FALSE(SafeFormat(out, sizeof(out), nullptr, 5));
    EXPECT_STREQ(out, "");
    char one[1];
    SafeFormat(one, sizeof(one), "%u", 9u);
    EXPECT_STREQ(one, "");
}
