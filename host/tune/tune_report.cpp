// The report of a tune: per group, per set and overall, the error before and after (held out
// when cross-validating), a paired test, and the fitted functions against colour temperature.
#include "tune/tune_report.h"

#include <cstdio>
#include <map>
#include <utility>

#include <nlohmann/json.hpp>

#include "report/light_sources.h"
#include "run/colour_temperature.h"
#include "score/paired_test.h"
#include "score/score_statistics.h"

namespace host {

namespace {

using nlohmann::ordered_json;

// The before and after errors of the stills of one row.
struct Row {
    std::string key;  // "group", "set", "set/group", "clamped" (meta.truth_clamped) or "all"
    std::string value;
    // Entry k of both lists belongs to the same still; the paired test relies on this, so always
    // append to both together.
    std::vector<double> before;
    std::vector<double> after;
};

// An empty outer list is the only sign that no folds were run; held_out may be indexed only when
// this is true.
bool cross_validated(const TuneOutcome& outcome) { return !outcome.errors.held_out.empty(); }

// Returns a reference into the errors that the outcome refers to, so it is valid only as long as
// they are.
const std::vector<std::vector<double>>& after_errors(const TuneOutcome& outcome) {
    return cross_validated(outcome) ? outcome.errors.held_out : outcome.errors.final;
}

// Collects the errors into rows in a fixed order: groups by name, sets in the outcome's order,
// set/group pairs by name, clamped labels by name, and last the row over all stills. The JSON
// report, the terminal table and the HTML sections all take their rows from here, so a change of
// order or key shows in each.
std::vector<Row> rows_of(const TuneOutcome& outcome) {
    std::map<std::string, Row> groups;
    std::map<std::string, Row> set_groups;
    std::map<std::string, Row> clamped;  // the labels at an end of the curve apart from the others
    std::vector<Row> sets;
    Row all{"all", "all", {}, {}};
    const auto& after = after_errors(outcome);
    for (std::size_t s = 0; s < outcome.sets.size(); ++s) {
        const LabelledSet& set = outcome.sets[s];
        // Built outside the maps and added even when the set has no stills, whereas a group row
        // exists only once a still belongs to it.
        Row set_row{"set", set.name, {}, {}};
        for (std::size_t i = 0; i < set.frames.stills.size(); ++i) {
            // Each still counts in four rows: its group over all sets, its group within this set,
            // its set, and the total. try_emplace leaves a row that already exists untouched, so
            // errors accumulate, and map elements do not move on insertion, so the collected
            // pointers stay valid through the loop.
            for (Row* row : {&groups.try_emplace(set.groups[i], Row{"group", set.groups[i], {}, {}}).first->second,
                             &set_groups
                                  .try_emplace(set.name + "/" + set.groups[i],
                                               Row{"set/group", set.name + "/" + set.groups[i], {}, {}})
                                  .first->second,
                             &set_row, &all}) {
                row->before.push_back(outcome.errors.before[s][i]);
                row->after.push_back(after[s][i]);
            }
            // An empty string means the label is not clamped. A clamped still is counted here in
            // addition to its four rows above, so these rows overlap the others and must not be
            // added to them.
            if (!set.clamped[i].empty()) {
                Row& row = clamped.try_emplace(set.clamped[i], Row{"clamped", set.clamped[i], {}, {}}).first->second;
                row.before.push_back(outcome.errors.before[s][i]);
                row.after.push_back(after[s][i]);
            }
        }
        sets.push_back(std::move(set_row));
    }
    std::vector<Row> rows;
    // Only the row is moved out; the map key is const and the map is not used again.
    for (auto& [name, row] : groups) {
        rows.push_back(std::move(row));
    }
    rows.insert(rows.end(), sets.begin(), sets.end());
    for (auto* kind : {&set_groups, &clamped}) {
        for (auto& [name, row] : *kind) {
            rows.push_back(std::move(row));
        }
    }
    rows.push_back(std::move(all));
    return rows;
}

// The before and after columns go through the same thresholds here as in the terminal table, so
// both outputs give the same figures.
ordered_json summary_json(const std::vector<double>& errors) {
    const Summary summary = summarise(errors, degree_thresholds);
    return {{"count", summary.count}, {"median", summary.median}, {"mean", summary.mean}, {"p90", summary.p90},
            {"p95", summary.p95},     {"worst", summary.worst}};
}

// The argument order fixes the meaning of the result: before is the test's a and after its b,
// which is why b_better is reported as after_better. Swapping the arguments would swap those two
// counts.
ordered_json row_json(const Row& row) {
    const PairedTest test = wilcoxon_signed_rank(row.before, row.after);
    return {{"key", row.key},
            {"value", row.value},
            {"before", summary_json(row.before)},
            {"after", summary_json(row.after)},
            {"paired_test",
             {{"test", "Wilcoxon signed-rank, two-sided"},
              {"pairs", test.pairs},
              {"after_better", test.b_better},
              {"before_better", test.a_better},
              {"ties", test.ties},
              {"median_difference", test.median_difference},
              {"p_value", test.p_value}}}};
}

// Lists the stills set by set in their stored order. The set's scenes and groups and the error
// lists are all indexed by the same still number i, so they must be as long as its list of stills.
ordered_json scenes_json(const TuneOutcome& outcome) {
    ordered_json scenes = ordered_json::array();
    for (std::size_t s = 0; s < outcome.sets.size(); ++s) {
        const LabelledSet& set = outcome.sets[s];
        for (std::size_t i = 0; i < set.frames.stills.size(); ++i) {
            ordered_json scene{{"set", set.name},
                               {"scene", set.scenes[i]},
                               {"group", set.groups[i]},
                               {"cycle", set.frames.stills[i].cycle},
                               {"before", outcome.errors.before[s][i]}};
            // Without folds the key is left out rather than written as null, and the empty
            // held_out list is not indexed.
            if (cross_validated(outcome)) {
                scene["held_out"] = outcome.errors.held_out[s][i];
            }
            scene["final"] = outcome.errors.final[s][i];
            scenes.push_back(std::move(scene));
        }
    }
    return scenes;
}

// Plan f and fit f describe the same fit, so both lists must be in the same order and fits at
// least as long as plans.
ordered_json fits_json(const TuneOutcome& outcome) {
    ordered_json fits = ordered_json::array();
    for (std::size_t f = 0; f < outcome.plans.size(); ++f) {
        // A plan lists its training stills per set, so the total is the sum of the list lengths:
        // 12 stills from one set and 8 from another give 20.
        std::size_t training = 0;
        for (const auto& stills : outcome.plans[f].training) {
            training += stills.size();
        }
        ordered_json fit{{"name", outcome.plans[f].name},
                         {"training_stills", training},
                         {"objective", outcome.fits[f].objective},
                         {"evaluations", outcome.fits[f].evaluations},
                         {"scaled", outcome.fits[f].shared}};
        // These keys appear only for a fit with a lux switch. The "scaled" values written above
        // are then those of the outdoor set, and the indoor ones follow under their own key.
        if (const auto& choice = outcome.fits[f].lux_switch) {
            fit["lux_threshold"] = choice->threshold_lux;
            fit["extend_mired"] = choice->extend_mired;
            fit["indoor_scaled"] = choice->indoor;
        }
        fits.push_back(std::move(fit));
    }
    return fits;
}

// Recomputes both summaries and the test from the row's raw errors, as row_json does for the JSON
// report, so neither output depends on the other having been made first.
void print_summary_pair(const Row& row, std::ostream& out) {
    const Summary before = summarise(row.before, degree_thresholds);
    const Summary after = summarise(row.after, degree_thresholds);
    const PairedTest test = wilcoxon_signed_rank(row.before, row.after);
    char text[200];
    // The field widths line up with the column header that print_tune_report writes; change the
    // two together. The p-value keeps two significant digits, so 0.01234 prints as 0.012.
    std::snprintf(text, sizeof text, "%-9s %-22s %4zu  %5.2f -> %5.2f  %5.2f -> %5.2f  %5.2f -> %5.2f  %8.2g\n",
                  row.key.c_str(), row.value.c_str(), before.count, before.median, after.median, before.mean,
                  after.mean, before.p90, after.p90, test.p_value);
    out << text;
}

// Turns the functions into the report's form, one entry per knot in knot order. Weight, spread and
// offset must each hold a value for every knot.
std::vector<report::KnotValues> knot_values(const CurveFunctions& functions) {
    std::vector<report::KnotValues> knots;
    for (std::size_t k = 0; k < functions.knot_mired.size(); ++k) {
        // Mired is a million divided by kelvin, so a knot at 200 mired becomes 5000 K. Rising
        // mired means falling temperature, and knots may not lie at 0.
        knots.push_back({1e6 / functions.knot_mired[k], functions.weight[k], functions.spread[k], functions.offset[k]});
    }
    return knots;
}

// Shows the same values as curves_json, but with the temperature rounded to whole kelvin and the
// functions to four decimals; use the JSON for exact numbers.
void print_functions(const CurveFunctions& functions, std::ostream& out) {
    out << "     ct   weight   spread   offset\n";
    for (std::size_t k = 0; k < functions.knot_mired.size(); ++k) {
        char text[100];
        std::snprintf(text, sizeof text, "%7.0f  %7.4f  %7.4f  %7.4f\n", 1e6 / functions.knot_mired[k],
                      functions.weight[k], functions.spread[k], functions.offset[k]);
        out << text;
    }
}

}  // namespace

// `scaled` holds the fit's parameters, not values at the knots; the layout turns them into
// functions first, so it must be the layout they were fitted with.
ordered_json curves_json(const ParameterLayout& layout, const std::vector<double>& scaled) {
    const CurveFunctions functions = layout.functions(scaled);
    ordered_json points = ordered_json::array();
    for (std::size_t k = 0; k < functions.knot_mired.size(); ++k) {
        const double mired = functions.knot_mired[k];
        points.push_back({{"ct", 1e6 / mired},
                          {"mired", mired},
                          {"weight", functions.weight[k]},
                          {"spread", functions.spread[k]},
                          {"offset", functions.offset[k]}});
    }
    return points;
}

// Relies on the final fit being the last one, and so on there being at least one fit.
ordered_json final_curves_json(const TuneOutcome& outcome) {
    ordered_json curves = ordered_json::object();
    const FittedTuning& final_fit = outcome.fits.back();
    curves["shared"] = curves_json(outcome.layout, final_fit.shared);
    // With a switch, "shared" holds the outdoor functions and "indoor" is added beside it; without
    // one there is no "indoor" key.
    if (final_fit.lux_switch) {
        curves["indoor"] = curves_json(outcome.layout, final_fit.lux_switch->indoor);
    }
    for (std::size_t s = 0; s < outcome.sets.size(); ++s) {
        // An empty list means the set was not refined alone, and it then gets no entry of its own.
        // per_set needs an element for each set, even where that element is empty.
        if (!final_fit.per_set[s].empty()) {
            curves[outcome.sets[s].name] = curves_json(outcome.layout, final_fit.per_set[s]);
        }
    }
    return curves;
}

ordered_json tune_report_json(const TuneOutcome& outcome) {
    ordered_json sets = ordered_json::array();
    for (const auto& set : outcome.sets) {
        // A set without a curve file gets a null "curve", so the key is present for every set.
        sets.push_back({{"name", set.name},
                        {"pipeline", set.files.pipeline.string()},
                        {"frames", set.files.frames.string()},
                        {"curve", set.files.curve ? ordered_json(set.files.curve->string()) : ordered_json()},
                        {"stills", set.frames.stills.size()}});
    }
    ordered_json rows = ordered_json::array();
    for (const Row& row : rows_of(outcome)) {
        rows.push_back(row_json(row));
    }
    // The text under "after" tells a reader which errors the rows hold, so it depends on the same
    // test that after_errors uses to choose them.
    return {{"sets", sets},
            {"after", cross_validated(outcome) ? "held out: each group scored by the fit that never saw it"
                                               : "final fit, on the stills it was fitted to"},
            {"rows", rows},
            {"fits", fits_json(outcome)},
            {"curves", final_curves_json(outcome)},
            {"scenes", scenes_json(outcome)}};
}

report::TuneReport tune_sections_report(const TuneOutcome& outcome, const std::vector<nlohmann::json>& tuned) {
    report::TuneReport report;
    report.held_out_key = "group";
    for (const Row& row : rows_of(outcome)) {
        // The group rows alone go into this report; the sets, pairs, clamped labels and total are
        // skipped.
        if (row.key == "group") {
            report.groups.push_back(
                {row.value, summarise(row.before, degree_thresholds), summarise(row.after, degree_thresholds)});
        }
    }
    // One set of starting functions is the baseline for every set's sources.
    const CurveFunctions start = outcome.layout.functions(outcome.layout.start());
    // tuned[s] is matched with sets[s] by position, and the shorter list ends the loop.
    for (std::size_t s = 0; s < tuned.size() && s < outcome.sets.size(); ++s) {
        for (const report::LightSourceMark& source : report::configured_light_sources(tuned[s])) {
            const auto kelvin = kelvin_of_light_name(source.name);
            if (!kelvin) {
                continue;  // only sources named by a temperature have a place on the axis
            }
            // The functions are evaluated over mired, not kelvin: a source named for 4000 K is
            // looked up at 250 mired. Each entry then pairs the starting weight and spread at that
            // point with the source's configured ones.
            const double mired = mired_of_kelvin(*kelvin);
            report.sources.push_back({source.name, source.set, *kelvin, start.weight_at(mired), source.weight,
                                      start.spread_at(mired), source.spread, outcome.sets[s].name});
        }
    }
    // The report's switch stays unset when the final fit has none. The order matters: the indoor
    // functions come first, then the shared ones, which serve as the outdoor set.
    if (const auto& choice = outcome.fits.back().lux_switch) {
        report.lux_switch = report::TunedSwitch{choice->threshold_lux, choice->extend_mired,
                                                knot_values(outcome.layout.functions(choice->indoor)),
                                                knot_values(outcome.layout.functions(outcome.fits.back().shared))};
    }
    return report;
}

void print_tune_report(const TuneOutcome& outcome, std::ostream& out) {
    // The heading follows the same choice as the after columns, so errors on fitted stills are not
    // presented as held out.
    out << (cross_validated(outcome) ? "Held-out angular error (degrees), starting tuning -> tuned\n"
                                     : "Angular error on the fitted stills (degrees; not held out), starting -> tuned\n");
    out << "row       value                     n  median          mean            p90             p (Wilcoxon)\n";
    for (const Row& row : rows_of(outcome)) {
        print_summary_pair(row, out);
    }
    const FittedTuning& final_fit = outcome.fits.back();
    // Without a switch one set of functions covers all light levels, so a single table is printed
    // and the rest is skipped.
    if (!final_fit.lux_switch) {
        out << "\nFinal fit against colour temperature:\n";
        print_functions(outcome.layout.functions(final_fit.shared), out);
        return;
    }
    char text[200];
    std::snprintf(text, sizeof text, "\nFinal fit: indoor below %g lux, outdoor from there on; sources reach %g mired "
                  "past the curve's ends\n", final_fit.lux_switch->threshold_lux, final_fit.lux_switch->extend_mired);
    out << text << "Indoor set against colour temperature:\n";
    // Both tables use the same layout; only the parameter list differs, the switch's own for
    // indoor and the shared one for outdoor.
    print_functions(outcome.layout.functions(final_fit.lux_switch->indoor), out);
    out << "Outdoor set against colour temperature:\n";
    print_functions(outcome.layout.functions(final_fit.shared), out);
}

}  // namespace host
