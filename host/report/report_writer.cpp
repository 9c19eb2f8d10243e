// The "report" command's work: one self-contained HTML page of a run from its output lines,
// and optionally its pipeline, frames and white-point curve.
#include "report_writer.h"

#include <algorithm>
#include <iostream>
#include <map>
#include <set>
#include <stdexcept>
#include <system_error>

#include <nlohmann/json.hpp>

#include "awb_probe.h"
#include "base/file_kind.h"
#include "base/output_file.h"
#include "base/path_roles.h"
#include "frames_reader.h"
#include "html_page.h"
#include "light_sources.h"
#include "output_reader.h"
#include "page_sections.h"
#include "report_scores.h"
#include "run/documented_values.h"
#include "run/pipeline_file.h"
#include "scene_images.h"
#include "scenes_section.h"
#include "score/output_lines_reader.h"
#include "stills_section.h"
#include "summary_section.h"
#include "svg_plot.h"

namespace host::report {

namespace {

struct Pipeline {
    PipelineLayout layout;
    const BlockEntry* awb = nullptr;
};

std::optional<Pipeline> read_pipeline(const std::filesystem::path& file) {
    if (file.empty()) {
        return std::nullopt;
    }
    Pipeline pipeline{read_pipeline_file(file), nullptr};
    pipeline.awb = &find_awb_block(pipeline.layout, file, "");
    return pipeline;
}

// The mode whose light-source set is loaded: manual and hold keep the set loaded before them.
bool keeps_light_set(const std::string& mode) { return mode == "manual" || mode == "hold"; }

// The last value delivered (`from`: cycle -> value) at or before each cycle, into `member`.
void carry_balance(std::vector<CycleRecord>& cycles, const std::map<std::uint64_t, double>& from,
                   std::optional<double> CycleRecord::*member) {
    std::optional<double> value;
    auto next = from.begin();
    for (CycleRecord& record : cycles) {
        for (; next != from.end() && next->first <= record.cycle; ++next) {
            value = next->second;
        }
        record.*member = value;
    }
}

// Each cycle's controls in force and whether its frame line reconfigured blocks. The mode is
// meta "mode" when the line has it, else the last one the frames delivered.
void assign_controls(std::vector<CycleRecord>& cycles, const FramesRead& frames) {
    std::string mode;
    auto next = frames.mode_from.begin();
    for (CycleRecord& record : cycles) {
        for (; next != frames.mode_from.end() && next->first <= record.cycle; ++next) {
            mode = next->second;
        }
        if (record.mode.empty()) {
            record.mode = mode;
        }
        record.reconfigured = frames.reconfigured.count(record.cycle) != 0;
    }
    carry_balance(cycles, frames.red_balance_from, &CycleRecord::red_balance_asked);
    carry_balance(cycles, frames.blue_balance_from, &CycleRecord::blue_balance_asked);
}

// The mode that selected each cycle's light-source set ("" before any).
std::map<std::uint64_t, std::string> set_modes(const std::vector<CycleRecord>& cycles) {
    std::map<std::uint64_t, std::string> modes;
    std::string set_mode;
    for (const CycleRecord& record : cycles) {
        if (!keeps_light_set(record.mode)) {
            set_mode = record.mode;
        }
        modes[record.cycle] = set_mode;
    }
    return modes;
}

std::uint64_t worst_cycle_of_scene(const std::vector<SceneRow>& rows, const std::string& scene) {
    for (const SceneRow& row : rows) {
        if (row.name == scene) {
            return row.worst_cycle;
        }
    }
    throw std::runtime_error("--scene " + scene + ": no labelled line has this scene");
}

// The chosen cycles, in the order they are shown: the asked ones, or the worst scenes' worst
// lines, or the last cycle of a run without scenes.
std::vector<std::uint64_t> chosen_cycles(const ReportOptions& options, const std::vector<SceneRow>& rows,
                                         const std::vector<CycleRecord>& cycles) {
    std::vector<std::uint64_t> chosen;
    for (const std::string& scene : options.scenes) {
        chosen.push_back(worst_cycle_of_scene(rows, scene));
    }
    for (const std::uint64_t cycle : options.cycles) {
        if (record_of(cycles, cycle) == nullptr) {
            throw std::runtime_error("--cycle " + std::to_string(cycle) + ": the output lines have no such cycle");
        }
        chosen.push_back(cycle);
    }
    if (chosen.empty()) {
        for (std::size_t i = 0; i < rows.size() && chosen.size() < default_worst_scenes; ++i) {
            if (rows[i].summaries.error_deg.count > 0) {
                chosen.push_back(rows[i].worst_cycle);
            }
        }
    }
    if (chosen.empty() && !cycles.empty()) {
        chosen.push_back(cycles.back().cycle);
    }
    std::vector<std::uint64_t> unique;
    for (const std::uint64_t cycle : chosen) {
        if (std::find(unique.begin(), unique.end(), cycle) == unique.end()) {
            unique.push_back(cycle);
        }
    }
    return unique;
}

FrameView frame_view(const CycleRecord& record, std::vector<BlockDot> blocks, const std::string& title) {
    FrameView view;
    view.cycle = record.cycle;
    view.title = title;
    view.blocks = std::move(blocks);
    view.grey_world = record.grey_world;
    view.estimate = record.estimate;
    view.truth = record.truth;
    return view;
}

std::string frame_title(const CycleRecord& record, const std::string& scene_key) {
    std::string title = "cycle " + std::to_string(record.cycle);
    if (const auto scene = meta_value(record.meta, scene_key); scene && !scene_key.empty()) {
        title += ", " + scene_key + " " + *scene;
    }
    if (!record.mode.empty()) {
        title += ", " + record.mode;
    }
    if (record.error_deg) {
        title += ", error " + label_number(*record.error_deg, 2) + "°";
    }
    return title;
}

// The names of the published map in force at `cycle`: the last full publication at or before
// it, else the first one.
std::string published_map_at(const OutputRead& out, std::uint64_t cycle) {
    if (out.map_at.empty()) {
        return "";
    }
    auto found = out.map_at.upper_bound(cycle);
    return found == out.map_at.begin() ? found->second : std::prev(found)->second;
}

// Published maps, the most often published first.
std::vector<LikelihoodMap> maps_by_use(const OutputRead& out) {
    std::map<std::string, std::size_t> uses;
    for (const auto& entry : out.map_at) {
        ++uses[entry.second];
    }
    std::vector<LikelihoodMap> maps = out.maps;
    std::stable_sort(maps.begin(), maps.end(),
                     [&uses](const LikelihoodMap& a, const LikelihoodMap& b) { return uses[a.names] > uses[b.names]; });
    return maps;
}

// With the pipeline known, the real block gives the maps (when the run published none), one
// per light-source set in use, most used first, and each chosen frame's map and likelihoods.
// The probe runs a fresh block in each mode the run used; one the block does not document is
// run as the block runs it (the fallback), which the page would not show without this warning.
void warn_unknown_modes(const Pipeline& pipeline, const std::map<std::uint64_t, std::string>& modes) {
    const DocumentedValues* documented = documented_values("AWB", "ZENTA_WhiteBalance");
    std::set<std::string> warned;
    for (const auto& [cycle, mode] : modes) {
        if (documented == nullptr || mode.empty() || warned.count(mode) != 0 ||
            std::find(documented->values.begin(), documented->values.end(), mode) != documented->values.end()) {
            continue;
        }
        warned.insert(mode);
        std::cerr << "lumenta-host: warning: report: cycle " << cycle << ": " << pipeline.awb->name
                  << ".ZENTA_WhiteBalance: \"" << mode << "\" is not one of its values; " << documented->otherwise
                  << '\n';
    }
}

void probe_pipeline(const Pipeline& pipeline, const std::map<std::uint64_t, std::string>& modes,
                    const FramesRead& frames, RunFigures& figures) {
    std::map<std::string, std::size_t> uses;
    for (const auto& entry : modes) {
        ++uses[entry.second];
    }
    std::vector<std::string> set_order;
    for (const auto& entry : uses) {
        set_order.push_back(entry.first);
    }
    std::stable_sort(set_order.begin(), set_order.end(),
                     [&uses](const std::string& a, const std::string& b) { return uses[a] > uses[b]; });
    std::vector<ProbeRequest> requests;
    for (const std::string& mode : set_order) {
        requests.push_back({mode, std::nullopt});
    }
    for (const FrameView& frame : figures.frames) {
        const auto statistics = frames.statistics.find(frame.cycle);
        requests.push_back({modes.at(frame.cycle), statistics == frames.statistics.end()
                                                       ? std::nullopt
                                                       : std::optional<nlohmann::json>(statistics->second)});
    }
    const std::vector<ProbeAnswer> answers = probe_awb(pipeline.layout, *pipeline.awb, requests);
    if (figures.maps.empty()) {
        for (std::size_t i = 0; i < set_order.size(); ++i) {
            figures.maps.push_back(answers[i].map);
        }
    }
    for (std::size_t i = 0; i < figures.frames.size(); ++i) {
        FrameView& frame = figures.frames[i];
        const ProbeAnswer& answer = answers[set_order.size() + i];
        frame.map_names = answer.map.names;
        const LikelihoodMap* known = map_named(figures.maps, frame.map_names);
        if (known == nullptr || known->names != frame.map_names) {
            figures.maps.push_back(answer.map);  // a set the published maps do not hold
        }
        if (!requests[set_order.size() + i].statistics) {
            continue;
        }
        // The block's weighted count of a block is its pixel count times the map at its cell.
        for (std::size_t k = 0; k < frame.blocks.size() && k < answer.blocks.size(); ++k) {
            if (frame.blocks[k].count > 0 && answer.blocks[k].likelihood) {
                frame.blocks[k].likelihood = *answer.blocks[k].likelihood / frame.blocks[k].count;
            }
        }
    }
}

// The figures of the run: its cycles, light sources, maps and curve, with the keys of its
// summary and scenes.
RunFigures read_figures(const ReportOptions& options, const std::optional<Pipeline>& pipeline, OutputRead& out) {
    RunFigures figures;
    figures.awb_block = out.awb_block;
    figures.cycles = std::move(out.cycles);
    figures.sources = pipeline ? configured_light_sources(pipeline->awb->config) : out.debug_sources;
    figures.maps = maps_by_use(out);
    if (!options.curve.empty()) {
        figures.curve = read_curve_knots(options.curve);
    }
    figures.group_keys = summary_keys(figures.cycles, options.by);
    figures.scene_key = scene_key(figures.cycles);
    return figures;
}

// The chosen frames and the scenes' thumbnails, with the blocks of the frames file, else of
// the debug data.
void add_frames(const std::vector<std::uint64_t>& chosen, const std::vector<SceneRow>& rows, const OutputRead& out,
                const FramesRead& frames, RunFigures& figures) {
    const auto blocks_of = [&](std::uint64_t cycle) {
        const auto statistics = frames.statistics.find(cycle);
        if (statistics != frames.statistics.end()) {
            return block_dots(statistics->second);
        }
        const auto debug = out.debug_blocks.find(cycle);
        return debug != out.debug_blocks.end() ? debug->second : std::vector<BlockDot>{};
    };
    for (const std::uint64_t cycle : chosen) {
        if (const CycleRecord* record = record_of(figures.cycles, cycle)) {
            figures.frames.push_back(frame_view(*record, blocks_of(cycle), frame_title(*record, figures.scene_key)));
            figures.frames.back().map_names = published_map_at(out, cycle);
        }
    }
    for (const SceneRow& row : rows) {
        if (const CycleRecord* record = record_of(figures.cycles, row.worst_cycle)) {
            figures.scene_thumbnails[row.name] = frame_view(*record, blocks_of(row.worst_cycle), row.name);
        }
    }
}

}  // namespace

ReportOptions run_report_options(std::string output_lines, std::filesystem::path pipeline, std::string frames,
                                 std::string out) {
    ReportOptions options;
    options.output_lines = std::move(output_lines);
    options.pipeline = std::move(pipeline);
    options.frames = std::move(frames);
    options.out = std::move(out);
    return options;
}

void write_report(const ReportOptions& asked) {
    ReportOptions options = asked;
    if (options.curve.empty() && !options.pipeline.empty()) {
        // A set's folder, as tune reads it and writes it, holds its curve beside its pipeline.
        const std::filesystem::path beside = options.pipeline.parent_path() / "curve.json";
        std::error_code ignored;
        if (std::filesystem::is_regular_file(beside, ignored)) {
            options.curve = beside.string();
        }
    }
    base::PathRoles paths;
    paths.add_input(options.output_lines, "the output lines file");
    paths.add_input(options.pipeline.string(), "the --pipeline file");
    paths.add_input(options.frames, "the --frames file");
    paths.add_input(options.curve, "the --curve file");
    paths.add_output("-o", options.out);
    base::refuse_colliding_paths(paths);
    base::refuse_wrong_kind(options.output_lines, base::FileKind::output, "report");
    base::refuse_wrong_kind(options.pipeline.string(), base::FileKind::pipeline, "--pipeline");
    base::refuse_wrong_kind(options.frames, base::FileKind::frames, "--frames");
    if (options.output_lines.empty()) {
        if (options.calibration) {
            base::write_output_file(options.out, html_page({"White balance report: calibration", "",
                                                            {calibration_section(*options.calibration)}}));
        } else if (options.tune) {
            base::write_output_file(options.out, html_page({"White balance report: tune", "", tune_sections(*options.tune)}));
        } else {
            throw std::runtime_error("the report needs the output lines of a run, a tune or a calibration");
        }
        return;
    }
    const std::optional<Pipeline> pipeline = read_pipeline(options.pipeline);
    OutputRead out = read_output_lines(options.output_lines, pipeline ? pipeline->awb->name : "");
    RunFigures figures = read_figures(options, pipeline, out);

    // The scores of score itself; the scene key is read with the summary's keys.
    std::vector<std::string> keys = figures.group_keys;
    const auto scene_at =
        static_cast<std::size_t>(std::find(keys.begin(), keys.end(), figures.scene_key) - keys.begin());
    if (scene_at == keys.size()) {
        keys.push_back(figures.scene_key);
    }
    const std::vector<ScoredLine> lines =
        read_scored_lines_file(options.output_lines, {keys, figures.awb_block + ".awb_gains"});
    const RunScore score = score_run(lines, figures.group_keys);
    const std::vector<SceneRow> rows =
        figures.scene_key.empty() ? std::vector<SceneRow>{} : scene_rows(lines, figures.cycles, scene_at);

    const std::vector<std::uint64_t> chosen = chosen_cycles(options, rows, figures.cycles);
    std::set<std::uint64_t> wanted(chosen.begin(), chosen.end());
    for (const SceneRow& row : rows) {
        wanted.insert(row.worst_cycle);
    }
    const FramesRead frames =
        options.frames.empty() ? FramesRead{} : read_frame_lines(options.frames, figures.awb_block, wanted);
    assign_controls(figures.cycles, frames);
    add_frames(chosen, rows, out, frames, figures);
    if (pipeline) {
        const std::map<std::uint64_t, std::string> modes = set_modes(figures.cycles);
        warn_unknown_modes(*pipeline, modes);
        probe_pipeline(*pipeline, modes, frames, figures);
    }

    PageParts page{"White balance report: " + std::filesystem::path(options.output_lines).filename().string(),
                   about(options, figures),
                   {summary_section(score), plane_section(figures),
                    lines_are_stills(figures.cycles) ? stills_section(lines, figures.cycles) : time_section(figures),
                    scenes_section(rows, figures.scene_thumbnails, scene_images(rows, figures.cycles), lines,
                                   figures.scene_key)}};
    if (options.tune) {
        for (PageSection& section : tune_sections(*options.tune)) {
            page.sections.push_back(std::move(section));
        }
    }
    base::write_output_file(options.out, html_page(page));
}

}  // namespace host::report
