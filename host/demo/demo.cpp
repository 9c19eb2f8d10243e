// The "demo" command: writes the demo pipelines, runs the synthetic scene through them, summarises.
#include "demo/demo.h"

#include <fstream>
#include <iomanip>
#include <sstream>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "base/output_file.h"
#include "base/statistics.h"
#include "report/report_writer.h"
#include "run/camera_model.h"
#include "run/run_command.h"
#include "score/output_lines_reader.h"
#include "score/run_score.h"
#include "score/score_table.h"

namespace host {

namespace {

using json = nlohmann::json;
using ordered = nlohmann::ordered_json;  // pipeline files keep the order in which they are written

// Builds the demo pipeline as JSON, writes it with and without its synthetic source, runs the
// first form and turns the run's output lines into overlay texts, tables and a report. The block
// names and grid values below are shared by the block configurations, the source's port references
// and the summary, so that all of them refer to the same ports. run_demo sets the order: the
// pipeline files must exist before the run, and the tables and the report need the output lines
// that the run leaves behind. replay_pipeline is the common base, and demo_pipeline only adds the
// source to it.
constexpr const char* sensor_block = "sensor";
constexpr const char* awb_block = "awb";
constexpr const char* overlay_block = "overlay";
constexpr const char* runtime_block = "runtime";
constexpr int overlay_channel = 0;
constexpr unsigned grid_width = 32;
constexpr unsigned grid_height = 24;
constexpr double frame_rate = 30.0;
constexpr std::uint64_t demo_seed = 7;

// Gives the "block.port" form used in connections, in the source and as keys of the output lines:
// port("awb", "stat_in") is "awb.stat_in".
std::string port(const char* block, const char* name) { return std::string(block) + "." + name; }

// The status entry the overlay writes its text to.
std::string overlay_status_key() { return "DYNAMIC_TEXT/DYNAMIC_TEXT_IS" + std::to_string(overlay_channel + 1); }

// The white balance tuning of the example camera; the light-source sets come from its model.
ordered awb_configuration() {
    // The two maps at the end are paired by index and must keep the same length: a match quality
    // of 0.0 goes with a half-time of 1.0 s, 0.2 with 0.3 s and 0.5 with 0.2 s, so a poor match is
    // smoothed longest.
    return {
        {"indoor", awb_light_set(LightSet::indoor)},
        {"outdoor", awb_light_set(LightSet::outdoor)},
        {"wmap_delta", 0.005},                   // grid step of the likelihood map, unit scale
        {"noise_compensation_factor", 0.05},     // the scene is bright: little noise to undo
        {"max_runs_per_second", 1e39},           // no limit: every frame is analysed
        {"wb_stat_to_file", 0},                  // no dump files
        {"average_weight_map", {0.0, 0.2, 0.5}}, // match quality of a frame with the light sources ...
        {"half_time_map", {1.0, 0.3, 0.2}},      // ... and the half-time of the smoothing there, seconds
        {"imagetool_debug", true},               // debug values for the overlay
    };
}

ordered overlay_configuration() {
    const std::string estimate = std::string(awb_block);
    // The estimate placeholders follow awb_block and come out as {awb_r_coord:6.1} and
    // {awb_b_coord:6.1}, while the gain placeholders are fixed text.
    return {{"channel", overlay_channel},
            {"max_runs_per_second", 5.0},
            {"overlay_fmt", "gains {awb_gain_r:5.2}/{awb_gain_g:5.2}/{awb_gain_b:5.2} est {" + estimate +
                                "_r_coord:6.1},{" + estimate + "_b_coord:6.1}"}};
}

// What other processes of the camera read while the pipeline runs.
ordered runtime_file_configuration(const std::filesystem::path& out_dir) {
    // The file name is built on out_dir as given, so a relative folder yields a relative name. The
    // grid and frame rate are the constants that demo_source uses too, which keeps this file in
    // agreement with the scene.
    return {{"file_name", (out_dir / "runtime-config.json").generic_string()},
            {"data",
             {{"white_balance_block", awb_block},
              {"statistics_grid", {grid_width, grid_height}},
              {"frame_rate", frame_rate},
              {"outdoor_illuminants", awb_light_set(LightSet::outdoor).at("illuminants")}}}};
}

// One schedule entry, with the keys that summarize_phases reads back. The controls are named as in
// the control_ports of demo_source, which map each name to a port of the AWB.
ordered phase(const char* name, const char* light, int cycles, ordered controls) {
    return {{"name", name}, {"light", light}, {"cycles", cycles}, {"controls", std::move(controls)}};
}

// Daylight, a move indoors under a 3000 K lamp, back outside with the gains held, then the
// manual gains and a change of the red balance.
ordered demo_schedule() {
    // The phases start at cycles 0, 90, 180, 240 and 300 and end after 360, which is 12 seconds at
    // 30 frames per second. The last one sets no white balance mode, so the summary carries
    // "manual" over into it.
    return ordered::array({phase("daylight", "D65", 90, {{"white_balance", "auto_outdoor"}}),
                        phase("indoor", "3000K", 90, {{"white_balance", "auto_indoor"}}),
                        phase("hold", "D65", 60, {{"white_balance", "hold"}}),
                        phase("manual", "D65", 60, {{"white_balance", "manual"}}),
                        phase("red balance", "D65", 60, {{"red_balance", 60}})});
}

ordered demo_source() {
    return {{"type", "synthetic"},
            {"seed", demo_seed},
            {"grid", {grid_width, grid_height}},
            {"frame_rate", frame_rate},
            {"stats_port", port(awb_block, "stat_in")},
            {"time_ports",
             ordered::array({port(awb_block, "frame_time_in"), port(overlay_block, "frame_timestamp_in")})},
            {"sensor_port", port(sensor_block, "sensor_raw_properties0_in")},
            {"control_ports",
             {{"white_balance", port(awb_block, "ZENTA_WhiteBalance")},
              {"red_balance", port(awb_block, "ZENTA_RedBalance")}}},
            {"schedule", demo_schedule()}};
}

// One line per overlay text the run produced: the cycle and the text.
std::string overlay_texts(const std::vector<json>& cycles) {
    std::string text;
    for (const json& line : cycles) {
        // value() returns a copy, whose life the reference extends. A line without a status gives
        // an empty object, and the lookup below then finds nothing.
        const json& status = line.value("status", json::object());
        const auto it = status.find(overlay_status_key());
        if (it != status.end() && it->is_string()) {
            text += std::to_string(line.at("cycle").get<std::uint64_t>()) + "\t" + it->get<std::string>() + "\n";
        }
    }
    return text;
}

// Needs exactly three gains when there are any, which summarize_phases ensures. Gains of 1.5, 1
// and 2.25 give "1.50 1.00 2.25", 14 characters that fit the 16 wide column.
std::string format_gains(const std::optional<std::vector<double>>& gains) {
    if (!gains) {
        return "-";
    }
    std::ostringstream text;
    text << std::fixed << std::setprecision(2) << (*gains)[0] << " " << (*gains)[1] << " " << (*gains)[2];
    return text.str();
}

void print_table(const std::vector<PhaseSummary>& phases, std::ostream& out) {
    // std::left stays in force on the stream, but setw holds for one item only and is repeated for
    // each column. The widths here must match those of the rows below.
    out << std::left << std::setw(13) << "phase" << std::setw(10) << "cycles" << std::setw(7) << "light"
        << std::setw(14) << "mode" << std::setw(16) << "gains r g b" << std::setw(11) << "error deg"
        << "overlay\n";
    for (const PhaseSummary& p : phases) {
        // The number is formatted in a stream of its own, so that fixed and the precision do not
        // stick to the caller's stream.
        std::ostringstream error;
        if (p.settled_error_deg) {
            error << std::fixed << std::setprecision(2) << *p.settled_error_deg;
        } else {
            error << "-";
        }
        // The range includes its last cycle: a phase of 90 cycles from cycle 90 shows as "90-179".
        const std::string cycles =
            std::to_string(p.first_cycle) + "-" + std::to_string(p.first_cycle + p.cycles - 1);
        out << std::left << std::setw(13) << p.name << std::setw(10) << cycles << std::setw(7) << p.light
            << std::setw(14) << (p.mode.empty() ? "-" : p.mode) << std::setw(16) << format_gains(p.gains)
            << std::setw(11) << error.str() << p.overlay << "\n";
    }
    out << "error deg: median angle between the light the gains neutralise and the true light,\n"
        << "over the second half of each phase, after the estimate has settled.\n";
}

// This program as a command from the current folder: relative when it lies below it.
std::string program_command() {
    std::error_code error;
    // On Linux this link names the running executable. The error code overload lets a failure fall
    // back to the plain program name instead of ending the demo.
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) {
        return "lumenta-host";
    }
    // A purely textual comparison: /work/build/host seen from /work gives build/host, but from
    // /work/src it gives ../build/host. A result that starts with ".." or is empty is dropped for
    // the full path.
    const std::filesystem::path relative = program.lexically_relative(std::filesystem::current_path(error));
    return error || relative.empty() || *relative.begin() == ".." ? program.string() : relative.string();
}

// The scores of the whole run by phase, as the score command gives them.
void print_phase_scores(const std::filesystem::path& out_dir, std::ostream& out) {
    const std::string output = (out_dir / "output.jsonl").string();
    const std::vector<std::string> by = {"phase"};
    out << "\nScores of every cycle by phase (" << program_command() << " score " << out_dir.generic_string()
        << "/output.jsonl --by phase):\n";
    // The same `by` list goes to the reader and to the scoring, since the reader has to pick up
    // the fields by which the scores are then grouped.
    print_score_table(score_run(read_scored_lines_file(output, {by, port(awb_block, "awb_gains")}), by), out);
}

void print_files(const std::filesystem::path& out_dir, std::ostream& out) {
    const std::string dir = out_dir.generic_string();
    out << "\nIn " << dir << "/: output.jsonl (output lines), frames.jsonl (recorded frames), demo-pstore/,\n"
        << "overlay.txt (overlay texts), demo-pipeline.json and replay-pipeline.json. A replay from an empty\n"
        << "store gives the same output lines:\n"
        << "  " << program_command() << " run " << dir << "/replay-pipeline.json --frames " << dir
        << "/frames.jsonl --out replay.jsonl --temp-pstore\n";
}

}  // namespace

