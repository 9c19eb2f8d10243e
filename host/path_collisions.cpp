// The files a run reads and writes, checked before the first block is built so that no output destroys another file of the run.
#include "path_collisions.h"

#include <filesystem>
#include <stdexcept>
#include <system_error>

#include <dirent.h>
#include <sys/stat.h>

namespace host {

namespace {

namespace fs = std::filesystem;

// Makes the path absolute, follows links in the part that exists and normalizes the rest, so an
// output that is not created yet can still be compared. Failures do not throw: an empty result
// from weakly_canonical falls back to the absolute path tidied by text alone, without following
// links.
fs::path resolved(const std::string& path) {
    std::error_code ignored;
    const fs::path absolute = fs::absolute(path, ignored);
    const fs::path canonical = fs::weakly_canonical(absolute, ignored);
    return canonical.empty() ? absolute.lexically_normal() : canonical;
}

// Finds two names of one file whose resolved paths differ, such as hard links. Both stat calls
// must succeed, so a file that does not exist matches nothing here. The device is compared too,
// because inode numbers are unique only within one file system.
bool same_inode(const std::string& first, const std::string& second) {
    struct stat a {};
    struct stat b {};
    return ::stat(first.c_str(), &a) == 0 && ::stat(second.c_str(), &b) == 0 && a.st_dev == b.st_dev &&
           a.st_ino == b.st_ino;
}

bool same_file(const std::string& first, const std::string& second) {
    // This test must come before resolved, which would turn "-" into a file of that name in the
    // current directory.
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
    // The comparison goes by whole path components: against /data/store, the path /data/store/a
    // gives "a" and the folder itself gives ".", both inside, while /data/store2 gives "../store2"
    // and is outside. An empty result means that no relative path could be formed, which counts as
    // outside.
    const fs::path relative = resolved(path).lexically_relative(resolved(folder));
    return !relative.empty() && *relative.begin() != "..";
}

// An entry of the store folder, also through another name (a hard link): the file's inode is
// among the folder's entries. One look at the folder, without a stat per entry.
bool store_entry(const std::string& path, const std::string& store_folder) {
    struct stat file {};
    struct stat folder {};
    // Inode numbers can be matched against the folder's entries only on the same device. A file
    // that does not exist yet has no inode and is left to the path test in inside.
    if (::stat(path.c_str(), &file) != 0 || ::stat(store_folder.c_str(), &folder) != 0 || file.st_dev != folder.st_dev) {
        return false;
    }
    DIR* entries = ::opendir(store_folder.c_str());
    if (entries == nullptr) {
        return false;
    }
    bool found = false;
    // Only the folder's direct entries are looked at, not those of its subfolders. The loop ends
    // on a match or at the end of the folder, and both ways reach closedir.
    for (const dirent* entry = ::readdir(entries); entry != nullptr && !found; entry = ::readdir(entries)) {
        found = entry->d_ino == file.st_ino;
    }
    ::closedir(entries);
    return found;
}

void refuse_inside_store(const RunPath& file, const std::string& store_folder) {
    // An empty store folder turns the check off. The path test covers files not yet created and
    // files in subfolders; the inode test adds hard links whose own path lies elsewhere.
    if (!store_folder.empty() && file.path != "-" &&
        (inside(file.path, store_folder) || store_entry(file.path, store_folder))) {
        throw std::runtime_error(file.label + " is inside the store folder " + store_folder);
    }
}

void add_block_files(const PipelineLayout& layout, std::vector<RunPath>& outputs) {
    for (const auto& block : layout.blocks) {
        const auto file_name = block.config.find("file_name");
        // A block without a file_name, or with one that is not a string, adds no output here.
        if (block.type == "RuntimeFileWriter" && file_name != block.config.end() && file_name->is_string()) {
            const std::string path = file_name->get<std::string>();
            outputs.push_back({path, "the file_name " + path + " of block \"" + block.name + "\"",
                               "the file_name of block \"" + block.name + "\""});
        }
    }
}

}  // namespace

RunPaths run_paths(const RunOptions& options, const PipelineLayout& layout, const std::vector<fs::path>& plugins,
                   const std::string& store_folder) {
    RunPaths paths;
    paths.inputs.push_back({options.pipeline_file.string(), "the pipeline file", "the pipeline file"});
    // Without a frames file, or with "-" for standard input, there is no file that an output could
    // overwrite, so no input is listed.
    if (!options.frames.empty() && options.frames != "-") {
        paths.inputs.push_back({options.frames, "the frames file", "the frames file"});
    }
    for (const auto& plugin : plugins) {
        paths.inputs.push_back({plugin.string(), "the plug-in " + plugin.string(), "the plug-in " + plugin.string()});
    }
    // Listed even when it is "-", so that a second output sent to standard output is found as a
    // collision with it.
    paths.outputs.push_back({options.out, "--out " + options.out, "the --out file"});
    if (!options.record.empty()) {
        paths.outputs.push_back({options.record, "--record " + options.record, "the --record file"});
    }
    add_block_files(layout, paths.outputs);
    paths.store_folder = store_folder;
    return paths;
}

void refuse_colliding_paths(const RunPaths& paths) {
    for (std::size_t i = 0; i < paths.outputs.size(); ++i) {
        const RunPath& output = paths.outputs[i];
        for (const auto& input : paths.inputs) {
            // same_file calls two "-" equal, but here one would be standard output and the other
            // standard input, so the output is tested first.
            if (output.path != "-" && same_file(output.path, input.path)) {
                throw std::runtime_error(output.label + " is " + input.noun);
            }
        }
        // Looking back only at earlier outputs compares each pair once. The later one becomes the
        // subject of the message: with the order from run_paths, equal paths give "--record x is
        // also the --out file".
        for (std::size_t j = 0; j < i; ++j) {
            if (same_file(output.path, paths.outputs[j].path)) {
                throw std::runtime_error(output.label + " is also " + paths.outputs[j].noun);
            }
        }
        refuse_inside_store(output, paths.store_folder);
    }
    // Inputs are not compared with each other, since reading one file twice destroys nothing.
    for (const auto& input : paths.inputs) {
        refuse_inside_store(input, paths.store_folder);
    }
}

}  // namespace host
