// Tests of the AWB block's persisted gains: entry layout, malformed entries, store failures, two lifetimes.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "awb_test_config.h"

namespace {

using awb_test::as_list;
using awb_test::make_awb;
using awb_test::published_gains;
using awb_test::stored_gains;
using lumenta_test::push;
using lumenta_test::run;
using Mode = awb_test::AwbProbe::Mode;

// Checks that gains survive the trip between an AWB block and its JSON entries, "wb_manual" and
// "wb_hold", and that bad entries or failing writes do not stop the block. Tests either place an
// entry and start a block on it, or let one block write and a second one read. Balance inputs
// write "wb_manual" during a run, while "wb_hold" is written by the destructor here, so the inner
// scopes must close before that entry is examined.
class AwbPersistence : public ::testing::Test {
protected:
    lumenta_test::ScopedPStore store;
};

// Too few values, too many, a plain string, a list of strings and a missing key all act like an
// absent entry: hold falls back to the indoor automatic mode.
TEST_F(AwbPersistence, MalformedEntriesReadAsNoGains) {
    const nlohmann::json entries[] = {
        {{"gains", {1.5, 1.0}}},
        {{"gains", {1.5, 1.0, 2.0, 1.0}}},
        {{"gains", "1.5 1.0 2.0"}},
        {{"gains", {"1.5", "1.0", "2.0"}}},
        {{"other", {1.5, 1.0, 2.0}}},
    };
    for (const auto& entry : entries) {
        // Has to be stored anew before each block is built, because the block of the previous pass
        // wrote valid gains to "wb_hold" when it was destroyed.
        awb_test::store_entry("wb_hold", entry);
        lumenta_test::LogCapture log;
        auto awb = make_awb();
        push(*awb, "ZENTA_WhiteBalance", std::string("hold"));
        run(*awb);
        EXPECT_EQ(awb->white_balance_mode(), Mode::AUTO_INDOOR) << entry.dump();
        EXPECT_TRUE(log.contains("Failed to retrieve stored white balance gains.")) << entry.dump();
    }
}

// 1.1 and 2.3 have no exact binary form, so double{1.1f} differs from 1.1 and the file shows which
// precision was written. Values such as 1.5 could not tell the two apart.
TEST_F(AwbPersistence, EntryHoldsTheGainsWidenedToDouble) {
    awb_test::store_gains("wb_manual", {1.1, 1.0, 2.3});
    {
        // The closing brace destroys this block, which writes the manual gains it last published
        // under "wb_hold".
        auto awb = make_awb();
        push(*awb, "ZENTA_WhiteBalance", std::string("manual"));
        run(*awb);
        EXPECT_EQ(as_list(published_gains(*awb)), (std::vector<float>{1.1f, 1.0f, 2.3f}));
    }
    // The file holds exactly one key, the float gains as doubles.
    std::ifstream file(store.path() / "wb_hold.json");
    const nlohmann::json entry = nlohmann::json::parse(file);
    EXPECT_EQ(entry, (nlohmann::json{{"gains", {double{1.1f}, 1.0, double{2.3f}}}}));

    // Read back, they are the same single-precision values.
    auto awb = make_awb();
    push(*awb, "ZENTA_WhiteBalance", std::string("hold"));
    run(*awb);
    EXPECT_EQ(as_list(published_gains(*awb)), (std::vector<float>{1.1f, 1.0f, 2.3f}));
}

TEST_F(AwbPersistence, StoreFailureIsLoggedAndTheRunGoesOn) {
    auto awb = make_awb();
    // Gets the first run out of the way while the store still works; the red value below would be
    // ignored in it.
    run(*awb);
    std::filesystem::remove_all(store.path());
    std::ofstream(store.path()) << "not a directory";
    lumenta_test::LogCapture log;
    push(*awb, "ZENTA_WhiteBalance", std::string("manual"));
    push(*awb, "ZENTA_RedBalance", std::int32_t{0});
    EXPECT_TRUE(run(*awb));
    // The store's own line naming the entry, then the block's two lines.
    const auto lines = log.take();
    // Three lines mean one failed write: the change of manual gains is stored, the switch to
    // manual mode is not.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].level, 2);
    EXPECT_NE(lines[0].text.find("entry 'wb_manual'"), std::string::npos) << lines[0].text;
    EXPECT_EQ(lines[1].level, 1);
    EXPECT_EQ(lines[1].text, "Failed to store gains.");
    EXPECT_EQ(lines[2].level, 4);
    const std::string prefix = "Failed to save file 'wb_manual' in pstore '" + store.path().string() + "' reason '";
    EXPECT_EQ(lines[2].text.rfind(prefix, 0), 0u) << lines[2].text;
    // Beyond the prefix there must be at least one character of reason besides the closing quote.
    EXPECT_GT(lines[2].text.size(), prefix.size() + 1);
    EXPECT_EQ(lines[2].text.back(), '\'');
    // The new manual gains are used as if the write had succeeded.
    EXPECT_EQ(as_list(published_gains(*awb)), as_list(awb->mode_gains().manual));
    // Red 0 divides the red gain by 8, giving (1/6, 1, 4/3). Scaling the smallest to 1 multiplies
    // by 6, so the gains become (1, 6, 8).
    EXPECT_FLOAT_EQ(awb->mode_gains().manual.g, 8.0f / (4.0f / 3.0f));
}

TEST_F(AwbPersistence, ManualAndHoldGainsSurviveARestart) {
    awb_gains last_published;
    awb_gains manual;
    {
        auto awb = make_awb();
        run(*awb);
        push(*awb, "ZENTA_RedBalance", std::int32_t{100});
        push(*awb, "ZENTA_BlueBalance", std::int32_t{0});
        // The automatic mode is still active, so this run changes and stores the manual gains
        // without publishing them. The two entries therefore have separate origins.
        run(*awb);
        manual = awb->mode_gains().manual;
        awb_test::push_frame(*awb, awb_test::uniform_stats(16, 12, 200, 120), 1000);
        run(*awb);
        last_published = published_gains(*awb);
    }
    EXPECT_EQ(stored_gains("wb_manual"), awb_test::widened(manual));
    EXPECT_EQ(stored_gains("wb_hold"), awb_test::widened(last_published));

    auto awb = make_awb();
    // The first balance outputs are those of the stored manual gains.
    EXPECT_EQ(*lumenta_test::output<std::int32_t>(*awb, "red_balance"), 100);
    // Read before any run, so construction itself has published these. Eight times the reference
    // red maps back to 100, one eighth of the reference blue to 0.
    EXPECT_EQ(*lumenta_test::output<std::int32_t>(*awb, "blue_balance"), 0);
    push(*awb, "ZENTA_WhiteBalance", std::string("hold"));
    // As the first run of the new block, this takes the held gains from the store rather than from
    // anything published.
    run(*awb);
    EXPECT_EQ(as_list(published_gains(*awb)), as_list(last_published));
    push(*awb, "ZENTA_WhiteBalance", std::string("manual"));
    run(*awb);
    EXPECT_EQ(as_list(published_gains(*awb)), as_list(manual));
}

}  // namespace
