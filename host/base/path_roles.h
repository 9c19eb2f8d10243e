// The paths a command reads and writes, and the check that no output destroys another of them.
#pragma once

#include <string>
#include <vector>

namespace host::base {

// A path a command reads or writes, with how messages name it.
struct PathRole {
    std::string path;
    std::string label;  // as the subject of a message: "--out lines.jsonl"
    std::string noun;   // as its object: "the --out file"
};

struct PathRoles {
    std::vector<PathRole> inputs;
    std::vector<PathRole> outputs;
    // A folder the command writes into or replaces whole: no input, and no output of another
    // role, may lie inside it ("" for none).
    std::string owned_folder;
    std::string owned_folder_noun = "the store folder";

    // An input named by its option or role: "the frames file", "the image photo.dng".
    void add_input(const std::string& path, const std::string& noun);
    // An output given by `option` ("-o", "--report"): labelled "-o page.html", "the -o file".
    void add_output(const std::string& option, const std::string& path);
};

// Throws std::runtime_error naming both paths when an output is an input or another output,
// or an input lies inside the owned folder (with `outputs_may_be_inside`, outputs may: they
// are the folder's own files). Paths are
// compared resolved (links followed as far as they exist, "..", "."), and where both files
// exist also by device and inode (hard links). "-" is standard input or output and
// collides only with another "-" of the same direction; an existing device, FIFO or socket
// is written in place, destroys nothing and collides with nothing; empty paths are skipped.
void refuse_colliding_paths(const PathRoles& roles, bool outputs_may_be_inside = false);

}  // namespace host::base
