// Tests of the debug overlay block: construction, the published text, rate, length warning and info texts.
#include "overlay/debug_overlay.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "block_harness.h"

namespace {

using lumenta_test::LogCapture;

// Key in the debug store under which the block publishes its finished text; format() with this key
// reads it back.
const char* const text_key = "finalized_debug_overlay";

// The debug store and the status cache belong to the process and outlive a test. Resetting them on
// both sides keeps a test independent of earlier ones and leaves nothing behind, even when a
// failed assertion ends it early.
class DebugOverlayTest : public ::testing::Test {
protected:
    void SetUp() override { reset_process_state(); }
    void TearDown() override { reset_process_state(); }

    static void reset_process_state() {
        // Some tests switch these off and do not switch them back on, so the reset restores the
        // switches as well as the contents.
        DebugData::enabled = true;
        StatusCache::set_enabled(true);
        DebugDataInternal::get_instance().clear();
        StatusCache::clear_all();
    }

    static std::unique_ptr<DebugOverlay> make_overlay(nlohmann::json config) {
        return std::make_unique<DebugOverlay>("overlay", Lumenta::BlockConfiguration(std::move(config)));
    }

    // Delivers a frame time stamp and runs the block as the host does.
    static bool frame(DebugOverlay& overlay, std::int64_t time_us) {
        // The time stamp is pushed before the run because the block publishes only when one has
        // arrived. Tests choose the time in microseconds, which makes the rate checks independent
        // of the clock.
        lumenta_test::push(overlay, "frame_timestamp_in", frame_timestamp{time_us, 0});
        return lumenta_test::run(overlay);
    }

    // The text of the block's status entry for channel 0.
    static std::string dynamic_text() { return StatusCache("DYNAMIC_TEXT_IS1", "DYNAMIC_TEXT", 350).get(); }

    // The error text of making the entry `name` in `group` while status entries are switched off.
    static std::string status_off_error(const std::string& name, const std::string& group) {
        // The expected text is taken from the real exception, so tests need no copy of its
        // wording. On return status entries are switched on again; a caller that needs them off
        // must switch them off afterwards. An empty result means that nothing was thrown.
        StatusCache::set_enabled(false);
        std::string error;
        try {
            StatusCache(name, group, 1);
        } catch (const std::runtime_error& e) {
            error = e.what();
        }
        StatusCache::set_enabled(true);
        return error;
    }

    DebugDataInternal& store = DebugDataInternal::get_instance();
};

// With debug data off the block still offers its input port and its runs still succeed, but it
// compiles no template, registers nothing, logs nothing and makes no status entry.
TEST_F(DebugOverlayTest, DisabledDebugDataMakesAnInertBlock) {
    DebugData::enabled = false;
    StatusCache::set_enabled(false);  // a status entry attempt would log
    LogCapture log;
    // A template that fails to compile shows that reconfigure is not called.
    auto overlay = make_overlay({{"channel", 0}, {"overlay_fmt", "{k:99999999999}"}});
    Lumenta::InPortProvider* port = overlay->get_inport("frame_timestamp_in");
    ASSERT_NE(port, nullptr);
    EXPECT_EQ(port->get_datatype().name(), "/prefix/well-known.xi/frame_timestamp");
    EXPECT_TRUE(lumenta_test::run(*overlay));
    EXPECT_TRUE(frame(*overlay, 0));
    EXPECT_TRUE(log.take().empty());
    EXPECT_TRUE(store.registered_blocks().empty());
    EXPECT_TRUE(StatusCache::take_changes().empty());
}

TEST_F(DebugOverlayTest, StatusEntryFailureDisablesTheBlockForGood) {
    const std::string error = status_off_error("DYNAMIC_TEXT_IS1", "DYNAMIC_TEXT");
    // Needed again, because the helper above switched status entries back on.
    StatusCache::set_enabled(false);
    LogCapture log;
    // The number in this template is too large for an int and would throw if compiled.
    // Construction succeeds, so the status entry is attempted first and its failure skips the
    // template.
    auto overlay = make_overlay({{"channel", 0}, {"overlay_fmt", "{k:99999999999}"}});
    const auto lines = log.take();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level, 2);
    EXPECT_EQ(lines[0].text, "Debug overlay disabled: " + error);
    EXPECT_TRUE(store.registered_blocks().empty());

