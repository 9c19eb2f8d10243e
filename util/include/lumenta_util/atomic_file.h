// Replacing a file in one step, so that a reader sees either the old or the whole new file.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>

namespace util {

struct ReplaceResult {
    enum Failure { none, cannot_create, cannot_write, cannot_rename, cannot_sync_directory };
    Failure failure = none;
    int error = 0;  // errno of the failed step
    bool replaced() const { return failure == none; }
};

enum class Durability {
    none,    // the rename alone: readers never see a partial file, a power loss may lose the write
    synced,  // the file is flushed before the rename and the directory after it
};

// A temporary not modified for this long, whose writer process no longer runs, is taken for one
// that a killed writer left behind. Writing a temporary takes milliseconds; the margin covers a
// stalled disk and a writer on another machine sharing the folder.
constexpr std::chrono::minutes stale_temporary_age{10};

// The temporary file the calling thread writes for `path`: path + "." + process id + "-" +
// thread id + ".tmp". No two live threads of any processes share a name, so concurrent
// writers of one target never touch each other's temporary.
std::string temporary_path_for(const std::string& path);

// Writes all of `content` to `fd`, going on after short writes and interruptions. False, with
// errno set, when a write fails.
bool write_all(int fd, const std::string& content);

// Creates the calling thread's temporary file for `path` (temporary_path_for), exclusively and
// without following a link, after removing one this thread left there. Returns its descriptor
// and sets `temporary` to its name, or returns -1 with errno set.
int create_unique_temporary(const std::string& path, std::string& temporary);

// Writes `content` to the calling thread's temporary file and renames that over `path`. The
// temporary is created exclusively and never through a link (one left at its name by this
// thread, or planted there, is removed first). A temporary that could not be written
// completely is removed and replaces nothing; one that could not be renamed stays. With
// Durability::synced a failed flush of the directory is reported after the rename.
ReplaceResult replace_file_atomically(const std::string& path, const std::string& content,
                                      Durability durability = Durability::none);

// Removes the temporaries of `path` (files, or folders with what they hold) of any writer that
// have not been modified for stale_temporary_age and whose writer process no longer runs;
// returns how many were removed.
std::size_t remove_stale_temporaries(const std::string& path);

}  // namespace util
