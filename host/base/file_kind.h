// Telling the host's own line files apart by their first line, so a file given to the wrong option is named for what it is.
#pragma once

#include <string>

namespace host::base {

enum class FileKind {
    frames,    // frame lines: a first line with "in", "truth", "meta", "reconfigure" or "sleep_ms"
    output,    // a run's output lines: a first line with "stage" or "cycle"
    pipeline,  // a pipeline file: an object with "blocks", or a first line of "{" alone
    unknown,   // empty, not JSON, or none of the above
};

// The kind of the text whose first line (blank lines skipped) is `line`.
FileKind kind_of_first_line(const std::string& line);

// "frame lines", "the output lines of a run", "a pipeline file".
std::string kind_name(FileKind kind);

// Throws std::runtime_error when the regular file `path` has a first line of another known
// kind than `expected`: "--frames out.jsonl: looks like the output lines of a run (its first
// line has \"stage\"), not frame lines". `option` names how the file was given. Standard input,
// FIFOs and files of no known kind are left to their readers.
void refuse_wrong_kind(const std::string& path, FileKind expected, const std::string& option);

}  // namespace host::base
