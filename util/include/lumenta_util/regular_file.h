// Reading regular files only, without blocking on a FIFO or device, and within a size bound.
#pragma once

#include <cstddef>
#include <string>

namespace util {

struct FileRead {
    enum Failure { none, cannot_open, not_regular, too_large, cannot_read };
    Failure failure = none;
    int error = 0;     // errno of a failed open or read
    std::string text;  // the whole file when failure is none
    bool read() const { return failure == none; }
    // What went wrong, for messages ("" when nothing did).
    std::string reason() const;
};

// Opens `path` (following links) with O_NONBLOCK, so that a FIFO or device never blocks, and
// reads it when fstat shows a regular file of at most `max_bytes`.
FileRead read_regular_file(const std::string& path, std::size_t max_bytes);

// Checks without blocking that `path` is (or links to) a regular file that can be opened for
// reading; the text stays empty.
FileRead inspect_regular_file(const std::string& path);

}  // namespace util
