// Reading a run's output lines into the records the report draws.
#include "output_reader.h"

#include <algorithm>
#include <fstream>
#include <stdexcept>

#include "base/input_file.h"
#include "json_input.h"

namespace host::report {

namespace {

using nlohmann::json;

std::optional<double> number_at(const json& object, const std::string& key) {
    const auto found = object.find(key);
    if (found == object.end() || !found->is_number()) {
        return std::nullopt;
    }
    return found->get<double>();
}

std::optional<Point> point_at(const json& debug, const std::string& r_key, const std::string& b_key) {
    const auto r = number_at(debug, r_key);
    const auto b = number_at(debug, b_key);
    if (!r || !b) {
        return std::nullopt;
    }
    return Point{*r, *b};
}

// [R/G, 1, B/G] as a chromaticity; none unless three positive finite numbers.
std::optional<Point> rgb_point(const json& rgb) {
    if (!rgb.is_array() || rgb.size() != 3) {
        return std::nullopt;
    }
    for (const json& channel : rgb) {
        if (!channel.is_number() || !(channel.get<double>() > 0.0)) {
            return std::nullopt;
        }
    }
    return chromaticity_512(rgb[0].get<double>(), rgb[1].get<double>(), rgb[2].get<double>());
}

std::string text_of(const json& value) { return value.is_string() ? value.get<std::string>() : value.dump(); }

template <typename Value>
std::vector<Value> list_at(const json& debug, const std::string& key) {
    std::vector<Value> values;
    const auto found = debug.find(key);
    if (found != debug.end() && found->is_array()) {
        for (const json& entry : *found) {
            values.push_back(entry.is_number() ? entry.get<Value>() : Value{});
        }
    }
    return values;
}

// The AWB block's name: the block of the first of its out-ports seen.
std::string awb_block_of(const json& out) {
    for (const auto& entry : out.items()) {
        const std::string& key = entry.key();
        for (const std::string suffix : {".awb_gains", ".red_balance", ".blue_balance"}) {
            if (key.size() > suffix.size() && key.compare(key.size() - suffix.size(), suffix.size(), suffix) == 0) {
                return key.substr(0, key.size() - suffix.size());
            }
        }
    }
    return "";
}

class LineReader {
public:
    explicit LineReader(std::string awb_block) { result_.awb_block = std::move(awb_block); }

    void read(const json& line) {
        const json& out = line.value("out", json::object());
        if (result_.awb_block.empty()) {
            result_.awb_block = awb_block_of(out);
        }
        if (!line.contains("cycle")) {
            read_written_balance(out);
            return;
        }
        CycleRecord record;
        record.cycle = line.at("cycle").get<std::uint64_t>();
        read_written_balance(out);
        record.red_balance = red_balance_;
        record.blue_balance = blue_balance_;
        read_gains(out, record);
        read_debug(line.value("debug", json::object()), record);
        read_labels(line, record);
        read_events(line, record);
        result_.cycles.push_back(std::move(record));
    }

    // Cycles in ascending order, as the figures expect them, whatever order the lines had.
    OutputRead take() {
        std::stable_sort(result_.cycles.begin(), result_.cycles.end(),
                         [](const CycleRecord& a, const CycleRecord& b) { return a.cycle < b.cycle; });
        return std::move(result_);
    }

private:
    std::string port(const char* name) const { return result_.awb_block + "." + name; }
    std::string key(const char* suffix) const { return result_.awb_block + suffix; }

    void read_written_balance(const json& out) {
        if (auto red = number_at(out, port("red_balance"))) {
            red_balance_ = red;
        }
        if (auto blue = number_at(out, port("blue_balance"))) {
            blue_balance_ = blue;
        }
    }

    void read_gains(const json& out, CycleRecord& record) const {
        const auto gains = out.find(port("awb_gains"));
        if (gains == out.end() || !gains->is_object()) {
            return;
        }
        const auto r = number_at(*gains, "r");
        const auto g = number_at(*gains, "g");
        const auto b = number_at(*gains, "b");
        if (r && g && b) {
            record.gains = std::array<double, 3>{*r, *g, *b};
        }
    }

    void read_debug(const json& debug, CycleRecord& record) {
        record.estimate = point_at(debug, key("_r_coord"), key("_b_coord"));
        record.grey_world = point_at(debug, key("_gw_r_coord"), key("_gw_b_coord"));
        if (debug.contains(key("_wmap"))) {
            read_full_publication(debug, record.cycle);
        }
    }

