// Replacing a file in one step through a temporary file beside it.
#include "lumenta_util/atomic_file.h"

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

namespace util {

namespace {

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
        done += static_cast<std::size_t>(written);
    }
    return true;
}

}  // namespace

ReplaceResult replace_file_atomically(const std::string& path, const std::string& content) {
    const std::string temporary = path + ".tmp";
    ::unlink(temporary.c_str());
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
        return {ReplaceResult::cannot_create, errno};
    }
    const bool written = write_all(fd, content);
    const int write_error = errno;
    if (::close(fd) != 0 || !written) {
        const int error = written ? errno : write_error;
        ::unlink(temporary.c_str());
        return {ReplaceResult::cannot_write, error};
    }
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        return {ReplaceResult::cannot_rename, errno};
    }
    return {};
}

}  // namespace util