    // Neither a working status cache nor a valid template revives the block: it keeps accepting
    // frames and returning true but publishes nothing.
    StatusCache::set_enabled(true);
    overlay->reconfigure(Lumenta::BlockConfiguration(nlohmann::json{{"overlay_fmt", "x"}}),
                         Lumenta::BlockConfiguration());
    EXPECT_TRUE(frame(*overlay, 0));
    EXPECT_FALSE(store.has(text_key));
    EXPECT_TRUE(StatusCache::take_changes().empty());
}

// The entry written is numbered channel + 1 and the one read for tone mapping uses the channel
// itself, so channel 7 writes IS8 and reads IS7. For INT_MAX the written name ends in 2147483648,
// a sum that does not fit a 32-bit int.
TEST_F(DebugOverlayTest, StatusEntryNamesFollowTheChannel) {
    struct Case {
        int channel;
        const char* written;
        const char* read;
    };
    const Case cases[] = {
        {0, "DYNAMIC_TEXT_IS1", "TONEMAPPING_IS0"},
        {7, "DYNAMIC_TEXT_IS8", "TONEMAPPING_IS7"},
        {-1, "DYNAMIC_TEXT_IS0", "TONEMAPPING_IS-1"},
        {INT_MAX, "DYNAMIC_TEXT_IS2147483648", "TONEMAPPING_IS2147483647"},
    };
    for (const Case& c : cases) {
        // Registrations and status entries of the previous row would otherwise still be present
        // and break the exact counts below.
        reset_process_state();
        StatusCache(c.read, "OVERLAY", 32).set("tm on");
        // Drops the change made by seeding the tone mapping text, so that the block's own write is
        // the only one left to count.
        StatusCache::take_changes();
        auto overlay = make_overlay({{"channel", c.channel}, {"overlay_fmt", "T={tonemapping_info}"}});
        EXPECT_TRUE(frame(*overlay, 0));
        const auto changes = StatusCache::take_changes();
        ASSERT_EQ(changes.size(), 1u) << c.channel;
        EXPECT_EQ(changes[0].group, "DYNAMIC_TEXT");
        EXPECT_EQ(changes[0].name, c.written);
        EXPECT_EQ(changes[0].text, "T=tm on");
        EXPECT_EQ(store.format(text_key, 0, 0), "T=tm on");
        EXPECT_EQ(store.registered_blocks(), std::vector<std::string>{"overlay"});
    }
}

TEST_F(DebugOverlayTest, PublishesValuesWithPrecisionAndWidth) {
    store.set_value("gain", 2.345f);
    store.set_value("frames", 42);
    // The form is {name:width.precision}. With gain 2.345, 6.1 gives "2.3" padded to six columns,
    // and no numbers give two decimals, "2.35". The integer 42 is padded to four columns, and a
    // name without a value prints "?" padded to three. The two characters \n become a line break.
    auto overlay = make_overlay({{"channel", 0}, {"overlay_fmt", "g{gain:6.1}|{frames:4}|{gain}|{unset:3}\\n"}});
    EXPECT_TRUE(frame(*overlay, 0));
    EXPECT_EQ(store.format(text_key, 0, 0), "g   2.3|  42|2.35|  ?\n");
    EXPECT_EQ(dynamic_text(), "g   2.3|  42|2.35|  ?\n");
}

TEST_F(DebugOverlayTest, MissingTemplatePublishesTheEmptyText) {
    auto overlay = make_overlay({{"channel", 0}});
    EXPECT_TRUE(frame(*overlay, 0));
    const auto changes = StatusCache::take_changes();
    // The first publication is recorded as a change even though its text is empty.
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].text, "");
    EXPECT_EQ(store.format(text_key, 0, 0), "");
}

