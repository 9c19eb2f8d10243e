// The one rule by which every command writes a file: "-", devices and pipes in place, regular files replaced atomically.
#pragma once

#include <string>

namespace host::base {

// Where the bytes of an output go.
enum class OutputKind {
    standard_output,  // the path "-", or "/dev/stdout"
    in_place,         // an existing character device, FIFO or socket: written as it is, never replaced
    replaced,         // a regular file or a new path: a temporary beside it renamed over it at the end
};

// How `path` is written. A symbolic link is followed: what it points to is written by the same
// rule (a regular file is replaced in the folder it lies in, so the link stays a link); a link
// that points nowhere, a folder, a block device or a path ending in "/" is refused with
// std::runtime_error naming `path`.
OutputKind output_kind(const std::string& path);

// One output file of a command, written by the rule above. The constructor creates the
// temporary (or opens the device, FIFO or standard output) and first removes temporaries of
// the same target that killed writers left and that are older than util::stale_temporary_age.
// Throws std::runtime_error naming the path when it cannot be opened or written.
class OutputFile {
public:
    explicit OutputFile(const std::string& path);
    // Removes the temporary unless commit() renamed it.
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // All of `text`. False, with errno set, when a write fails (EPIPE: the reader went away).
    bool write(const std::string& text);
    // The temporary renamed over the target (the replaced kind); throws when it cannot be.
    void commit();

    OutputKind kind() const { return kind_; }
    const std::string& path() const { return path_; }
    // What messages name: the path, or "standard output".
    std::string name() const;

private:
    std::string path_;
    std::string target_;     // the file a regular output replaces: the path with its links followed
    std::string temporary_;  // empty unless a temporary is open
    OutputKind kind_;
    int fd_ = -1;
};

// `text` written to `path` as a whole by the output rule. Throws std::runtime_error naming
// the path when it cannot be written.
void write_output_file(const std::string& path, const std::string& text);

}  // namespace host::base
