// A labelled set of a tune: its pipeline, its stills decoded once, their groups, and the
// sensor's white-point curve.
#include "tune/labelled_set.h"

#include <algorithm>
#include <map>
#include <stdexcept>
#include <system_error>
#include <utility>

#include <nlohmann/json.hpp>

#include "base/file_kind.h"
#include "base/input_file.h"
#include "base/json_input.h"
#include "base/text_file.h"
#include "run/colour_temperature.h"
#include "run/frame_source.h"
#include "run/pipeline_cycle.h"
#include "run/run_checks.h"
#include "run/stills/fresh_pipeline.h"

namespace host {

namespace {

using nlohmann::json;

// Tells a curve from the pipeline file of the next set, which "blocks" marks, so an object with
// both keys is no curve. Text that does not parse is no curve either, and the path is then taken
// as the start of another set.
bool holds_curve(const std::filesystem::path& path) {
    if (path.extension() != ".json" || !std::filesystem::is_regular_file(path)) {
        return false;
    }
    try {
        const json value = parse_json(read_text(path));
        return value.is_object() && value.contains("ct") && !value.contains("blocks");
    } catch (const std::invalid_argument&) {
        return false;
    }
}

std::size_t tuned_block_of(const PipelineLayout& layout, const std::string& block) {
    for (std::size_t i = 0; i < layout.blocks.size(); ++i) {
        if (layout.blocks[i].name == block) {
            if (layout.blocks[i].type != "AWB") {
                throw std::invalid_argument("block \"" + block + "\" is of type " + layout.blocks[i].type +
                                            ", not AWB");
            }
            return i;
        }
    }
    throw std::invalid_argument("no block \"" + block + "\" to tune");
}

// Through the outdoor sources named by a colour temperature, one knot per temperature.
WhitePointCurve curve_of_sources(const json& config) {
    const json& outdoor = config.at("outdoor");
    // Keyed by temperature so that the knots come out in ascending order, however the
    // configuration lists its sources.
    std::map<double, std::pair<double, double>> knots;
    for (std::size_t i = 0; i < outdoor.at("illuminants").size(); ++i) {
        const auto kelvin = kelvin_of_light_name(outdoor["illuminants"][i].get<std::string>());
        // A name that gives no temperature is skipped, and of two sources with the same
        // temperature the one listed first stays.
        if (kelvin && !knots.count(*kelvin)) {
            const double r = outdoor.at("wb_r").at(i).get<double>();
            const double b = outdoor.at("wb_b").at(i).get<double>();
            // The three shares are taken to add up to 1, so green is what red and blue leave: wb_r
            // 0.2 and wb_b 0.3 give g 0.5 and the ratios 0.4 and 0.6.
            const double g = 1.0 - r - b;
            knots[*kelvin] = {r / g, b / g};
        }
    }
    std::vector<double> ct;
    std::vector<double> r_over_g;
    std::vector<double> b_over_g;
    for (const auto& [kelvin, ratios] : knots) {
        ct.push_back(kelvin);
        r_over_g.push_back(ratios.first);
        b_over_g.push_back(ratios.second);
    }
    return WhitePointCurve(ct, r_over_g, b_over_g);
}

std::string meta_text(const Frame& frame, const char* key) {
    if (!frame.meta || !frame.meta->contains(key)) {
        return "";
    }
    const json& value = (*frame.meta)[key];
    // dump() would put quotes round a string, so strings are taken as they are; a boolean true
    // becomes "true" and the number 7 becomes "7".
    return value.is_string() ? value.get<std::string>() : value.dump();
}

StillFrames decoded_stills(const LabelledSetFiles& files, const PipelineLayout& layout,
                           const Lumenta::Registry& registry, const std::vector<InputFromMeta>& inputs_from_meta) {
    // Declared before the pipeline so that it outlives it: locals are destroyed in reverse order.
    Lumenta::PlatformContext context(empty_store());
    context.log_sink().set_threshold(2);
    Lumenta::Pipeline pipeline(registry, context);
    try {
        build_recipe(recipe_of(layout), pipeline);
    } catch (const std::runtime_error& error) {
        throw std::runtime_error(files.pipeline.string() + ": " + error.what());
    }
    MetaInputs meta_inputs;
    try {
        meta_inputs = MetaInputs(inputs_from_meta, pipeline);
    } catch (const std::invalid_argument& error) {
        // std::invalid_argument is not a std::runtime_error, so it is turned into the type
        // read_labelled_set promises, with the file named.
        throw std::runtime_error(files.pipeline.string() + ": " + error.what());
    }
    base::refuse_irregular_input(files.frames.string());  // a tune reads its stills whole: no stream
    base::refuse_wrong_kind(files.frames.string(), base::FileKind::frames, "the set's frames");
    const auto frames = open_frames_file(files.frames.string());
    // A misspelt mode makes every evaluation of the tune measure the wrong thing: an error.
    const std::map<std::string, std::string> block_types = block_types_of(layout);
    StillFrames read = read_still_frames(*frames, pipeline, meta_inputs, {}, [&](const Frame& frame) {
        const std::vector<UnknownValue> unknown = unknown_values(frame, block_types);
        if (!unknown.empty()) {
            throw std::runtime_error(frames->location() + ": " + unknown.front().message +
                                     "; a tune on it would measure the wrong mode");
        }
    });
    pipeline.destroy_blocks();
    return read;
}

// Malformed lines are looked at first, so a file with nothing but bad lines is reported by the
// first of them and not as having no stills.
void check_stills(const StillFrames& read, const std::filesystem::path& frames) {
    if (!read.malformed.empty()) {
        throw std::runtime_error(read.malformed.front().message);
    }
    if (read.stills.empty()) {
        throw std::runtime_error(frames.string() + ": no line with a \"truth\"");
    }
    for (const Still& still : read.stills) {
        // SetEvaluator dereferences truth_rgb of each still it measures without testing it, so a
        // still that has none must be stopped here.
        if (!still.frame.truth_rgb) {
            throw std::runtime_error(frames.string() + ":" + std::to_string(still.cycle + 1) +
                                     ": the truth has no \"rgb\" to measure against");
        }
    }
}

}  // namespace

std::vector<LabelledSetFiles> labelled_set_files(const std::vector<std::string>& paths) {
    std::vector<LabelledSetFiles> sets;
    // The loop head has no step because a folder takes one path and a pipeline file two or three.
    // The paths night a.json a.jsonl c.json day, with night and day folders and c.json a curve,
    // move i through 0, 1, 4 and 5 and give three sets.
    for (std::size_t i = 0; i < paths.size();) {
        const std::filesystem::path path = paths[i];
        if (std::filesystem::is_directory(path)) {
            const std::filesystem::path curve = path / "curve.json";
            sets.push_back({path / "pipeline.json", path / "stills.jsonl",
                            std::filesystem::exists(curve) ? std::optional(curve) : std::nullopt});
            ++i;
            continue;
        }
        std::error_code error;
        if (!std::filesystem::exists(path, error)) {
            throw std::invalid_argument(paths[i] + ": no such set folder or pipeline file");
        }
        base::refuse_irregular_input(paths[i]);
        if (i + 1 == paths.size()) {
            throw std::invalid_argument(paths[i] + ": a pipeline file needs its frames file after it");
        }
        LabelledSetFiles set{path, paths[i + 1], std::nullopt};
        i += 2;
        if (i < paths.size() && holds_curve(paths[i])) {
            set.curve = paths[i++];
        }
        sets.push_back(set);
    }
    return sets;
}

LabelledSet read_labelled_set(const LabelledSetFiles& files, const std::string& block,
                              const Lumenta::Registry& registry, const std::vector<InputFromMeta>& inputs_from_meta) {
    PipelineLayout layout = read_pipeline_file(files.pipeline);
    std::size_t tuned = 0;
    try {
        tuned = tuned_block_of(layout, block);
    } catch (const std::invalid_argument& error) {
        throw std::runtime_error(files.pipeline.string() + ": " + error.what());
    }
    // A curve file, when there is one, wins over the block's sources. Without it the configuration
    // may lack a key or hold a value of the wrong type, so any std::exception is caught and
    // reported with the pipeline file.
    WhitePointCurve curve = files.curve ? read_white_point_curve(*files.curve) : [&] {
        try {
            return curve_of_sources(layout.blocks[tuned].config);
        } catch (const std::exception& error) {
            throw std::runtime_error(files.pipeline.string() + ": no curve file, and block \"" + block +
                                     "\" gives none: " + error.what());
        }
    }();
    StillFrames frames = decoded_stills(files, layout, registry, inputs_from_meta);
    check_stills(frames, files.frames);
    const std::filesystem::path folder = files.pipeline.parent_path();
    // The path night/pipeline.json gives the name "night", a bare a.json gives "a". The layout is
    // moved only here, because decoding the stills still reads it.
    LabelledSet set{folder.empty() ? files.pipeline.stem().string() : folder.filename().string(),
                    files, std::move(layout), tuned, std::move(curve), std::move(frames), {}, {}, {}};
    // Each list gets one entry per still, in order, so an index into the stills also fits groups,
    // clamped and scenes.
    for (const Still& still : set.frames.stills) {
        set.groups.push_back(meta_text(still.frame, "group"));
        set.clamped.push_back(meta_text(still.frame, "truth_clamped"));
        const std::string scene = meta_text(still.frame, "scene");
        // The line index keeps stills without a scene apart instead of gathering them under one
        // empty name: cycle 4 of the set night becomes "night:4".
        set.scenes.push_back(scene.empty() ? set.name + ":" + std::to_string(still.cycle) : scene);
    }
    return set;
}

void make_names_unique(std::vector<LabelledSet>& sets) {
    std::map<std::string, std::size_t> seen;
    for (auto& set : sets) {
        // Counts the name as it was before any suffix: three sets called night become night,
        // night-2 and night-3.
        const std::size_t times = ++seen[set.name];
        if (times > 1) {
            set.name += "-" + std::to_string(times);
        }
    }
}

}  // namespace host
