// Asking the real AWB block, built through the plug-in, for its likelihood maps and for its
// view of chosen frames, so that nothing of its arithmetic is repeated here.
#include "awb_probe.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include <nlohmann/json.hpp>

#include "output_reader.h"
#include "run_command.h"

namespace host::report {

namespace {

using nlohmann::json;

// A scratch folder, removed with everything in it.
class ScratchFolder {
public:
    ScratchFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "lumenta-probe-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) {
            throw std::system_error(errno, std::generic_category(), "cannot make a scratch folder " + pattern);
        }
        path_ = pattern;
    }
    ~ScratchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

std::string probe_name(std::size_t index) { return "probe" + std::to_string(index); }

void write_text(const std::filesystem::path& path, const std::string& text) {
    std::ofstream file(path, std::ios::binary);
    file << text;
    if (!file.flush()) {
        throw std::runtime_error("cannot write " + path.string());
    }
}

json probe_pipeline(const PipelineLayout& pipeline, const BlockEntry& awb, std::size_t count) {
    json config = awb.config;
    config["imagetool_debug"] = true;
    config["wb_stat_to_file"] = 0;
    json plugins = json::array();
    for (const auto& plugin : pipeline.plugins) {
        plugins.push_back(std::filesystem::absolute(plugin).string());
    }
    json blocks = json::array();
    for (std::size_t i = 0; i < count; ++i) {
        blocks.push_back({{"name", probe_name(i)}, {"type", "AWB"}, {"config", config}});
    }
    json file = {{"blocks", blocks}};
    if (!plugins.empty()) {
        file["plugins"] = plugins;
    }
    return file;
}

json probe_frame(const std::vector<ProbeRequest>& requests) {
    static const json neutral_block = {{"blocks", {100, 171, 171, 1}}, {"width", 1}, {"height", 1}};
    json in = json::object();
    for (std::size_t i = 0; i < requests.size(); ++i) {
        in[probe_name(i) + ".stat_in"] = requests[i].statistics.value_or(neutral_block);
        in[probe_name(i) + ".frame_time_in"] = {{"field1", 0}, {"field2", 0}};
        if (!requests[i].mode.empty()) {
            in[probe_name(i) + ".ZENTA_WhiteBalance"] = requests[i].mode;
        }
    }
    return {{"in", in}};
}

ProbeAnswer read_answer(const std::filesystem::path& out, std::size_t index) {
    OutputRead read = read_output_lines(out.string(), probe_name(index));
    if (read.maps.empty()) {
        throw std::runtime_error("the AWB block published no likelihood map");
    }
    ProbeAnswer answer{std::move(read.maps.front()), {}};
    if (!read.debug_blocks.empty()) {
        answer.blocks = std::move(read.debug_blocks.begin()->second);
    }
    return answer;
}

}  // namespace

std::vector<ProbeAnswer> probe_awb(const PipelineLayout& pipeline, const BlockEntry& awb,
                                   const std::vector<ProbeRequest>& requests) {
    if (requests.empty()) {
        return {};
    }
    const ScratchFolder folder;
    RunOptions options;
    options.pipeline_file = folder.path() / "pipeline.json";
    options.frames = (folder.path() / "frames.jsonl").string();
    options.out = (folder.path() / "out.jsonl").string();
    options.pstore = folder.path() / "pstore";
    options.log_level = 1;
    write_text(options.pipeline_file, probe_pipeline(pipeline, awb, requests.size()).dump() + "\n");
    write_text(options.frames, probe_frame(requests).dump() + "\n");
    std::ostringstream diagnostics;
    if (run_pipeline(options, diagnostics) != 0) {
        throw std::runtime_error("the AWB block \"" + awb.name + "\" could not be probed: " + diagnostics.str());
    }
    std::vector<ProbeAnswer> answers;
    for (std::size_t i = 0; i < requests.size(); ++i) {
        answers.push_back(read_answer(options.out, i));
    }
    return answers;
}

}  // namespace host::report