ordered replay_pipeline(const std::filesystem::path& out_dir) {
    // The connections need the explicit arrays: a braced list whose elements are all pairs
    // starting with a string would become a JSON object, here one with the out-port as its key,
    // instead of a list holding one pair.
    return {{"blocks",
             {{{"name", sensor_block}, {"type", "SensorOutputAdapter"}, {"config", {{"nbr_exposures", 1}}}},
              {{"name", awb_block}, {"type", "AWB"}, {"config", awb_configuration()}},
              {{"name", overlay_block}, {"type", "DebugOverlayCommon"}, {"config", overlay_configuration()}},
              {{"name", runtime_block},
               {"type", "RuntimeFileWriter"},
               {"config", runtime_file_configuration(out_dir)}}}},
            {"connections",
             ordered::array({ordered::array(
                 {port(sensor_block, "sensor_raw_properties_short_out"), port(awb_block, "sensor_raw_properties")})})}};
}

ordered demo_pipeline(const std::filesystem::path& out_dir) {
    // Starting from the replay pipeline keeps the blocks and connections of both files identical,
    // so a replay differs only in where its frames come from.
    ordered pipeline = replay_pipeline(out_dir);
    pipeline["source"] = demo_source();
    return pipeline;
}

std::vector<json> read_cycle_lines(std::istream& output_lines) {
    std::vector<json> cycles;
    std::string text;
    for (std::size_t number = 1; std::getline(output_lines, text); ++number) {
        // With exceptions turned off, a syntax error yields a discarded value, which is no object
        // either. The one test below therefore catches broken JSON, empty lines and other JSON
        // values alike.
        json line = json::parse(text, nullptr, false);
        if (!line.is_object()) {
            throw std::runtime_error("output line " + std::to_string(number) + " is no JSON object");
        }
        if (line.contains("cycle")) {
            cycles.push_back(std::move(line));
        }
    }
    return cycles;
}

