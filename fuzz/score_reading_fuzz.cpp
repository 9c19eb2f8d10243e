// Fuzz target: reading output lines for the scores, and scoring and comparing what was read.
//
// Input: the text of an output file, read with the group keys "group" and "phase"; then the
// lines are scored and compared with themselves. The reader may refuse the text with its
// documented std::runtime_error; anything else is a finding, and so is a comparison of a run
// with itself that finds a difference.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <stdexcept>
#include <string>

#include "fuzz_support.h"
#include "score/output_lines_reader.h"
#include "score/run_comparison.h"
#include "score/run_score.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::initialise();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::string> keys = {"group", "phase"};
    try {
        std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
        const auto lines = host::read_scored_lines(in, "out.jsonl", {keys, ""});
        host::score_run(lines, keys);
        try {
            const auto comparison = host::compare_runs(lines, lines, keys);
            if (comparison.rows.back().test.p_value != 1.0 || comparison.only_a != 0) {
                fuzz::finding("a run compared with itself differs");
            }
        } catch (const std::invalid_argument&) {
            // A scene repeated in the run.
        }
    } catch (const std::runtime_error&) {
        // A refused text.
    } catch (const std::exception& error) {
        fuzz::finding(std::string("an undocumented exception: ") + error.what());
    } catch (...) {
        fuzz::non_standard_exception("reading output lines");
    }
    return 0;
}
