// Telling the host's own line files apart by their first line, so a file given to the wrong option is named for what it is.
#include "base/file_kind.h"

#include <fstream>
#include <stdexcept>

#include <sys/stat.h>

#include <nlohmann/json.hpp>

namespace host::base {

namespace {

// A first line longer than this is read no further: the kind shows in its first members.
constexpr std::size_t longest_line_looked_at = 1 << 20;

bool has(const nlohmann::json& object, const char* key) { return object.contains(key); }

std::string first_line_of(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string line;
    while (std::getline(in, line) && line.find_first_not_of(" \t\r") == std::string::npos) {
        if (in.tellg() > std::streamoff(longest_line_looked_at)) {
            return "";
        }
    }
    return line.substr(0, longest_line_looked_at);
}

// What a kind is called, and what shows it.
struct KindText {
    const char* name;
    const char* evidence;
};

KindText text_of(FileKind kind) {
    switch (kind) {
    case FileKind::frames:
        return {"frame lines", "its first line is a frame line"};
    case FileKind::output:
        return {"the output lines of a run", "its first line has \"stage\" or \"cycle\""};
    case FileKind::pipeline:
        return {"a pipeline file", "its first line is an object with \"blocks\" or a \"{\" alone"};
    case FileKind::unknown:
        break;
    }
    return {"a file of no known kind", ""};
}

}  // namespace

FileKind kind_of_first_line(const std::string& line) {
    const std::size_t start = line.find_first_not_of(" \t\r");
    if (start == std::string::npos || line[start] != '{') {
        return FileKind::unknown;
    }
    if (line.find_first_not_of(" \t\r", start + 1) == std::string::npos) {
        return FileKind::pipeline;  // "{" alone: a JSON text that goes on in the next lines
    }
    const nlohmann::json value = nlohmann::json::parse(line, nullptr, false);
    if (!value.is_object()) {
        return FileKind::unknown;
    }
    if (has(value, "blocks")) {
        return FileKind::pipeline;
    }
    if (has(value, "stage") || has(value, "cycle")) {  // no frame line has either
        return FileKind::output;
    }
    if (has(value, "in") || has(value, "truth") || has(value, "meta") || has(value, "reconfigure") ||
        has(value, "sleep_ms")) {
        return FileKind::frames;
    }
    return FileKind::unknown;
}

std::string kind_name(FileKind kind) { return text_of(kind).name; }

void refuse_wrong_kind(const std::string& path, FileKind expected, const std::string& option) {
    struct stat info {};
    if (path == "-" || ::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return;
    }
    const FileKind kind = kind_of_first_line(first_line_of(path));
    if (kind != FileKind::unknown && kind != expected) {
        throw std::runtime_error(option + " " + path + ": looks like " + kind_name(kind) + " (" + text_of(kind).evidence +
                                 "), not " + kind_name(expected));
    }
}

}  // namespace host::base
