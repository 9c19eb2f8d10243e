// The meta keys the report groups its scores and scenes by, and looking up cycles and meta values.
#include "report_scores.h"

#include <algorithm>
#include <set>

namespace host::report {

namespace {

// Picks grouping keys and looks up records and meta values for the report, keeping nothing between
// calls. The key choosers try their candidates in order of preference and settle on the first that
// at least one record carries, so other records may still lack the chosen key.
bool some_line_has(const std::vector<CycleRecord>& cycles, const std::string& key) {
    for (const CycleRecord& record : cycles) {
        if (record.meta.is_object() && record.meta.contains(key)) {
            return true;
        }
    }
    return false;
}

}  // namespace

std::optional<std::string> meta_value(const nlohmann::json& meta, const std::string& key) {
    if (!meta.is_object()) {
        return std::nullopt;
    }
    const auto found = meta.find(key);
    if (found == meta.end()) {
        return std::nullopt;
    }
    // The number 3 and the string "3" both give 3 and so count as the same value; a JSON null that
    // is present gives the text null, not an empty optional.
    return found->is_string() ? found->get<std::string>() : found->dump();
}

const CycleRecord* record_of(const std::vector<CycleRecord>& cycles, std::uint64_t cycle) {
    // The binary search stops at the first cycle not below the wanted one: among 10 and 20, asking
    // for 15 lands on 20, which the equality test then rejects.
    const auto found = std::lower_bound(cycles.begin(), cycles.end(), cycle,
                                        [](const CycleRecord& record, std::uint64_t c) { return record.cycle < c; });
    return found != cycles.end() && found->cycle == cycle ? &*found : nullptr;
}

std::vector<std::string> summary_keys(const std::vector<CycleRecord>& cycles, const std::string& by) {
    // A given key is taken unchecked, even if no line carries it.
    if (!by.empty()) {
        return {by};
    }
    for (const char* key : {"phase", "group"}) {
        if (some_line_has(cycles, key)) {
            return {key};
        }
    }
    return {};
}

bool lines_are_stills(const std::vector<CycleRecord>& cycles) {
    std::set<std::string> scenes;
    for (const CycleRecord& record : cycles) {
        // insert reports false for a name already held, so scenes a, b, a end the scan at the
        // third record; records without a scene are passed over.
        if (const auto scene = meta_value(record.meta, "scene"); scene && !scenes.insert(*scene).second) {
            return false;
        }
    }
    return scenes.size() >= 2;
}

std::string scene_key(const std::vector<CycleRecord>& cycles) {
    for (const char* key : {"scene", "phase"}) {
        if (some_line_has(cycles, key)) {
            return key;
        }
    }
    // write_report builds no scene rows for an empty key.
    return "";
}

}  // namespace host::report
