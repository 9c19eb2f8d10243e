// Debug-data store: values, their text layout, the enable switch and the host's change list.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <stdexcept>

#include "lumenta/block.h"
#include "lumenta_algo_tools/debug_data.h"

namespace {

// The store is one object shared by the whole process, so it is cleared before and after each
// test; otherwise keys, pending changes or registered blocks would leak from one test into the
// next.
class DebugDataTest : public ::testing::Test {
protected:
    void SetUp() override { store().clear(); }
    void TearDown() override {
        // The switch is static. Restoring it here also covers a test that leaves early through a
        // failed ASSERT after switching it off.
        DebugData::enabled = true;
        store().clear();
    }
    static DebugDataInternal& store() { return DebugDataInternal::get_instance(); }
};

// One value with its layout settings and the exact text expected, including padding.
struct FormatCase {
    DebugValue value;
    int precision;
    int width;
    std::string expected;
};

TEST_F(DebugDataTest, FormatValueLayout) {
    // Width is a minimum: 3.142 has five characters and gets three spaces to reach 8, while 1234.5
    // is longer than 3 and is not cut. In lists the width applies to each element, so 1 becomes "
    // 1" next to 22. Text, plots and images ignore both settings, and integers ignore the
    // precision.
    const FormatCase cases[] = {
        {1.23456f, 2, 0, "1.23"},
        {3.14159f, 3, 8, "   3.142"},
        {-1.0f, 1, 6, "  -1.0"},
        {0.5f, 0, 0, "0"},  // fixed notation rounds half to even
        {1234.5f, 1, 3, "1234.5"},
        {std::numeric_limits<float>::infinity(), 2, 5, "  inf"},
        {1.0f, 100, 0, "1.00000000000000000000"},  // precision kept within 20
        {1.0f, -3, 0, "1"},
        {2.0f, 0, 1000, std::string(63, ' ') + "2"},  // width kept within 64
        {42, 0, 5, "   42"},
        {-7, 3, 0, "-7"},
        {true, 2, 0, "1"},
        {false, 0, 3, "  0"},
        {std::string("abc"), 2, 10, "abc"},
        {std::vector<int>{1, 22, 3}, 0, 2, "[ 1, 22,  3]"},
        {std::vector<float>{0.5f, 1.3f}, 1, 0, "[0.5, 1.3]"},
        {std::vector<std::vector<int>>{{1}, {2, 3}, {}}, 0, 0, "[[1], [2, 3], []]"},
        {DebugFormats::XYdata{}, 2, 8, "<plot>"},
        {DebugFormats::MultiPlot{}, 2, 8, "<plot>"},
        {DebugFormats::BWImage{}, 2, 8, "<image>"},
        {DebugFormats::RGBImage{}, 2, 8, "<image>"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DebugDataInternal::format_val(c.value, c.precision, c.width), c.expected) << c.expected;
    }
}

// Floats read exactly as printf's "%*.*f" writes them, over the whole range of values.
TEST_F(DebugDataTest, FloatTextIsThatOfPrintfFixedNotation) {
    // Hand-picked edges: signed zeros, ties such as 2.5 at precision 0, 0.05 which is not exact in
    // binary, the largest and smallest magnitudes, and NaN with either sign.
    std::vector<float> values{0.0f,
                              -0.0f,
                              0.125f,
                              2.5f,
                              -2.5f,
                              0.05f,
                              std::numeric_limits<float>::max(),
                              -std::numeric_limits<float>::max(),
                              std::numeric_limits<float>::denorm_min(),
                              std::numeric_limits<float>::min(),
                              -std::numeric_limits<float>::infinity(),
                              std::numeric_limits<float>::quiet_NaN(),
                              -std::numeric_limits<float>::quiet_NaN()};
    // The fixed seed gives the same values on each run, so a failure can be repeated.
    std::mt19937 random(7);
    for (int i = 0; i < 2000; ++i) {
        const auto bits = static_cast<std::uint32_t>(random());
        float value;
        // Copies the bits without breaking the aliasing rules. Random bit patterns, unlike random
        // numbers from a range, spread over all exponents and also hit subnormals and NaNs.
        std::memcpy(&value, &bits, sizeof value);
        values.push_back(value);
    }
    for (const float value : values) {
        // Precision stays within 20 and width within 64, because format_val limits both and would
        // differ from printf beyond that.
        for (const int precision : {0, 1, 2, 5, 9, 20}) {
            for (const int width : {0, 7, 64}) {
                // The longest text is the negative largest float at precision 20: a sign, 39
                // digits, a point and 20 decimals make 61 characters, and padding raises that to
                // 64, so the buffer suffices.
                char expected[128];
                std::snprintf(expected, sizeof expected, "%*.*f", width, precision, static_cast<double>(value));
                EXPECT_EQ(DebugDataInternal::format_val(value, precision, width), expected)
                    << precision << " " << width;
            }
        }
    }
}

TEST_F(DebugDataTest, FormatOfAKeyNeverSetIsAQuestionMark) {
    // The question mark is padded to the width like a value, so a column keeps its alignment
    // before the first value arrives.
    EXPECT_EQ(store().format("never", 2, 4), "   ?");
    EXPECT_EQ(store().format("never", 2, 0), "?");
    debug_data().set_value("awb_gain_r", 1.875f);
    // 1.875 is exact in binary and thus a true tie at two decimals; half to even gives 1.88,
    // padded to six characters.
    EXPECT_EQ(store().format("awb_gain_r", 2, 6), "  1.88");
}

TEST_F(DebugDataTest, GetReadsStoredValuesWithTheAllowedWidening) {
    debug_data().set_value("f", 2.5f);
    debug_data().set_value("i", 7);
    debug_data().set_value("b", true);
    debug_data().set_value("s", std::string("x"));
    EXPECT_EQ(store().get<float>("f"), 2.5f);
    // Widening goes from int to float and from bool to int. The opposite directions, tested below,
    // throw instead of losing information.
    EXPECT_EQ(store().get<float>("i"), 7.0f);
    EXPECT_EQ(store().get<int>("i"), 7);
    EXPECT_EQ(store().get<int>("b"), 1);
    EXPECT_TRUE(store().get<bool>("b"));
    EXPECT_THROW(store().get<int>("f"), std::invalid_argument);
    EXPECT_THROW(store().get<bool>("i"), std::invalid_argument);
    EXPECT_THROW(store().get<float>("s"), std::invalid_argument);
    try {
        store().get<float>("never_set");
        FAIL() << "a key never set was read";
    } catch (const std::out_of_range& e) {
        // The text of the exception has to name the missing key, which EXPECT_THROW could not
        // check.
        EXPECT_NE(std::string(e.what()).find("never_set"), std::string::npos);
    }
}

TEST_F(DebugDataTest, SetValueReplacesAndDoesNothingWhileDisabled) {
    debug_data().set_value("k", 1);
    debug_data().set_value("k", 2);
    EXPECT_EQ(store().get<int>("k"), 2);
    DebugData::enabled = false;
    debug_data().set_value("k", 3);
    debug_data().set_value("other", 1);
    EXPECT_EQ(store().get<int>("k"), 2);
    EXPECT_FALSE(store().has("other"));
    // "k" was written twice while enabled but counts once; the dropped writes left no change
    // behind.
    EXPECT_EQ(store().take_changes().size(), 1u);  // only the writes made while enabled
}

TEST_F(DebugDataTest, TakeChangesGivesEachKeyOnceWithItsLastValueInOrderOfFirstSet) {
    debug_data().set_value("b", 1);
    debug_data().set_value("a", 2.0f);
    // Setting "b" again replaces its pending value but keeps its place ahead of "a".
    debug_data().set_value("b", 3);
    auto changes = store().take_changes();
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes[0].first, "b");
    EXPECT_EQ(std::get<int>(changes[0].second), 3);
    EXPECT_EQ(changes[1].first, "a");
    EXPECT_EQ(std::get<float>(changes[1].second), 2.0f);
    // Taking the changes empties the list, so a second call has nothing to give.
    EXPECT_TRUE(store().take_changes().empty());

    // A key that was taken before is listed again once it is set anew, while the untouched "b" is
    // not.
    debug_data().set_value("a", 5.0f);
    changes = store().take_changes();
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].first, "a");
    EXPECT_TRUE(store().has("b"));  // taking changes keeps the values
}

// A block with just a name, enough for registration.
class Named : public Lumenta::Block {
public:
    explicit Named(std::string name) : Block(std::move(name), {}) {}
};

TEST_F(DebugDataTest, AddBlockRegistersTheBlockByName) {
    Named awb("awb0");
    Named overlay("overlay0");
    const auto handle = debug_data().add_block(awb, {}, {});
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(handle->block_name(), "awb0");
    // The returned handle is dropped here, yet the block stays registered, as the next check
    // shows.
    debug_data().add_block(overlay, {}, {});
    EXPECT_EQ(store().registered_blocks(), (std::vector<std::string>{"awb0", "overlay0"}));
    // Clearing the store forgets registered blocks as well as values.
    store().clear();
    EXPECT_TRUE(store().registered_blocks().empty());
}

}  // namespace