TEST_F(DebugOverlayTest, RunWithoutTimeStampOrRefusedFrameChangesNothing) {
    auto overlay = make_overlay({{"channel", 0}, {"overlay_fmt", "{k}"}, {"max_runs_per_second", 10.0}});
    store.set_value("k", 1);
    // Setting k is itself a change, so it is drained before checking that a run without a time
    // stamp adds none.
    store.take_changes();
    EXPECT_TRUE(lumenta_test::run(*overlay));
    EXPECT_TRUE(store.take_changes().empty());
    EXPECT_TRUE(StatusCache::take_changes().empty());

    EXPECT_TRUE(frame(*overlay, 1000000));
    EXPECT_EQ(dynamic_text(), "1");
    store.set_value("k", 2);
    store.take_changes();
    StatusCache::take_changes();

    EXPECT_TRUE(frame(*overlay, 1099999));  // less than 1/10 s later: refused
    EXPECT_TRUE(store.take_changes().empty());
    EXPECT_TRUE(StatusCache::take_changes().empty());
    EXPECT_EQ(dynamic_text(), "1");

    // Exactly 100000 us after the accepted frame is enough. The refused frame one microsecond
    // earlier must not restart the interval, or this one would be refused too.
    EXPECT_TRUE(frame(*overlay, 1100000));
    EXPECT_EQ(dynamic_text(), "2");
    EXPECT_EQ(store.format(text_key, 0, 0), "2");
}

// Without "max_runs_per_second" the rate is 15 per second (frames 66666.67 us apart), not the
// timer's initial 5.
TEST_F(DebugOverlayTest, DefaultRateIsFifteenPerSecond) {
    auto overlay = make_overlay({{"channel", 0}, {"overlay_fmt", "{k}"}});
    store.set_value("k", 1);
    EXPECT_TRUE(frame(*overlay, 0));
    EXPECT_EQ(dynamic_text(), "1");
    store.set_value("k", 2);
    // At 15 per second the gap is 1000000 / 15 = 66666.67 us, so 66666 is too early and 66667 is
    // accepted. At 5 per second the gap would be 200000 us and both would be refused.
    EXPECT_TRUE(frame(*overlay, 66666));
    EXPECT_EQ(dynamic_text(), "1");
    EXPECT_TRUE(frame(*overlay, 66667));
    EXPECT_EQ(dynamic_text(), "2");
}

TEST_F(DebugOverlayTest, LengthWarningAbove350OncePerConfiguration) {
    const Lumenta::BlockConfiguration config(nlohmann::json{{"channel", 0}, {"overlay_fmt", "{text}"}});
    DebugOverlay overlay("overlay", config);
    const std::string warning = "Overlay too long, clipping at 350";
    LogCapture log;
    std::int64_t time_us = 0;
    // Each call moves one second on, so the rate does not refuse the frame. The store must receive
    // the text at full length, even where the status entry clips it.
    const auto frame_with = [&](std::size_t length) {
        store.set_value("text", std::string(length, 'x'));
        time_us += 1000000;
        EXPECT_TRUE(frame(overlay, time_us));
        EXPECT_EQ(store.format(text_key, 0, 0), std::string(length, 'x'));
    };

    frame_with(350);
    EXPECT_TRUE(log.take().empty());
    EXPECT_EQ(dynamic_text(), std::string(350, 'x'));

    // Two over-long texts in a row yield one warning; exactly 350 characters above yielded none.
    frame_with(351);
    frame_with(400);
    auto lines = log.take();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level, 2);
    EXPECT_EQ(lines[0].text, warning);
    EXPECT_EQ(dynamic_text(), std::string(350, 'x'));  // the status entry clips

    // The configuration is the same, yet the reconfigure alone arms the warning again.
    overlay.reconfigure(config, config);
    frame_with(351);
    lines = log.take();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text, warning);
}

