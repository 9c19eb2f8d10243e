// Tests of the edit distance: insertions, deletions and replacements each count one.
#include "base/edit_distance.h"

#include <gtest/gtest.h>

namespace {

// Runs a table of word pairs through the distance in both directions, as the result must not
// depend on the order of the arguments.
TEST(EditDistanceTest, CountsSingleCharacterEdits) {
    // Swapped neighbours cost two, as in "delta" and "detla"; "kitten" becomes "sitting" by two
    // replacements and one insertion.
    const struct {
        const char* a;
        const char* b;
        std::size_t distance;
    } cases[] = {{"", "", 0},          {"half_time_map", "half_time_map", 0}, {"half_time_mapp", "half_time_map", 1},
                 {"--ou", "--out", 1}, {"wmap_delta", "wmap_detla", 2},       {"", "abc", 3},
                 {"kitten", "sitting", 3}};
    for (const auto& c : cases) {
        EXPECT_EQ(host::edit_distance(c.a, c.b), c.distance) << c.a << " / " << c.b;
        EXPECT_EQ(host::edit_distance(c.b, c.a), c.distance) << c.b << " / " << c.a;
    }
}

}  // namespace
