// Collects what one stage or cycle of a run produced and builds its output line.
#include "run/stage_recorder.h"

#include <utility>

#include <nlohmann/json.hpp>

#include "lumenta_algo_tools/debug_data.h"
#include "lumenta_algo_tools/log.h"
#include "lumenta_algo_tools/status_cache.h"
#include "run/debug_value_json.h"
#include "run/port_value_codec.h"

namespace host {

namespace {

using nlohmann::ordered_json;

// The five members a line gets here and the four a cycle's line may get after (truth, meta,
// angular_error_deg, ct).
constexpr std::size_t line_members_added = 9;

// Objects of output lines are vectors of (const key, value) pairs, which copy every value when
// they grow; the members are counted first so that large values are never copied.
void reserve_members(ordered_json& object, std::size_t count) {
    object.get_ref<ordered_json::object_t&>().reserve(count);
}

ordered_json debug_changes() {
    ordered_json debug = ordered_json::object();
    const auto changes = DebugDataInternal::get_instance().take_changes();
    reserve_members(debug, changes.size());
    for (const auto& [key, value] : changes) {
        debug[key] = debug_value_to_json(value);
    }
    return debug;
}

ordered_json status_changes() {
    ordered_json status = ordered_json::object();
    for (const auto& change : StatusCache::take_changes()) {
        status[change.group + "/" + change.name] = change.text;
    }
    return status;
}

ordered_json log_lines() {
    ordered_json log = ordered_json::array();
    for (const auto& line : Lumenta::take_captured_lines()) {
        log.push_back({line.level, line.text});
    }
    return log;
}

// "cycle 3" or "the create stage", from the head of an output line.
std::string stage_of(const ordered_json& head) {
    if (head.contains("cycle")) {
        return "cycle " + head["cycle"].dump();
    }
    return "the " + head.value("stage", std::string()) + " stage";
}

}  // namespace

void StageRecorder::record_write(const std::string& block, const Lumenta::OutPortInternal& port) {
    std::string key = block + "." + port.get_name();
    const auto found = written_index_.find(key);
    if (found != written_index_.end()) {
        written_[found->second].value = port.shared_data();
        return;
    }
    written_index_.emplace(key, written_.size());
    written_.push_back({std::move(key), port.get_datatype(), port.shared_data()});
}

void StageRecorder::add_error(const std::string& block, const std::string& operation, const std::string& error) {
    errors_.push_back({{"block", block.empty() ? ordered_json() : ordered_json(block)},
                       {"operation", operation},
                       {"error", error}});
}

void StageRecorder::count_errors_of(const ordered_json& line) {
    if (!line.contains("errors")) {
        return;
    }
    const std::string stage = stage_of(line);
    for (const auto& error : line.at("errors")) {
        summary_.count(error["block"].is_string() ? error["block"].get<std::string>() : std::string(),
                       error["operation"].get<std::string>(), error["error"].get<std::string>(), stage);
    }
}

void StageRecorder::forget() {
    written_.clear();
    written_index_.clear();
    if (!errors_.empty()) {
        errors_ = ordered_json::array();
    }
    summary_ = ErrorSummary();
}

ordered_json StageRecorder::take_line(ordered_json head) {
    if (head.is_null()) {
        head = ordered_json::object();  // a line of nothing but what the stage produced
    }
    reserve_members(head, head.size() + line_members_added);
    ordered_json out = ordered_json::object();
    reserve_members(out, written_.size());
    for (const auto& written : written_) {
        out[written.port] = encode_port_value(written.type, written.value.get());
    }
    head["out"] = std::move(out);
    head["debug"] = debug_changes();
    head["status"] = status_changes();
    head["log"] = log_lines();
    head["errors"] = std::exchange(errors_, ordered_json::array());
    count_errors_of(head);
    written_.clear();
    written_index_.clear();
    return head;
}

}  // namespace host
