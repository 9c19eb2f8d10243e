// Tests of a run's scores: labelled lines only, rows per meta value and one of all lines.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "score/run_score.h"

namespace {

// `labelled` is set even when `error` is empty, which makes a line that has a truth but no
// estimate. The single group value belongs to the single key given to `score_run`.
host::ScoredLine line(std::optional<double> error, std::optional<std::string> group,
                      std::optional<double> baseline = std::nullopt) {
    host::ScoredLine scored;
    scored.labelled = true;
    scored.error_deg = error;
    scored.baseline_deg = baseline;
    scored.group_values = {std::move(group)};
    return scored;
}

TEST(ScoreRun, GivesARowPerValueInOrderThenAllAndSkipsUnlabelledLines) {
    // It carries the group "g02", so counting it by mistake would show in that row.
    host::ScoredLine unlabelled;
    unlabelled.group_values = {std::string("g02")};
    const std::vector<host::ScoredLine> lines = {
        line(3.0, "g02", 5.0), line(1.0, "g01", 2.0), line(std::nullopt, "g01"), unlabelled,
        line(2.0, "g01"),      line(4.0, std::nullopt),
    };
    const auto score = host::score_run(lines, {"group"});
    EXPECT_EQ(score.lines, 6u);
    EXPECT_EQ(score.unlabelled, 1u);
    EXPECT_EQ(score.without_estimate, 1u);
    ASSERT_EQ(score.rows.size(), 4u);
    const struct {
        const char* value;
        std::size_t count;
        double median;
        // The line without a group goes under "-", which sorts before "g01". Of g01's three lines
        // one has no estimate, leaving 1.0 and 2.0 with the median 1.5. All four errors give (2 +
        // 3) / 2 = 2.5.
        std::size_t baselines;
    } expected[] = {{"-", 1, 4.0, 0}, {"g01", 2, 1.5, 1}, {"g02", 1, 3.0, 1}, {"all", 4, 2.5, 2}};
    for (std::size_t i = 0; i < score.rows.size(); ++i) {
        const auto& row = score.rows[i];
        EXPECT_EQ(row.key, i + 1 < score.rows.size() ? "group" : "");
        EXPECT_EQ(row.value, expected[i].value);
        EXPECT_EQ(row.summaries.error_deg.count, expected[i].count) << row.value;
        EXPECT_DOUBLE_EQ(row.summaries.error_deg.median, expected[i].median) << row.value;
        EXPECT_EQ(row.summaries.baseline_deg.count, expected[i].baselines) << row.value;
        EXPECT_EQ(row.summaries.error_mired.count, 0u);
    }
    // The two baselines are 5.0 and 2.0; lines without one do not pull the mean down.
    EXPECT_DOUBLE_EQ(score.rows.back().summaries.baseline_deg.mean, 3.5);
}

TEST(ScoreRun, GivesOnlyTheAllRowWithoutKeys) {
    const auto score = host::score_run({line(1.0, std::nullopt)}, {});
    ASSERT_EQ(score.rows.size(), 1u);
    EXPECT_EQ(score.rows[0].value, "all");
}

}  // namespace
