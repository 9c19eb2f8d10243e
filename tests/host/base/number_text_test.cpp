// Tests of numbers as command-line text: the whole text or nothing, ranges, finite values only.
#include "base/number_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "base/usage_error.h"

namespace {

// Checks the strict readers of numbers, which give an empty optional unless the whole text is a
// number in range, and whole_number_option, which turns such a failure into a UsageError.
// Comparing optionals keeps a real 0 apart from no value. Blanks before or after the number, a
// leading plus and trailing letters are all refused, not skipped.
TEST(NumberTextTest, IntegersAreTheWholeTextWithAnOptionalMinus) {
    const struct {
        const char* text;
        std::optional<std::int64_t> value;
    } cases[] = {{"0", 0},       {"42", 42},   {"-3", -3},      {"", std::nullopt},      {"4x", std::nullopt},
                 {" 4", std::nullopt}, {"+4", std::nullopt}, {"1.5", std::nullopt}, {"99999999999999999999", std::nullopt}};
    for (const auto& c : cases) {
        EXPECT_EQ(host::integer_of(c.text), c.value) << '"' << c.text << '"';
    }
}

TEST(NumberTextTest, WholeNumbersAreDigitsOnly) {
    // The second and third rows sit on either side of the limit: UINT64_MAX is accepted and one
    // more gives no value instead of wrapping to 0. In "0x10" the leading 0 alone would be a
    // number, but the rest of the text spoils it.
    const struct {
        const char* text;
        std::optional<std::uint64_t> value;
    } cases[] = {{"7", 7},
                 {"18446744073709551615", UINT64_MAX},
                 {"18446744073709551616", std::nullopt},
                 {"-1", std::nullopt},
                 {"", std::nullopt},
                 {"3 ", std::nullopt},
                 {"0x10", std::nullopt}};
    for (const auto& c : cases) {
        EXPECT_EQ(host::whole_number_of(c.text), c.value) << '"' << c.text << '"';
    }
}

TEST(NumberTextTest, NumbersAreFiniteAndTheWholeText) {
    // A missing digit before the point and an exponent are fine. "1e999" is well formed but too
    // large for a double, so it is refused like "inf", which keeps infinity out of the results.
    const struct {
        const char* text;
        std::optional<double> value;
    } cases[] = {{"2", 2.0},          {"-0.5", -0.5},          {".25", 0.25},          {"1e3", 1000.0},
                 {"inf", std::nullopt}, {"nan", std::nullopt},   {"1e999", std::nullopt}, {"", std::nullopt},
                 {"0.5,", std::nullopt}, {"1 ", std::nullopt}};
    for (const auto& c : cases) {
        EXPECT_EQ(host::finite_number_of(c.text), c.value) << '"' << c.text << '"';
    }
}

TEST(NumberTextTest, AnOptionsWholeNumberOrWrongUsageSayingWhatItExpects) {
    EXPECT_EQ(host::whole_number_option("--seed", "12"), 12u);
    try {
        host::whole_number_option("--cycle", "-3", "a cycle number");
        FAIL() << "no usage error";
    } catch (const host::UsageError& error) {
        // The third argument is put into the message as the thing expected, and the rejected text
        // is quoted as it was typed. The call below leaves that argument out, so it has a default.
        EXPECT_STREQ(error.what(), "--cycle expects a cycle number, got \"-3\"");
    }
    EXPECT_THROW(host::whole_number_option("--jobs", "2x"), host::UsageError);
}

}  // namespace
