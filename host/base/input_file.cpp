// The one rule for every file a command reads: looked at without blocking, a regular file unless streaming is documented.
#include "base/input_file.h"

#include <stdexcept>

#include <sys/stat.h>

#include "lumenta_util/regular_file.h"

namespace host::base {

namespace {

std::string kind_of(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        return "not a regular file";
    }
    if (S_ISDIR(info.st_mode)) {
        return "a folder, not a file";
    }
    if (S_ISFIFO(info.st_mode)) {
        return "a FIFO, not a regular file (only a frames file may be a FIFO)";
    }
    if (S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode)) {
        return "a device, not a regular file";
    }
    if (S_ISSOCK(info.st_mode)) {
        return "a socket, not a regular file";
    }
    return "not a regular file";
}

}  // namespace

void refuse_irregular_input(const std::string& path, InputStreaming streaming) {
    // A FIFO allowed is not opened here: opening and closing it would end its writer's stream.
    struct stat info {};
    if (streaming == InputStreaming::fifo && ::stat(path.c_str(), &info) == 0 && S_ISFIFO(info.st_mode)) {
        return;
    }
    if (util::inspect_regular_file(path).failure == util::FileRead::not_regular) {
        throw std::runtime_error(path + ": " + kind_of(path));
    }
}

}  // namespace host::base
