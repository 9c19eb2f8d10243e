// The section of a tune that fitted a lux switch: the threshold, the extent past the curve's
// ends, and the indoor and outdoor sets' functions at each knot.
#include "report/tune_switch_section.h"

#include <cstddef>

#include "report/svg_plot.h"

namespace host::report {

namespace {

std::string cells(const KnotValues& knot) {
    return "<td>" + label_number(knot.weight, 3) + "</td><td>" + label_number(knot.spread, 4) + "</td><td>" +
           label_number(knot.offset, 4) + "</td>";
}

}  // namespace

std::string tune_switch_section(const TunedSwitch& tuned) {
    std::string rows;
    for (std::size_t k = 0; k < tuned.indoor.size() && k < tuned.outdoor.size(); ++k) {
        rows += "<tr><td>" + label_number(tuned.indoor[k].kelvin, 0) + "</td>" + cells(tuned.indoor[k]) +
                cells(tuned.outdoor[k]) + "</tr>";
    }
    return "<p>Indoor set below <span id=\"lux-threshold\">" +
           label_number(tuned.threshold_lux, 0) + "</span> lux, outdoor set from there on; sources reach " +
           label_number(tuned.extend_mired, 0) +
           " mired past the curve's ends.</p><table class=\"switch-functions\"><thead><tr><th rowspan=\"2\">ct "
           "(K)</th><th colspan=\"3\">indoor</th><th colspan=\"3\">outdoor</th></tr><tr><th>weight</th><th>spread</th>"
           "<th>offset</th><th>weight</th><th>spread</th><th>offset</th></tr></thead><tbody>" +
           rows + "</tbody></table>";
}

}  // namespace host::report
