// The "score" command: the accuracy of a run from its output lines.
#include "score/score_command.h"

#include <algorithm>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "base/file_kind.h"
#include "run/output_writer.h"
#include "score/output_lines_reader.h"
#include "score/run_score.h"
#include "score/score_table.h"

namespace host {

// Checks the grouping keys and runs the scoring from file to printed result: the file's kind is
// checked, its lines are read, scored, and written as one JSON line or as tables. The same key
// list goes to the reader and to score_run, because the group values are looked up by key
// position.
void check_group_keys(const std::vector<std::string>& keys) {
    for (auto key = keys.begin(); key != keys.end(); ++key) {
        if (*key == "camera_rgb" || *key == "camera_ct") {
            throw std::invalid_argument("--by " + *key + ": the camera's baseline is no group key");
        }
        // The search covers just the keys before this one, so finding something means a repeat: in
        // a, b, a the third key finds the first.
        if (std::find(keys.begin(), key, *key) != key) {
            throw std::invalid_argument("--by " + *key + " is given twice");
        }
    }
}

void score_run_file(const ScoreOptions& options, std::ostream& out) {
    base::refuse_wrong_kind(options.file, base::FileKind::output, "score");
    const auto lines = read_scored_lines_file(options.file, {options.by, options.port});
    const RunScore score = score_run(lines, options.by);
    const std::size_t labelled = score.lines - score.unlabelled;
    // This also holds when no line is labelled, as 0 equals 0. It is tested before the first
    // output, so a failed run prints no partial table.
    if (labelled == score.without_estimate) {
        throw std::runtime_error(options.file + ": nothing to score: " + std::to_string(score.lines) + " lines, " +
                                 std::to_string(labelled) + " labelled (with \"truth\"), " +
                                 std::to_string(score.without_estimate) + " of them without an estimate");
    }
    if (options.json) {
        out << json_line_text(score_json(score)) << '\n';
    } else {
        print_score_table(score, out);
    }
}

}  // namespace host