// Walks the schedule and the cycle lines together in a single forward pass. `line` is never reset,
// so the cycle lines must be in ascending order, and those after the last phase are left out.
std::vector<PhaseSummary> summarize_phases(const json& source, const std::vector<json>& cycles) {
    const std::string gains_port = port(awb_block, "awb_gains");
    std::vector<PhaseSummary> phases;
    // Mode and overlay live outside the loop because a phase that does not set them inherits what
    // the phase before it left.
    std::string mode;
    std::string overlay;
    std::uint64_t first_cycle = 0;
    auto line = cycles.begin();
    for (const json& entry : source.at("schedule")) {
        PhaseSummary summary;
        summary.name = entry.value("name", "");
        summary.light = entry.at("light").get<std::string>();
        mode = entry.value("controls", json::object()).value("white_balance", mode);
        summary.mode = mode;
        summary.first_cycle = first_cycle;
        summary.cycles = entry.at("cycles").get<std::uint64_t>();
        first_cycle += summary.cycles;
        std::vector<double> settled_errors;
        // first_cycle already points past this phase here: the first phase takes cycles 0 to 89,
        // and the line of cycle 90 stays for the second.
        for (; line != cycles.end() && line->at("cycle").get<std::uint64_t>() < first_cycle; ++line) {
            const json& out = line->value("out", json::object());
            if (out.contains(gains_port)) {
                const json& g = out.at(gains_port);
                // Overwritten by every line that has gains, so the last one in the phase remains.
                // A phase without any keeps an empty optional, printed as "-".
                summary.gains = std::vector<double>{g.at("r"), g.at("g"), g.at("b")};
            }
            const json& status = line->value("status", json::object());
            // The previous text is the default, so cycles without an overlay text leave it as it
            // was.
            overlay = status.value(overlay_status_key(), overlay);
            // Halves with integer division: the phase of cycles 90 to 179 counts as settled from
            // 90 + 45 = 135 on.
            const bool settled = line->at("cycle").get<std::uint64_t>() >= summary.first_cycle + summary.cycles / 2;
            const json& errors = line->value("angular_error_deg", json::object());
            // An error that is present but not a number, such as null, is left out of the median.
            if (settled && errors.contains(gains_port) && errors.at(gains_port).is_number()) {
                settled_errors.push_back(errors.at(gains_port).get<double>());
            }
        }
        // The median is taken only when there are values; otherwise the field stays empty and the
        // table shows "-".
        if (!settled_errors.empty()) {
            summary.settled_error_deg = median(std::move(settled_errors));
        }
        summary.overlay = overlay;
        phases.push_back(std::move(summary));
    }
    return phases;
}

