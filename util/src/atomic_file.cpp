// Replacing a file in one step through a temporary file beside it.
#include "lumenta_util/atomic_file.h"

#include <atomic>
#include <cerrno>
#include <chrono>

#include <fcntl.h>
#include <unistd.h>

namespace util {

namespace {

// Tries before giving up on names that are taken.
constexpr int max_name_attempts = 100;

std::string unique_suffix() {
    static std::atomic<unsigned> counter{0};
    const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
    return "." + std::to_string(::getpid()) + "-" + std::to_string(counter.fetch_add(1, std::memory_order_relaxed)) +
           "-" + std::to_string(static_cast<unsigned long long>(now) % 1000000007ULL) + ".tmp";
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
        done += static_cast<std::size_t>(written);
    }
    return true;
}

int create_unique_temporary(const std::string& path, std::string& temporary) {
    for (int attempt = 0; attempt < max_name_attempts; ++attempt) {
        const std::string name = path + unique_suffix();
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) {
            temporary = name;
            return fd;
        }
    }
    return -1;
}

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