    // The values published every 30th analysed frame: map, light sources and blocks.
    void read_full_publication(const json& debug, std::uint64_t cycle) {
        LikelihoodMap map;
        map.names = debug.value(key("_names"), "");
        // "_shape_b" carries the cells along r and "_shape_r" those along b.
        map.shape_r = debug.value(key("_shape_b"), std::size_t{0});
        map.shape_b = debug.value(key("_shape_r"), std::size_t{0});
        map.mul_r = number_at(debug, key("_mul_r")).value_or(0.0);
        map.offs_r = number_at(debug, key("_offs_r")).value_or(0.0);
        map.mul_b = number_at(debug, key("_mul_b")).value_or(0.0);
        map.offs_b = number_at(debug, key("_offs_b")).value_or(0.0);
        map.cells = list_at<float>(debug, key("_wmap"));
        remember_map(std::move(map), cycle);
        read_debug_sources(debug);
        read_debug_blocks(debug, cycle);
    }

    void remember_map(LikelihoodMap map, std::uint64_t cycle) {
        result_.map_at[cycle] = map.names;
        for (const LikelihoodMap& known : result_.maps) {
            if (known.names == map.names && known.cells == map.cells) {
                return;
            }
        }
        result_.maps.push_back(std::move(map));
    }

    void read_debug_sources(const json& debug) {
        const auto r = list_at<double>(debug, key("_wb_r_list"));
        const auto b = list_at<double>(debug, key("_wb_b_list"));
        const auto spread = list_at<double>(debug, key("_std"));
        const auto weight = list_at<double>(debug, key("_weight"));
        const std::string names = debug.value(key("_names"), "");
        std::vector<LightSourceMark> sources;
        std::size_t start = 0;
        for (std::size_t i = 0;
             !names.empty() && i < r.size() && i < b.size() && i < spread.size() && i < weight.size(); ++i) {
            const std::size_t comma = names.find(',', start);
            const std::string name = names.substr(start, comma == std::string::npos ? comma : comma - start);
            start = comma == std::string::npos ? names.size() : comma + 1;
            sources.push_back({name, "", {512.0 * r[i], 512.0 * b[i]}, spread[i], weight[i]});
        }
        result_.debug_sources = std::move(sources);
    }

    void read_debug_blocks(const json& debug, std::uint64_t cycle) {
        const auto r = list_at<double>(debug, key("_bs_wb_r"));
        const auto b = list_at<double>(debug, key("_bs_wb_b"));
        const auto weighted = list_at<double>(debug, key("_bs_count"));
        std::vector<BlockDot> blocks;
        for (std::size_t i = 0; i < r.size() && i < b.size(); ++i) {
            // Without the frame the pixel count is unknown: every block is drawn alike.
            BlockDot dot{{r[i], b[i]}, 1.0, std::nullopt};
            if (i < weighted.size()) {
                dot.likelihood = weighted[i];
            }
            blocks.push_back(dot);
        }
        result_.debug_blocks[cycle] = std::move(blocks);
    }

    static void read_labels(const json& line, CycleRecord& record) {
        const json truth = line.value("truth", json::object());
        if (truth.is_object() && truth.contains("rgb")) {
            record.truth = rgb_point(truth["rgb"]);
        }
        const json meta = line.value("meta", json::object());
        if (meta.is_object()) {
            record.meta = meta;
            if (meta.contains("camera_rgb")) {
                record.camera = rgb_point(meta["camera_rgb"]);
            }
            if (meta.contains("mode") && meta["mode"].is_string()) {
                record.mode = meta["mode"].get<std::string>();
            }
        }
    }

    void read_events(const json& line, CycleRecord& record) const {
        const json errors = line.value("errors", json::array());
        for (const json& error : errors) {
            record.errors.push_back(text_of(error.value("block", json("-"))) + " " + error.value("operation", "") +
                                    ": " + error.value("error", ""));
        }
        const json status = line.value("status", json::object());
        for (const auto& entry : status.items()) {
            record.status_texts.push_back(entry.key() + ": " + text_of(entry.value()));
        }
        const json errors_deg = line.value("angular_error_deg", json::object());
        record.error_deg = number_at(errors_deg, port("awb_gains"));
    }

    OutputRead result_;
    std::optional<double> red_balance_;
    std::optional<double> blue_balance_;
};

}  // namespace

Point chromaticity_512(double red, double green, double blue) {
    const double sum = red + green + blue;
    return {512.0 * red / sum, 512.0 * blue / sum};
}

OutputRead read_output_lines(const std::string& path, std::string awb_block) {
    base::refuse_irregular_input(path);
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        throw std::runtime_error("cannot read the output lines " + path);
    }
    LineReader reader(std::move(awb_block));
    std::string text;
    for (std::size_t number = 1; std::getline(file, text); ++number) {
        if (text.empty()) {
            continue;
        }
        try {
            const json line = parse_json(text);
            if (!line.is_object()) {
                throw std::invalid_argument("expected a JSON object");
            }
            reader.read(line);
        } catch (const std::exception& error) {
            throw std::runtime_error(path + ":" + std::to_string(number) + ": " + error.what());
        }
    }
    return reader.take();
}

}  // namespace host::report