TEST_F(DebugOverlayTest, TooLargeNumberFailsConstructionAndLeavesThePartialTemplate) {
    try {
        make_overlay({{"channel", 0}, {"overlay_fmt", "{k:99999999999}"}});
        ADD_FAILURE() << "constructed";
    } catch (const std::out_of_range& error) {
        // The text of the exception std::stoi throws in libstdc++; the block passes it on
        // unchanged.
        EXPECT_STREQ(error.what(), "stoi");
    }
    EXPECT_TRUE(store.registered_blocks().empty());  // registration follows the first reconfigure

    auto overlay = make_overlay({{"channel", 0}, {"overlay_fmt", "old"}});
    // The leading text "ab" is compiled before the number fails. The old template is already gone
    // by then, so the block goes on with "ab" and does not return to "old".
    const Lumenta::BlockConfiguration failing(nlohmann::json{{"overlay_fmt", "ab{k:.99999999999}"}});
    EXPECT_THROW(overlay->reconfigure(failing, Lumenta::BlockConfiguration()), std::out_of_range);
    EXPECT_TRUE(frame(*overlay, 0));
    EXPECT_EQ(dynamic_text(), "ab");
}

TEST_F(DebugOverlayTest, ToneMappingFailureIsLoggedAtEveryCompilationUntilTheEntryExists) {
    // Fetched before anything makes this entry, as the failure occurs only while it does not
    // exist.
    const std::string error = status_off_error("TONEMAPPING_IS0", "OVERLAY");
    // No template here, so construction does not touch the tone mapping entry and the loop below
    // meets it missing.
    auto overlay = make_overlay({{"channel", 0}});
    const Lumenta::BlockConfiguration config(nlohmann::json{{"overlay_fmt", "a{tonemapping_info}b"}});
    const Lumenta::BlockConfiguration none;
    LogCapture log;

    StatusCache::set_enabled(false);
    for (int compilation = 0; compilation < 2; ++compilation) {
        overlay->reconfigure(config, none);
        const auto lines = log.take();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].level, 2);
        EXPECT_EQ(lines[0].text, "Skipping tonemapping_info: " + error);
    }
    StatusCache::set_enabled(true);
    // Switching status entries on does not bring the placeholder back. It was dropped when the
    // template was compiled, so "a" and "b" stay adjacent until the next reconfigure.
    EXPECT_TRUE(frame(*overlay, 0));
    EXPECT_EQ(dynamic_text(), "ab");

    // This compilation succeeds and creates the entry, which the next lines fill and then rely on.
    overlay->reconfigure(config, none);
    StatusCache("TONEMAPPING_IS0", "OVERLAY", 32).set("TM");
    StatusCache::set_enabled(false);  // the entry exists now and is not made again
    overlay->reconfigure(config, none);
    StatusCache::set_enabled(true);
    EXPECT_TRUE(log.take().empty());
    EXPECT_TRUE(frame(*overlay, 1000000));
    EXPECT_EQ(dynamic_text(), "aTMb");
}

// Stores the debug values the exposure and iris texts read.
struct ExposureValues {
    bool dual;
    bool discard_short;
    // Matters only when the short exposure is discarded: 1 selects the "drp s ll" label, while 0
    // and 2 give "drop s".
    int ll_mode;
    float exposure0;
    float exposure1;
    int time0;
    int time1;
    float gain0;
    float gain1;
    bool override_on;
};

// Stores all ten values together, because the exposure text throws when a value it reads is
// missing.
void store_exposure(const ExposureValues& v) {
    DebugData& data = debug_data();
    data.set_value("dual_exposure", v.dual);
    data.set_value("discard_short", v.discard_short);
    data.set_value("ll_mode", v.ll_mode);
    data.set_value("exposure0", v.exposure0);
    data.set_value("exposure1", v.exposure1);
    data.set_value("exposure0_time", v.time0);
    data.set_value("exposure1_time", v.time1);
    data.set_value("exposure0_gain", v.gain0);
    data.set_value("exposure1_gain", v.gain1);
    data.set_value("override_exposure_enabled", v.override_on);
}

