// The meta keys the report groups its scores and scenes by, and looking up cycles and meta values.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "run_figures.h"

namespace host::report {

// A meta value as text: a string as it is, any other value as JSON; empty when absent.
std::optional<std::string> meta_value(const nlohmann::json& meta, const std::string& key);

// The record of `cycle` among `cycles` (ascending cycles); null when there is none.
const CycleRecord* record_of(const std::vector<CycleRecord>& cycles, std::uint64_t cycle);

// The summary's grouping: `by` when given, else "phase" or else "group" when the lines carry
// it, else none (only the row of all lines).
std::vector<std::string> summary_keys(const std::vector<CycleRecord>& cycles, const std::string& by);

// Whether the lines are stills rather than a sequence: at least two carry meta "scene" and no
// scene comes twice (a run --stills, or labelled stills run one after another).
bool lines_are_stills(const std::vector<CycleRecord>& cycles);

// The scenes table's key: "scene" when the lines carry it, else "phase", else none.
std::string scene_key(const std::vector<CycleRecord>& cycles);

}  // namespace host::report
