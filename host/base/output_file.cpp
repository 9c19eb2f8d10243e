// The one rule by which every command writes a file: "-", devices and pipes in place, regular files replaced atomically.
#include "base/output_file.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <stdexcept>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "lumenta_util/atomic_file.h"

namespace host::base {

namespace {

std::runtime_error cannot_write(const std::string& path, const std::string& why) {
    return std::runtime_error("cannot write " + path + ": " + why);
}

// The regular file a link leads to, so that the replacement lands beside it.
std::string link_target(const std::string& path) {
    std::error_code error;
    const std::filesystem::path target = std::filesystem::canonical(path, error);
    if (error) {
        throw cannot_write(path, "the link cannot be followed: " + error.message());
    }
    return target.string();
}

}  // namespace

OutputKind output_kind(const std::string& path) {
    // /dev/stdout is the descriptor itself, also when it was redirected to a regular file: that
    // file is the shell's to replace, and the command's other output goes there too.
    if (path == "-" || path == "/dev/stdout") {
        return OutputKind::standard_output;
    }
    if (path.empty() || path.back() == '/') {
        throw cannot_write(path, "it names a folder");
    }
    struct stat link {};
    if (::lstat(path.c_str(), &link) != 0) {
        return OutputKind::replaced;  // a new file; a missing folder shows when it is created
    }
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        throw cannot_write(path, "it is a link to nothing (" + std::string(std::strerror(errno)) + ")");
    }
    if (S_ISCHR(info.st_mode) || S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode)) {
        return OutputKind::in_place;
    }
    if (S_ISDIR(info.st_mode)) {
        throw cannot_write(path, "it is a folder");
    }
    if (!S_ISREG(info.st_mode)) {
        throw cannot_write(path, "it is neither a regular file nor a character device, FIFO or socket");
    }
    return OutputKind::replaced;
}

OutputFile::OutputFile(const std::string& path) : path_(path), target_(path), kind_(output_kind(path)) {
    switch (kind_) {
    case OutputKind::standard_output:
        std::cout.flush();  // what the command printed before comes first
        fd_ = STDOUT_FILENO;
        return;
    case OutputKind::in_place:
        // A FIFO without a reader waits for one here, as a shell redirection does.
        fd_ = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
        if (fd_ < 0) {
            throw cannot_write(path, std::strerror(errno));
        }
        return;
    case OutputKind::replaced: {
        struct stat link {};
        if (::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
            target_ = link_target(path);
        }
        util::remove_stale_temporaries(target_);
        fd_ = util::create_unique_temporary(target_, temporary_);
        if (fd_ < 0) {
            const int error = errno;
            temporary_.clear();
            throw cannot_write(path, std::string("cannot create its temporary: ") + std::strerror(error));
        }
        return;
    }
    }
}

OutputFile::~OutputFile() {
    if (kind_ == OutputKind::in_place && fd_ >= 0) {
        ::close(fd_);
    }
    if (!temporary_.empty()) {
        ::close(fd_);
        ::unlink(temporary_.c_str());
    }
}

bool OutputFile::write(const std::string& text) { return util::write_all(fd_, text); }

void OutputFile::commit() {
    if (temporary_.empty()) {
        return;
    }
    const int closed = ::close(fd_);
    const int close_error = errno;
    if (closed != 0 || ::rename(temporary_.c_str(), target_.c_str()) != 0) {
        const std::string error = std::strerror(closed != 0 ? close_error : errno);
        ::unlink(temporary_.c_str());
        temporary_.clear();
        throw std::runtime_error("cannot replace " + path_ + ": " + error);
    }
    temporary_.clear();
}

std::string OutputFile::name() const { return kind_ == OutputKind::standard_output ? "standard output" : path_; }

void write_output_file(const std::string& path, const std::string& text) {
    OutputFile file(path);
    if (!file.write(text)) {
        throw cannot_write(file.name(), std::strerror(errno));
    }
    file.commit();
}

}  // namespace host::base