TEST_F(DebugOverlayTest, ExposureTextInEachLayout) {
    struct Case {
        ExposureValues values;
        const char* expected;
    };
    // A single exposure leaves the second time and gain blank, and so does a discarded short one.
    // With both in use, "ef" shows exposure1 / exposure0: 64 / 4 = 16.0, and 1 / 3 = 0.3. Times
    // take five columns; gains take four with one decimal, so 15.26 becomes 15.3 and 0.04 becomes
    // 0.0. A final L marks an enabled override.
    const Case cases[] = {
        {{false, false, 0, 1.0f, 1.0f, 8000, 0, 2.5f, 0.0f, false}, "s exp    t( 8000      ) g( 2.5     ) "},
        {{true, false, 0, 4.0f, 64.0f, 500, 8000, 1.0f, 2.0f, true}, "ef  16.0 t(  500, 8000) g( 1.0, 2.0)L"},
        {{true, false, 0, 3.0f, 1.0f, 12345, 99, 15.26f, 0.04f, false}, "ef   0.3 t(12345,   99) g(15.3, 0.0) "},
        {{true, true, 1, 4.0f, 64.0f, 8000, 500, 2.5f, 1.0f, false}, "drp s ll t( 8000      ) g( 2.5     ) "},
        {{true, true, 0, 4.0f, 64.0f, 8000, 500, 2.5f, 1.0f, true}, "drop s   t( 8000      ) g( 2.5     )L"},
        {{true, true, 2, 4.0f, 64.0f, 8000, 500, 2.5f, 1.0f, false}, "drop s   t( 8000      ) g( 2.5     ) "},
    };
    auto overlay = make_overlay({{"channel", 0}});
    for (const Case& c : cases) {
        store_exposure(c.values);
        EXPECT_EQ(overlay->exposure_info_text(), c.expected);
        // Every layout has the same length, so text that follows in the overlay keeps its column
        // when the exposure mode changes.
        EXPECT_EQ(overlay->exposure_info_text().size(), 37u);
    }
}

TEST_F(DebugOverlayTest, IrisTextMarksASwitchedOffIris) {
    auto overlay = make_overlay({{"channel", 0}});
    store.set_value("f_number", 1.8f);
    // iris_enabled has not been stored yet; a missing value counts as switched on, and the place
    // of the L is held by a space.
    EXPECT_EQ(overlay->iris_info_text(), "F1.80 ");
    store.set_value("iris_enabled", false);
    EXPECT_EQ(overlay->iris_info_text(), "F1.80L");
    store.set_value("iris_enabled", true);
    EXPECT_EQ(overlay->iris_info_text(), "F1.80 ");
}

TEST_F(DebugOverlayTest, EveryInfoPlaceholderBuildsItsTextInTheRun) {
    store_exposure({false, false, 0, 1.0f, 1.0f, 8000, 0, 2.5f, 0.0f, false});
    store.set_value("f_number", 2.0f);
    // The exposure placeholder appears twice to show that both places are filled within one run.
    auto overlay = make_overlay({{"channel", 0}, {"overlay_fmt", "AE {exposure_info}|{iris_info}|{exposure_info}"}});
    EXPECT_TRUE(frame(*overlay, 0));
    const std::string exposure_text = "s exp    t( 8000      ) g( 2.5     ) ";
    EXPECT_EQ(dynamic_text(), "AE " + exposure_text + "|F2.00 |" + exposure_text);
}

TEST_F(DebugOverlayTest, MissingExposureValueLeavesRun) {
    auto overlay = make_overlay({{"channel", 0}, {"overlay_fmt", "{exposure_info}"}});
    lumenta_test::push(*overlay, "frame_timestamp_in", frame_timestamp{0, 0});
    // Unlike a plain placeholder, which prints "?" for a missing value, the exposure text lets the
    // exception out of run(). Construction succeeded, so the values are looked up only when a
    // frame is processed.
    EXPECT_THROW(overlay->run(), std::out_of_range);
}

}  // namespace
