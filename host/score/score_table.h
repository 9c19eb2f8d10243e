// A run's scores as a text table for the terminal and as JSON for tools.
#pragma once

#include <cstddef>
#include <ostream>
#include <string>

#include <nlohmann/json.hpp>

#include "score/run_score.h"

namespace host {

// One table of the angular error and, when any line has one, one of the mired error; in
// each, per row the estimate and, when any line has one, the camera's baseline below it.
void print_score_table(const RunScore& score, std::ostream& out);

// {"lines", "unlabelled", "without_estimate", "rows": [{"key", "value", "angular_error_deg",
// "baseline_deg", "mired", "baseline_mired"}]}, each summary as summary_json.
nlohmann::ordered_json score_json(const RunScore& score);

// {"count", "median", "mean", "p90", "p95", "worst", "share_under": {threshold: share}};
// undefined figures as null.
nlohmann::ordered_json summary_json(const Summary& summary, const Thresholds& thresholds);

// `text` filled with spaces to `width`: on the left (right-aligned), or with `left` on the right.
std::string padded(std::string text, std::size_t width, bool left = false);

// From this size on a figure is written in exponent form, so that a column stays narrow.
constexpr double large_figure = 1e6;

// A figure with `decimals` decimals ("1.00e+300" from large_figure on), "-" when undefined.
std::string figure_text(double value, int decimals);

}  // namespace host
