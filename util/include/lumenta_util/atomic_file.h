// Replacing a file in one step, so that a reader sees either the old or the whole new file.
#pragma once

#include <string>

namespace util {

struct ReplaceResult {
    enum Failure { none, cannot_create, cannot_write, cannot_rename };
    Failure failure = none;
    int error = 0;  // errno of the failed step
    bool replaced() const { return failure == none; }
};

// Writes `content` to path + ".tmp" and renames that over `path`. A stale temporary file, or a
// link planted at its path, is removed and never followed; a temporary that could not be
// written completely is removed and replaces nothing; one that could not be renamed stays.
ReplaceResult replace_file_atomically(const std::string& path, const std::string& content);

}  // namespace util
