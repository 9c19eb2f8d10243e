// A folder a command writes whole: filled under a temporary name beside it and swapped in at the end.
#include "base/output_folder.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <system_error>

#include <fcntl.h>

#include "lumenta_util/atomic_file.h"

namespace host::base {

namespace fs = std::filesystem;

namespace {

// "out/" and "out/." name the folder "out".
fs::path folder_name(const fs::path& given) {
    // Normalising first turns "out/." into "out/", whose filename is empty, so the parent path
    // "out" is taken. Without this the temporary's name would be built from a path ending in a
    // slash.
    fs::path folder = given.lexically_normal();
    if (folder.filename().empty() && folder.has_parent_path()) {
        folder = folder.parent_path();
    }
    return folder;
}

// Looks at the path itself, not through a link, so a link to a folder is refused as well. One
// regular file from `own_files` is enough to accept a filled folder, and whatever else lies in it
// is replaced too. With an empty `own_files`, only a missing or empty folder passes.
void refuse_foreign_folder(const fs::path& folder, const std::vector<std::string>& own_files) {
    std::error_code error;
    const fs::file_status status = fs::symlink_status(folder, error);
    if (!fs::exists(status)) {
        return;
    }
    if (!fs::is_directory(status)) {
        throw std::runtime_error(folder.string() + ": exists and is not a folder (a link is not followed); choose another folder");
    }
    if (fs::is_empty(folder, error)) {
        return;
    }
    for (const std::string& own : own_files) {
        if (fs::is_regular_file(folder / own, error)) {
            return;
        }
    }
    throw std::runtime_error(folder.string() + ": a folder that holds no earlier output of this command; it would be "
                             "replaced whole: choose a new folder or remove it");
}

}  // namespace

OutputFolder::OutputFolder(const fs::path& folder, const std::vector<std::string>& own_files)
    : folder_(folder_name(folder)) {
    if (folder_.empty() || folder_ == "." || folder_ == ".." || folder_ == "/") {
        throw std::runtime_error(folder.string() + ": cannot be replaced whole; choose a new folder");
    }
    // The refusal comes before anything is removed or created, so a rejected folder leaves the
    // disk as it was.
    refuse_foreign_folder(folder_, own_files);
    util::remove_stale_temporaries(folder_.string());
    temporary_ = util::temporary_path_for(folder_.string());
    std::error_code error;
    // Clears a leftover of the same name, because create_directories returns false for a folder
    // that is already there, without setting an error. That case is reported below as "it exists".
    fs::remove_all(temporary_, error);
    if (!fs::create_directories(temporary_, error)) {
        const std::string why = error ? error.message() : "it exists";
        temporary_.clear();
        throw std::runtime_error("cannot create a folder beside " + folder_.string() + ": " + why);
    }
}

// A non-empty `temporary_` is whatever has to go: the unfinished new folder without a commit, or
// the old folder after a swap. Errors are dropped, since a destructor must not throw.
OutputFolder::~OutputFolder() {
    if (!temporary_.empty()) {
        std::error_code ignored;
        fs::remove_all(temporary_, ignored);
    }
}

// To be called once: after an exchange `temporary_` names the old folder, and a second call would
// swap it back. When this throws, `temporary_` still names the new folder, which the destructor
// then removes.
void OutputFolder::commit() {
    std::error_code error;
    const bool exists = fs::exists(fs::symlink_status(folder_, error));
    if (!exists) {
        if (::rename(temporary_.c_str(), folder_.c_str()) != 0) {
            throw std::runtime_error("cannot put the new " + folder_.string() + " in place: " + std::strerror(errno));
        }
        temporary_.clear();
        return;
    }
    if (::renameat2(AT_FDCWD, temporary_.c_str(), AT_FDCWD, folder_.c_str(), RENAME_EXCHANGE) == 0) {
        return;  // the temporary name now holds the old folder, which the destructor removes
    }
    // Only these errors mean that exchanging is not supported here; any other is a real failure
    // and ends the commit.
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) {
        throw std::runtime_error("cannot put the new " + folder_.string() + " in place: " + std::strerror(errno));
    }
    // A file system without exchanging renames: the old folder steps aside for a moment.
    const fs::path old_folder = util::temporary_path_for(folder_.string() + ".previous");
    if (::rename(folder_.c_str(), old_folder.c_str()) != 0) {
        throw std::runtime_error("cannot move the old " + folder_.string() + " aside: " + std::strerror(errno));
    }
    if (::rename(temporary_.c_str(), folder_.c_str()) != 0) {
        // The reason is saved before the old folder is moved back, because that rename may
        // overwrite errno.
        const std::string why = std::strerror(errno);
        ::rename(old_folder.c_str(), folder_.c_str());
        throw std::runtime_error("cannot put the new " + folder_.string() + " in place: " + why);
    }
    temporary_ = old_folder;  // removed by the destructor
}

}  // namespace host::base
