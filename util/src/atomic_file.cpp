// Replacing a file in one step through a temporary file beside it, and cleaning stale temporaries.
#include "lumenta_util/atomic_file.h"

#include <cerrno>
#include <filesystem>
#include <system_error>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include "lumenta_util/file_descriptor.h"

namespace util {

namespace {

// Writes and closes; the errno of the first failure, 0 on success.
int write_and_close(FileDescriptor& fd, const std::string& content, Durability durability) {
    int error = 0;
    // The flush runs only after a complete write. EIO stands in when errno is 0, as after a write
    // that returned 0, because an error of 0 would be taken for success.
    if (!write_all(fd.get(), content) || (durability == Durability::synced && ::fsync(fd.get()) != 0)) {
        error = errno != 0 ? errno : EIO;
    }
    // Closed even after a failed write, and checked because some file systems report a write error
    // only here. An earlier error is kept, being the cause.
    if (fd.close() != 0 && error == 0) {
        error = errno;
    }
    return error;
}

// "/d/f" gives "/d"; a bare "f" has an empty parent, which becomes "." so that it can be opened
// and listed.
std::string directory_of(const std::string& path) {
    const std::string parent = std::filesystem::path(path).parent_path().string();
    return parent.empty() ? "." : parent;
}

// A rename changes the directory, not the file, so the directory needs its own flush for the new
// name to survive a power loss.
bool sync_directory(const std::string& directory) {
    FileDescriptor fd(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return fd.get() >= 0 && ::fsync(fd.get()) == 0;
}

// The writer's process id when `candidate` is "<name>.<digits>-<digits>.tmp" for the file name
// `name` of the target, else 0.
long temporary_writer(const std::string& candidate, const std::string& name) {
    const std::string suffix = ".tmp";
    // The length test comes first, so that the index and the subtractions below stay in range.
    // With the name "out" a candidate needs more than 8 characters, so "out..tmp" is refused.
    if (candidate.size() <= name.size() + 1 + suffix.size() || candidate.compare(0, name.size(), name) != 0 ||
        candidate[name.size()] != '.' ||
        candidate.compare(candidate.size() - suffix.size(), suffix.size(), suffix) != 0) {
        return 0;
    }
    // For "out.123-45.tmp" and the name "out" this takes 14 - 3 - 1 - 4 = 6 characters from
    // position 4: "123-45".
    const std::string middle =
        candidate.substr(name.size() + 1, candidate.size() - name.size() - 1 - suffix.size());
    const std::size_t dash = middle.find('-');
    const auto digits = [](const std::string& text) {
        return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
    };
    // `dash` is also the number of characters before it, so a process id has at most nine digits
    // and fits both stol and pid_t. A second dash fails the digit test of the rest.
    if (dash == std::string::npos || dash > 9 || !digits(middle.substr(0, dash)) || !digits(middle.substr(dash + 1))) {
        return 0;
    }
    return std::stol(middle.substr(0, dash));
}

// Not modified for the bound, and its writer no longer runs: a writer that waits long between
// writes (a run reading frames from a slow pipe, a tune filling its folder) keeps its temporary.
bool is_stale(const std::string& path, long writer) {
    // lstat judges a link by its own age and not by its target's. An entry that has vanished
    // meanwhile is not stale.
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) {
        return false;
    }
    const auto modified = std::chrono::system_clock::from_time_t(info.st_mtime);
    // Signal 0 delivers nothing and only asks whether the process exists. Just ESRCH means gone;
    // EPERM means that it runs under another user, so its temporary is kept.
    const bool writer_gone = ::kill(static_cast<pid_t>(writer), 0) != 0 && errno == ESRCH;
    return std::chrono::system_clock::now() - modified > stale_temporary_age && writer_gone;
}

}  // namespace

bool write_all(int fd, const std::string& content) {
    std::size_t done = 0;
    while (done < content.size()) {
        const ssize_t written = ::write(fd, content.data() + done, content.size() - done);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return false;
        }
        // After 600 of 1000 bytes the next write starts at 600 with 400 left.
        done += static_cast<std::size_t>(written);
    }
    return true;
}

// The name lies in the target's own folder because a rename cannot cross file systems.
std::string temporary_path_for(const std::string& path) {
    return path + "." + std::to_string(::getpid()) + "-" + std::to_string(::gettid()) + ".tmp";
}

int create_unique_temporary(const std::string& path, std::string& temporary) {
    temporary = temporary_path_for(path);
    ::unlink(temporary.c_str());
    // O_EXCL makes the open fail if anything, even a link, has taken the name since the unlink.
    // The umask narrows the mode 0666.
    return ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
}

ReplaceResult replace_file_atomically(const std::string& path, const std::string& content, Durability durability) {
    if (path.empty() || path.back() == '/') {
        return {ReplaceResult::cannot_create, EISDIR};  // names no file, so nothing beside it is written
    }
    std::string temporary;
    FileDescriptor fd(create_unique_temporary(path, temporary));
    if (fd.get() < 0) {
        return {ReplaceResult::cannot_create, errno};
    }
    // The file is closed before the rename, so an error that appears only at closing still leaves
    // the old target in place. The error is held in a variable because the unlink may change
    // errno.
    if (const int error = write_and_close(fd, content, durability); error != 0) {
        ::unlink(temporary.c_str());
        return {ReplaceResult::cannot_write, error};
    }
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        return {ReplaceResult::cannot_rename, errno};
    }
    // At this point `path` already holds the new content, so this failure concerns only whether
    // the rename outlasts a power loss.
    if (durability == Durability::synced && !sync_directory(directory_of(path))) {
        return {ReplaceResult::cannot_sync_directory, errno};
    }
    return {};
}

std::size_t remove_stale_temporaries(const std::string& path) {
    const std::string directory = directory_of(path);
    const std::string name = std::filesystem::path(path).filename().string();
    std::error_code error;
    std::size_t removed = 0;
    // A folder that cannot be opened sets `error`, so the loop is not entered and the result is 0.
    for (std::filesystem::directory_iterator it(directory, error), end; !error && it != end; it.increment(error)) {
        const std::string candidate = it->path().filename().string();
        const std::string full = directory + "/" + candidate;
        // Zero for names outside the pattern, the target's own included. The test for a positive
        // id must precede is_stale, since kill with process id 0 addresses the caller's whole
        // process group.
        const long writer = temporary_writer(candidate, name);
        std::error_code ignored;
        if (writer > 0 && is_stale(full, writer) && std::filesystem::remove_all(full, ignored) > 0) {
            ++removed;
        }
    }
    return removed;
}

}  // namespace util
