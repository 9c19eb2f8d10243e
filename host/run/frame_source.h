// Where the cycles of a run come from: frame lines of a file, of standard input or of the
// synthetic scene.
#pragma once

#include <cstddef>
#include <fstream>
#include <istream>
#include <memory>
#include <string>

#include <nlohmann/json_fwd.hpp>

namespace host {

// Yields one frame line (a JSON text) per cycle.
class FrameSource {
public:
    virtual ~FrameSource() = default;
    // The next frame line; false when there is none. Throws std::runtime_error when the
    // frames cannot be read.
    virtual bool next(std::string& line) = 0;
    // Where the line last returned came from, for messages ("frames.jsonl:3").
    virtual std::string location() const = 0;
};

// The lines of a stream; blank lines are skipped (they are no cycles), a line end of
// "\r\n" is taken as one.
class StreamFrameSource : public FrameSource {
public:
    StreamFrameSource(std::istream& in, std::string name);
    bool next(std::string& line) override;
    std::string location() const override;

private:
    std::istream& in_;
    std::string name_;
    std::size_t line_number_ = 0;
};

// Frame lines from the file at `path`, or from standard input for "-". Throws
// std::runtime_error when the file cannot be opened.
std::unique_ptr<FrameSource> open_frames_file(const std::string& path);

// The frame lines the synthetic scene makes from a pipeline's "source" object, exactly as a
// frames file holding them would give them. Throws std::invalid_argument when the scene
// refuses the object.
std::unique_ptr<FrameSource> open_synthetic_source(const nlohmann::json& source);

}  // namespace host
