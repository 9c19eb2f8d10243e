// Where the cycles of a run come from: frame lines of a file, of standard input or of the
// synthetic scene.
#include "run/frame_source.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <utility>

#include <nlohmann/json.hpp>

#include "base/input_file.h"
#include "run/synthetic_scene.h"

namespace host {

namespace {

bool blank(const std::string& line) { return line.find_first_not_of(" \t\r") == std::string::npos; }

// A frames file together with the source that reads it.
class FileFrameSource : public FrameSource {
public:
    explicit FileFrameSource(const std::string& path) : file_(opened(path)), lines_(file_, path) {
        if (std::filesystem::is_directory(path) || !file_.is_open()) {
            throw std::runtime_error("cannot open frames file " + path + ": " +
                                     (std::filesystem::is_directory(path) ? "it is a directory" : std::strerror(errno)));
        }
    }
    bool next(std::string& line) override { return lines_.next(line); }
    std::string location() const override { return lines_.location(); }

private:
    // A frames file may be a FIFO that another program feeds, as standard input may be.
    static const std::string& opened(const std::string& path) {
        base::refuse_irregular_input(path, base::InputStreaming::fifo);
        return path;
    }

    std::ifstream file_;
    StreamFrameSource lines_;
};

// Each frame of the scene as the text line a frames file would hold.
class SyntheticFrameSource : public FrameSource {
public:
    explicit SyntheticFrameSource(const nlohmann::json& source) : scene_(source) {}
    bool next(std::string& line) override {
        const std::optional<nlohmann::json> frame = scene_.next_frame();
        if (!frame) {
            return false;
        }
        ++frame_number_;
        line = frame->dump();
        return true;
    }
    std::string location() const override { return "synthetic frame " + std::to_string(frame_number_); }

private:
    SyntheticScene scene_;
    std::size_t frame_number_ = 0;
};

}  // namespace

StreamFrameSource::StreamFrameSource(std::istream& in, std::string name) : in_(in), name_(std::move(name)) {}

bool StreamFrameSource::next(std::string& line) {
    while (std::getline(in_, line)) {
        ++line_number_;
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (!blank(line)) {
            return true;
        }
    }
    if (in_.bad()) {
        throw std::runtime_error("cannot read " + name_ + " after line " + std::to_string(line_number_));
    }
    return false;
}

std::string StreamFrameSource::location() const { return name_ + ":" + std::to_string(line_number_); }

std::unique_ptr<FrameSource> open_frames_file(const std::string& path) {
    if (path == "-") {
        return std::make_unique<StreamFrameSource>(std::cin, "<stdin>");
    }
    return std::make_unique<FileFrameSource>(path);
}

std::unique_ptr<FrameSource> open_synthetic_source(const nlohmann::json& source) {
    return std::make_unique<SyntheticFrameSource>(source);
}

}  // namespace host
