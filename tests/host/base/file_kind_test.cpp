// Tests of telling frame lines, output lines and pipeline files apart by their first line.
#include "base/file_kind.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "block_harness.h"

namespace {

using host::base::FileKind;

// Feeds single lines to kind_of_first_line and whole paths to refuse_wrong_kind, which throws
// std::runtime_error when a file's first line shows another kind than the caller asked for. The
// rows show that a shared key does not decide alone: "truth" stands in a frame line and, beside
// "cycle", in an output line. A lone brace, with or without blanks and a carriage return, counts
// as the start of a pipeline file spread over several lines.
TEST(FileKind, TellsTheKindsApartByTheFirstLine) {
    const struct {
        std::string line;
        FileKind kind;
    } cases[] = {
        {R"({"in":{"awb.stat_in":{"blocks":[1,2,3,4]}}})", FileKind::frames},
        {R"({"truth":{"rgb":[1,1,1]},"meta":{"scene":"a"}})", FileKind::frames},
        {R"({"sleep_ms":5})", FileKind::frames},
        {R"({"stage":"create","out":{},"errors":[]})", FileKind::output},
        {R"({"cycle":3,"truth":{"rgb":[1,1,1]},"angular_error_deg":{}})", FileKind::output},
        {R"({"blocks":[{"name":"awb","type":"AWB"}]})", FileKind::pipeline},
        {"{", FileKind::pipeline},
        {"  {  \r", FileKind::pipeline},
        {R"({"in": )", FileKind::unknown},  // a malformed frame line stays the frame reader's
        {"image,r,g,b", FileKind::unknown},
        {"", FileKind::unknown},
        {"[1,2]", FileKind::unknown},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(host::base::kind_of_first_line(c.line), c.kind) << c.line;
    }
}

TEST(FileKind, RefusesAFileOfAnotherKindNamingWhatItLooksLike) {
    lumenta_test::TempDir dir;
    const std::string out = (dir.path() / "out.jsonl").string();
    // The leading empty line matters: the refusal below still quotes "stage", so the kind comes
    // from the first line that has text.
    std::ofstream(out) << "\n" << R"({"stage":"create","out":{}})" << "\n";
    try {
        host::base::refuse_wrong_kind(out, FileKind::frames, "--frames");
        // Reached when nothing was thrown; without it a call that accepts the file would pass the
        // test unnoticed.
        FAIL() << "not refused";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(std::string(error.what()), "--frames " + out +
                                                 ": looks like the output lines of a run (its first line has "
                                                 "\"stage\" or \"cycle\"), not frame lines");
    }
    EXPECT_NO_THROW(host::base::refuse_wrong_kind(out, FileKind::output, "score"));
    // Neither "-" nor a missing path is refused here, although frame lines are asked for.
    EXPECT_NO_THROW(host::base::refuse_wrong_kind("-", FileKind::frames, "--frames"));
    EXPECT_NO_THROW(host::base::refuse_wrong_kind((dir.path() / "missing").string(), FileKind::frames, "--frames"));
}

}  // namespace
