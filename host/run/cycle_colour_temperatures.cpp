// The colour temperature of the gains each white-balance block wrote in a cycle, for its output line.
#include "run/cycle_colour_temperatures.h"

#include <nlohmann/json.hpp>

#include "lumenta/datatype.h"
#include "lumenta/well_known_types.h"
#include "run/light_source_locus.h"

namespace host {

// Walks the written port values in order, passes over those of other types or of blocks without a
// locus, and estimates the rest against their block's locus.
nlohmann::ordered_json cycle_colour_temperatures(const std::vector<StageRecorder::Written>& written,
                                                 const LociByBlock& loci) {
    const Lumenta::Datatype gains_type(Lumenta::DatatypeOf<awb_gains>::value);
    nlohmann::ordered_json temperatures = nlohmann::ordered_json::object();
    for (const auto& port : written) {
        if (port.type != gains_type) {
            continue;
        }
        // The block name is the text before the first dot: "awb.gains" looks up "awb".
        const auto locus = loci.find(port.port.substr(0, port.port.find('.')));
        if (locus == loci.end()) {
            continue;
        }
        // The cast is valid only because the type check above has already let through nothing but
        // awb_gains.
        const auto estimate = gains_colour_temperature(*static_cast<const awb_gains*>(port.value.get()), locus->second);
        if (estimate) {
            temperatures[port.port] = {{"kelvin", estimate->kelvin}, {"distance", estimate->distance}};
        }
    }
    return temperatures;
}

}  // namespace host
