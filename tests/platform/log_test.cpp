// Host log: one line per log object, threshold on printing, capture of every line.
#include <gtest/gtest.h>

#include <string>

#include "block_harness.h"
#include "lumenta_algo_tools/log.h"

namespace {

class LogTest : public ::testing::Test {
protected:
    // The threshold is shared by the process, so it is put back after each test; otherwise a
    // lowered value would hide lines in later tests.
    void TearDown() override { Lumenta::set_log_threshold(4); }
};

TEST_F(LogTest, ALogObjectWritesOneLineWithItsLevelWhenDestroyed) {
    lumenta_test::LogCapture capture;
    {
        Lumenta::ilog line(2);
        line << "Block statistics empty, size: " << 0 << std::endl;
        // The object is still alive, so its text is pending; the line is written when the scope
        // closes.
        EXPECT_TRUE(capture.take().empty());
    }
    // The temporary dies at the end of the statement, so this line is complete before the next one
    // begins.
    Lumenta::ilog(1) << "two\n\n";
    Lumenta::ilog(4) << "no line end";
    const auto lines = capture.take();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].level, 2);
    EXPECT_EQ(lines[0].text, "Block statistics empty, size: 0");
    EXPECT_EQ(lines[1].text, "two\n");  // only one line end is removed
    EXPECT_EQ(lines[2].level, 4);
    EXPECT_EQ(lines[2].text, "no line end");
}

TEST_F(LogTest, LoggerFormatsWithoutLengthLimit) {
    lumenta_test::LogCapture capture;
    // Long enough to expose a fixed-size or truncating format buffer.
    const std::string long_text(20000, 'x');
    logger(1, "%s|%d|%.2f", long_text.c_str(), -3, 0.5);
    const auto lines = capture.take();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text, long_text + "|-3|0.50");
}

TEST_F(LogTest, PrintsUpToTheThresholdAndCapturesEverything) {
    lumenta_test::LogCapture capture;
    Lumenta::set_log_threshold(1);
    testing::internal::CaptureStderr();
    Lumenta::ilog(1) << "shown" << std::endl;
    Lumenta::ilog(2) << "hidden" << std::endl;
    // With threshold 1 the level 1 line is printed and the level 2 line is not; the capture below
    // still holds both.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[1] shown\n");
    EXPECT_EQ(capture.take().size(), 2u);
}

TEST_F(LogTest, NothingIsCapturedWhileCaptureIsOff) {
    { lumenta_test::LogCapture capture; }
    // The capture object above has already been destroyed, which ends capturing; printing goes on
    // without it.
    testing::internal::CaptureStderr();
    Lumenta::ilog(2) << "not captured" << std::endl;
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[2] not captured\n");
    EXPECT_TRUE(Lumenta::take_captured_lines().empty());
}

}  // namespace
