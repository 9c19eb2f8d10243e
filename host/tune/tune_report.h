// The report of a tune: per group, per set and overall, the error before and after (held out
// when cross-validating), a paired test, and the fitted functions against colour temperature.
#pragma once

#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "report/tune_sections.h"
#include "tune/fit_plan.h"
#include "tune/fitting.h"
#include "tune/labelled_set.h"
#include "tune/source_model.h"

namespace host {

// The angular error of every still (per set, per still) under each tuning.
struct TuneErrors {
    std::vector<std::vector<double>> before;    // the starting tuning
    std::vector<std::vector<double>> held_out;  // the fit that never saw the still's group; empty without folds
    std::vector<std::vector<double>> final;     // the final fit
};

struct TuneOutcome {
    const std::vector<LabelledSet>& sets;
    const std::vector<FitPlan>& plans;
    const std::vector<FittedTuning>& fits;  // one per plan, the final one last
    const ParameterLayout& layout;
    const TuneErrors& errors;
};

// tune-report.json's content; it holds no times, so equal inputs give an equal report.
nlohmann::ordered_json tune_report_json(const TuneOutcome& outcome);

// The same as tables for the terminal.
void print_tune_report(const TuneOutcome& outcome, std::ostream& out);

// The functions of `scaled` at each knot, for the report and the parameters.
nlohmann::ordered_json curves_json(const ParameterLayout& layout, const std::vector<double>& scaled);

// The curves of the final fit: "shared", and one per set that was refined alone.
nlohmann::ordered_json final_curves_json(const TuneOutcome& outcome);

// The tune's sections of the HTML report: per group its stills' error before and after (held
// out when cross-validating), and per set the light sources of `tuned` (its AWB configuration of
// the final fit, one per set) against the starting functions at each source's colour temperature.
report::TuneReport tune_sections_report(const TuneOutcome& outcome, const std::vector<nlohmann::json>& tuned);

}  // namespace host
