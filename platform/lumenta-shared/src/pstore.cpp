// Persistent store: one JSON file per key in a directory, written atomically and durably.
#include "lumenta/pstore.h"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace Lumenta {

namespace {

void check_key(const std::string& key) {
    bool valid = !key.empty() && key.front() != '.';
    for (const char c : key) {
        const bool allowed = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                             c == '_' || c == '.' || c == '-';
        valid = valid && allowed;
    }
    if (!valid) {
        throw std::invalid_argument("persistent store key '" + key +
                                    "' is refused: use only [A-Za-z0-9_.-] and do not start with a dot");
    }
}

[[noreturn]] void throw_errno(int error, const std::string& what, const std::string& path) {
    throw std::system_error(error, std::generic_category(), "persistent store: cannot " + what + " " + path);
}

// Closes the descriptor when it goes out of scope unless it was closed explicitly.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }
    // Returns the result of close(2).
    int close() { return ::close(std::exchange(fd_, -1)); }

private:
    int fd_;
};

void write_all(int fd, const std::string& text, const std::string& path) {
    std::size_t written = 0;
    while (written < text.size()) {
        const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw_errno(errno, "write", path);
        }
        written += static_cast<std::size_t>(n);
    }
}

void write_file_durably(const std::string& path, const std::string& text) {
    FileDescriptor fd(::open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0644));
    if (fd.get() < 0) {
        throw_errno(errno, "create", path);
    }
    write_all(fd.get(), text, path);
    if (::fsync(fd.get()) != 0) {
        throw_errno(errno, "flush", path);
    }
    if (fd.close() != 0) {
        throw_errno(errno, "close", path);
    }
}

void sync_directory(const std::string& directory) {
    FileDescriptor fd(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() < 0 || ::fsync(fd.get()) != 0) {
        throw_errno(errno, "flush directory", directory);
    }
}

}  // namespace

PStore::PStore(std::string directory) : directory_(std::move(directory)) {}

std::string PStore::entry_path(const std::string& key) const {
    check_key(key);
    return directory_ + "/" + key + ".json";
}

BlockConfiguration PStore::load(const std::string& key) const {
    const std::string path = entry_path(key);
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    if (!in || !(text << in.rdbuf())) {
        throw std::runtime_error("persistent store: cannot read " + path);
    }
    nlohmann::json tree = nlohmann::json::parse(text.str(), nullptr, false);
    if (!tree.is_object()) {
        throw std::runtime_error("persistent store: " + path + " does not hold a JSON object");
    }
    return BlockConfiguration(std::move(tree));
}

void PStore::store(const std::string& key, const BlockConfiguration& tree) {
    const std::string path = entry_path(key);
    const std::string text = tree.tree().dump(4) + "\n";
    std::error_code error;
    std::filesystem::create_directories(directory_, error);
    if (error) {
        throw std::system_error(error, "persistent store: cannot create directory " + directory_);
    }
    const std::string temporary = path + ".tmp";
    // A temporary file left by an interrupted write is stale; nobody else writes it.
    if (::unlink(temporary.c_str()) != 0 && errno != ENOENT) {
        throw_errno(errno, "remove", temporary);
    }
    try {
        write_file_durably(temporary, text);
    } catch (...) {
        ::unlink(temporary.c_str());
        throw;
    }
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        const int rename_error = errno;
        ::unlink(temporary.c_str());
        throw_errno(rename_error, "rename " + temporary + " to", path);
    }
    sync_directory(directory_);
}

PStore& PStore::process_store() {
    static PStore store("./pstore");
    return store;
}

void PStore::set_process_store_directory(const std::string& directory) { process_store().directory_ = directory; }

}  // namespace Lumenta
