// The command line of "calibrate": the shots and the files it writes.
#include <CLI/CLI.hpp>

#include <vector>

#include "base/number_text.h"
#include "base/usage_error.h"
#include "calibrate/calibrate_command.h"

namespace host::calibrate {

namespace {

// Splits at the first comma, so "2500,8000" gives 2500 K to 8000 K. A missing comma, a part that
// is no finite number and a range out of bounds all end in the same usage error.
CurveSpan extension_of(const std::string& text) {
    const std::size_t comma = text.find(',');
    if (comma != std::string::npos) {
        const std::optional<double> low = finite_number_of(text.substr(0, comma));
        const std::optional<double> high = finite_number_of(text.substr(comma + 1));
        // Both optionals are tested before they are dereferenced. The outer limits are allowed
        // values themselves, but equal temperatures are refused, as they would span nothing.
        if (low && high && *low >= lowest_light_kelvin && *low < *high && *high <= highest_light_kelvin) {
            return {*low, *high};
        }
    }
    // The message spells out 1000 and 100000, so it has to change along with lowest_light_kelvin
    // and highest_light_kelvin.
    throw UsageError("--extend expects two temperatures K1,K2 in kelvin, 1000 <= K1 < K2 <= 100000, got \"" + text +
                     "\"");
}

}  // namespace

// The options are bound by reference, so `options` must outlive the returned command line.
CommandLine calibrate_command_line(CalibrateOptions& options) {
    // The 3 deviations, 3500 K and 5500 K in this text repeat outlier_deviations,
    // usable_below_kelvin and usable_above_kelvin from curve_fit.h; keep them in step.
    CommandLine line(
        "calibrate", "INPUT...",
        "Fits a sensor's white-point curve (R/G and B/G of grey against colour temperature) to\n"
        "shots of a grey card under lights of known temperature: a smoothing spline of each ratio\n"
        "in mired, its smoothing chosen by leave-one-out, monotone over the measured range. Prints\n"
        "each shot's distance from the curve; a shot more than 3 robust deviations from the curve\n"
        "fitted without it (a mislabelled light) is an outlier and left out. Needs three distinct\n"
        "temperatures, one below 3500 K and one above 5500 K (or --extend beyond them).\n"
        "docs/tuning.md describes the method.\n"
        "\n"
        "  INPUT               frame lines (stats --grey output): each line with a \"truth\" is a\n"
        "                      shot, its \"rgb\" the card and meta.KEY its kelvin; or a .csv file\n"
        "                      with the columns ct, r_over_g, b_over_g");
    CLI::App& app = line.app();
    app.add_option("inputs", options.inputs, "the shots");
    add_text_option(app, "-o", options.curve_out, "CURVE.json",
                    "the curve as tune and stats --curve read it: knots at the measured\n"
                    "temperatures and at most 5 mired apart between them");
    add_text_option(app, "--pipeline-out", options.pipeline_out, "FILE",
                    "a starting pipeline for tune: an AWB block \"awb\" whose indoor and\n"
                    "outdoor light sources lie on the curve");
    // The default named in the help is the initial value of ct_key in CalibrateOptions.
    add_text_option(app, "--ct-key", options.ct_key, "KEY", "the meta key of the colour temperature (default: ct)");
    add_text_option(app, "--report", options.report, "FILE", "an HTML page of the shots, the curve and the light sources");
    // Goes through extension_of, so options.extend only ever receives a checked range from here.
    // Without the option it stays empty and span_of keeps the measured range.
    add_value_option(
        app, "--extend", [&options](const std::string& text) { options.extend = extension_of(text); }, "K1,K2",
        "continue the curve beyond the measured temperatures to K1 and K2\n"
        "kelvin (a straight line in mired), marked \"extrapolated\" in the file");
    return line;
}

}  // namespace host::calibrate
