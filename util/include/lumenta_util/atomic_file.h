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

// Writes all of `content` to `fd`, going on after short writes and interruptions. False, with
// errno set, when a write fails.
bool write_all(int fd, const std::string& content);

// Creates a new, empty file beside `path` under a name no other writer uses
// ("<path>.<unique>.tmp"), exclusively and without following a link, for writing. Returns its
// descriptor and sets `temporary` to its name, or returns -1 with errno set.
int create_unique_temporary(const std::string& path, std::string& temporary);

}  // namespace util
