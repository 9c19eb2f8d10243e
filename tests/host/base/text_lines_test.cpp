// Tests of the text-line reader: whole lines with their numbers, blank lines passed over, long lines, refusals.
#include "base/text_lines.h"

#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "block_harness.h"

namespace {

using Lines = std::vector<std::pair<std::size_t, std::string>>;

// Runs for_each_text_line over a string and gathers what the callback receives, then checks
// trimmed and the errors of open_lines_file. The reader hands over lines that hold text, with
// their numbers in the input.
Lines lines_of(const std::string& text) {
    std::istringstream in(text);
    Lines lines;
    host::for_each_text_line(in, "text", 64, [&](std::string_view line, std::size_t number) {
        // The view is copied into a string at once, so the result does not depend on the reader's
        // storage after the callback returns.
        lines.emplace_back(number, std::string(line));
    });
    return lines;
}

TEST(TextLinesTest, GivesEveryLineWithTextAndItsNumber) {
    EXPECT_EQ(lines_of("{\"a\": 1}\n\n  \t\r\n{\"b\": 2}\r\nlast"),
              (Lines{{1, "{\"a\": 1}"}, {4, "{\"b\": 2}\r"}, {5, "last"}}));
    EXPECT_TRUE(lines_of("").empty());
    EXPECT_TRUE(lines_of("\n \n").empty());
}

TEST(TextLinesTest, ALineLongerThanAChunkComesWhole) {
    // Long enough to need several reads, with short neighbours to show that neither text nor
    // numbering slips at its ends.
    const std::string long_line(700'000, 'x');
    EXPECT_EQ(lines_of("a\n" + long_line + "\nb\n"), (Lines{{1, "a"}, {2, long_line}, {3, "b"}}));
}

TEST(TextLinesTest, TrimsBlanksAtBothEnds) {
    EXPECT_EQ(host::trimmed(" \t x y\r\n"), "x y");
    EXPECT_EQ(host::trimmed(" \r\n"), "");
}

TEST(TextLinesTest, AFileThatCannotBeOpenedIsRefusedWithTheReason) {
    const lumenta_test::TempDir folder;
    const struct {
        std::string path;
        std::string message;
    } cases[] = {
        {(folder.path() / "missing.jsonl").string(), "cannot open " + (folder.path() / "missing.jsonl").string() +
                                                           ": No such file or directory"},
        // the one input rule refuses what is no regular file, in its own words
        {folder.path().string(), folder.path().string() + ": a folder, not a file"},
    };
    for (const auto& c : cases) {
        try {
            // The second argument opens the message for a missing file, followed by the path and
            // the system's reason.
            host::open_lines_file(c.path, "cannot open");
            ADD_FAILURE() << c.path;
        } catch (const std::runtime_error& error) {
            EXPECT_EQ(std::string(error.what()), c.message);
        }
    }
}

}  // namespace
