// Reading regular files only: opened without blocking, checked with fstat, read within a bound.
#include "lumenta_util/regular_file.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "lumenta_util/file_descriptor.h"

namespace util {

namespace {

// Checks the opened file; on success `size` is its size.
FileRead check_regular(const FileDescriptor& fd, std::size_t& size) {
    // Tested before any other system call, while errno still holds the reason of the failed open.
    if (fd.get() < 0) {
        return {FileRead::cannot_open, errno, {}};
    }
    struct stat info {};
    // Asks about the open descriptor and not the path, so the file checked is the file read even
    // if the path is replaced in between.
    if (::fstat(fd.get(), &info) != 0) {
        return {FileRead::cannot_read, errno, {}};
    }
    // The error stays 0 here because no system call failed; the type alone is the reason.
    if (!S_ISREG(info.st_mode)) {
        return {FileRead::not_regular, 0, {}};
    }
    size = static_cast<std::size_t>(info.st_size);
    return {};
}

// O_NOCTTY keeps a terminal opened by this path from becoming the controlling terminal of the
// process.
int open_nonblocking(const std::string& path) { return ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY); }

}  // namespace

std::string FileRead::reason() const {
    switch (failure) {
        case none:
            return "";
        case cannot_open:
            return std::string("cannot open: ") + std::strerror(error);
        case not_regular:
            return "not a regular file";
        case too_large:
            return "larger than the bound of its kind";
        case cannot_read:
            return std::string("cannot read: ") + std::strerror(error);
    }
    // Reached only if `failure` holds a value outside the enumeration.
    return "";
}

FileRead read_regular_file(const std::string& path, std::size_t max_bytes) {
    const FileDescriptor fd(open_nonblocking(path));
    std::size_t size = 0;
    if (FileRead checked = check_regular(fd, size); !checked.read()) {
        return checked;
    }
    // Refused before the reserve below, so a huge file costs no memory. A size equal to the bound
    // passes.
    if (size > max_bytes) {
        return {FileRead::too_large, 0, {}};
    }
    // The file may grow while it is read, so the bound is checked on what is read.
    std::string text;
    text.reserve(size);
    char chunk[4096];
    for (;;) {
        const ssize_t n = ::read(fd.get(), chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return {FileRead::cannot_read, errno, {}};
        }
        // End of file is the only way out with a text, so an error midway never hands back a
        // partial one.
        if (n == 0) {
            return {FileRead::none, 0, std::move(text)};
        }
        // With a bound of 10, a file that had 10 bytes at the fstat and has grown to 12 gives 0 +
        // 12 > 10 and is refused.
        if (text.size() + static_cast<std::size_t>(n) > max_bytes) {
            return {FileRead::too_large, 0, {}};
        }
        text.append(chunk, static_cast<std::size_t>(n));
    }
}

// The size is needed only for the shared check and is dropped, so a file of any length passes.
FileRead inspect_regular_file(const std::string& path) {
    const FileDescriptor fd(open_nonblocking(path));
    std::size_t size = 0;
    return check_regular(fd, size);
}

}  // namespace util
