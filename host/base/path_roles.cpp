// The paths a command reads and writes, and the check that no output destroys another of them.
#include "base/path_roles.h"

#include <filesystem>
#include <stdexcept>
#include <system_error>

#include <dirent.h>
#include <sys/stat.h>

namespace host::base {

namespace {

namespace fs = std::filesystem;

fs::path resolved(const std::string& path) {
    std::error_code ignored;
    const fs::path absolute = fs::absolute(path, ignored);
    const fs::path canonical = fs::weakly_canonical(absolute, ignored);
    return canonical.empty() ? absolute.lexically_normal() : canonical;
}

bool same_inode(const std::string& first, const std::string& second) {
    struct stat a {};
    struct stat b {};
    return ::stat(first.c_str(), &a) == 0 && ::stat(second.c_str(), &b) == 0 && a.st_dev == b.st_dev &&
           a.st_ino == b.st_ino;
}

bool same_file(const std::string& first, const std::string& second) {
    if (first == "-" || second == "-") {
        return first == second;
    }
    return resolved(first) == resolved(second) || same_inode(first, second);
}

// True when `path` is `folder` or lies below it.
bool inside(const std::string& path, const std::string& folder) {
    if (path == "-") {
        return false;
    }
    const fs::path relative = resolved(path).lexically_relative(resolved(folder));
    return !relative.empty() && *relative.begin() != "..";
}

// An entry of the folder, also through another name (a hard link): the file's inode is
// among the folder's entries. One look at the folder, without a stat per entry.
bool folder_entry(const std::string& path, const std::string& folder_path) {
    struct stat file {};
    struct stat folder {};
    if (::stat(path.c_str(), &file) != 0 || ::stat(folder_path.c_str(), &folder) != 0 || file.st_dev != folder.st_dev) {
        return false;
    }
    DIR* entries = ::opendir(folder_path.c_str());
    if (entries == nullptr) {
        return false;
    }
    bool found = false;
    for (const dirent* entry = ::readdir(entries); entry != nullptr && !found; entry = ::readdir(entries)) {
        found = entry->d_ino == file.st_ino;
    }
    ::closedir(entries);
    return found;
}

// A device, FIFO or socket is written in place and destroys nothing: it collides with nothing.
bool written_in_place(const std::string& path) {
    struct stat info {};
    return path != "-" && ::stat(path.c_str(), &info) == 0 &&
           (S_ISCHR(info.st_mode) || S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode));
}

void refuse_inside_owned(const PathRole& file, const PathRoles& roles) {
    if (!roles.owned_folder.empty() && file.path != "-" &&
        (inside(file.path, roles.owned_folder) || folder_entry(file.path, roles.owned_folder))) {
        throw std::runtime_error(file.label + " is inside " + roles.owned_folder_noun + " " + roles.owned_folder);
    }
}

}  // namespace

void PathRoles::add_input(const std::string& path, const std::string& noun) {
    if (!path.empty()) {
        inputs.push_back({path, noun, noun});
    }
}

void PathRoles::add_output(const std::string& option, const std::string& path) {
    if (!path.empty()) {
        outputs.push_back({path, option + " " + path, "the " + option + " file"});
    }
}

void refuse_colliding_paths(const PathRoles& roles, bool outputs_may_be_inside) {
    for (std::size_t i = 0; i < roles.outputs.size(); ++i) {
        const PathRole& output = roles.outputs[i];
        if (written_in_place(output.path)) {
            continue;
        }
        for (const auto& input : roles.inputs) {
            if (output.path != "-" && same_file(output.path, input.path)) {
                throw std::runtime_error(output.label + " is " + input.noun);
            }
        }
        for (std::size_t j = 0; j < i; ++j) {
            if (same_file(output.path, roles.outputs[j].path)) {
                throw std::runtime_error(output.label + " is also " + roles.outputs[j].noun);
            }
        }
        if (!outputs_may_be_inside) {
            refuse_inside_owned(output, roles);
        }
    }
    for (const auto& input : roles.inputs) {
        refuse_inside_owned(input, roles);
    }
}

}  // namespace host::base