int run_demo(const std::filesystem::path& out_dir, std::ostream& out, std::ostream& diagnostics,
             const std::filesystem::path& report_path) {
    std::filesystem::create_directories(out_dir);
    // Every demo starts from an empty store, so that it always shows the same run.
    std::filesystem::remove_all(out_dir / "demo-pstore");
    const ordered pipeline = demo_pipeline(out_dir);
    // Both files are written before the run, because the run reads its pipeline from
    // demo-pipeline.json.
    base::write_output_file((out_dir / "demo-pipeline.json").string(), pipeline.dump(2) + "\n");
    base::write_output_file((out_dir / "replay-pipeline.json").string(), replay_pipeline(out_dir).dump(2) + "\n");

    RunOptions options;
    options.pipeline_file = out_dir / "demo-pipeline.json";
    options.out = (out_dir / "output.jsonl").string();
    options.pstore = out_dir / "demo-pstore";
    options.record = (out_dir / "frames.jsonl").string();
    const int status = run_pipeline(options, diagnostics);
    // A failed run ends the demo here with its own status: no overlay texts, tables or report are
    // made from its output.
    if (status != 0) {
        diagnostics << "demo: the run ended with exit status " << status << "\n";
        return status;
    }
    std::ifstream output(out_dir / "output.jsonl");
    if (!output) {
        throw std::runtime_error("cannot read " + (out_dir / "output.jsonl").string());
    }
    const std::vector<json> cycles = read_cycle_lines(output);
    base::write_output_file((out_dir / "overlay.txt").string(), overlay_texts(cycles));
    // The conversion from ordered_json to json gives up the order of the keys, but the schedule is
    // an array and keeps its order, on which the summary depends.
    print_table(summarize_phases(json(pipeline.at("source")), cycles), out);
    print_phase_scores(out_dir, out);
    print_files(out_dir, out);
    const std::filesystem::path report_file = report_path.empty() ? out_dir / "report.html" : report_path;
    // Comes last, as it is given the output lines, the pipeline file and the recorded frames of
    // the finished run.
    report::write_report(
        report::run_report_options(options.out, options.pipeline_file, options.record, report_file.string()));
    out << "\nReport: " << report_file.generic_string() << "\n";
    return 0;
}

}  // namespace host
