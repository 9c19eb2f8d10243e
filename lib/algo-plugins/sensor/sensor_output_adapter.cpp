// Block "SensorOutputAdapter": republishes the records of one or two sensor exposures as "long"/"short".
#include "sensor/sensor_output_adapter.h"

#include <stdexcept>

#include "lumenta_algo_tools/debug_data.h"
#include "common/port_factory.h"

namespace {

using algos::common::make_inport;
using algos::common::make_outport;

// Exposure i is published under entry i.
std::vector<std::string> exposure_names(int nbr_exposures) {
    // The name of exposure 0 depends on the count: it is "long" beside a second exposure but
    // "short" when alone.
    if (nbr_exposures == 2) {
        return {"long", "short"};
    }
    return {"short"};
}

// Copies the in-port's current record into the out-port; nothing while no record has arrived.
template <typename T>
void copy_record(const Lumenta::InPort<T>& in, Lumenta::OutPort<T>& out) {
    if (const T* record = in.get_data()) {
        out.write(*record);
    }
}

template <typename T>
void copy_if_triggered(const Lumenta::InPort<T>& in, Lumenta::OutPort<T>& out) {
    if (in.is_triggered()) {
        copy_record(in, out);
    }
}

// An untriggered record is copied too, unless the out-port already offers that very object.
template <typename T>
void copy_unless_offered(const Lumenta::InPort<T>& in, Lumenta::OutPort<T>& out) {
    // This compares addresses, not values. Two null pointers compare equal, and copy_record would
    // write nothing for them anyway.
    if (in.is_triggered() || out.get_data() != in.get_data()) {
        copy_record(in, out);
    }
}

}  // namespace

SensorOutputAdapter::SensorOutputAdapter(std::string name, const Lumenta::BlockConfiguration& config)
    : Lumenta::Block(std::move(name), config) {
    discard_short_in = add_inport(make_inport<bool>("discard_short_in"));
    debug_data().add_block(*this, config, Lumenta::BlockConfiguration());
    // Must run before the ports are made: it checks and stores the count that the loop below uses.
    // The qualified name calls this class's version without virtual dispatch.
    SensorOutputAdapter::reconfigure(config, Lumenta::BlockConfiguration());
    const std::vector<std::string> names = exposure_names(nbr_exposures);
    for (int i = 0; i < nbr_exposures; ++i) {
        add_exposure_ports(i, names[i]);
    }
    discard_short = false;
}

SensorOutputAdapter::~SensorOutputAdapter() = default;

// Index 0 with the name "long" gives "sensor_exposure0_in" and "sensor_exposure_long_out". The
// four vectors grow together, so one index means the same exposure in each of them.
void SensorOutputAdapter::add_exposure_ports(int index, const std::string& exposure_name) {
    const std::string in_suffix = std::to_string(index) + "_in";
    const std::string out_suffix = "_" + exposure_name + "_out";
    exposure_in.push_back(add_inport(make_inport<sensor_exposure>("sensor_exposure" + in_suffix)));
    exposure_out.push_back(add_outport(make_outport<sensor_exposure>("sensor_exposure" + out_suffix)));
    raw_properties_in.push_back(add_inport(make_inport<sensor_raw_properties>("sensor_raw_properties" + in_suffix)));
    raw_properties_out.push_back(
        add_outport(make_outport<sensor_raw_properties>("sensor_raw_properties" + out_suffix)));
}

void SensorOutputAdapter::reconfigure(const Lumenta::BlockConfiguration& new_config,
                                      const Lumenta::BlockConfiguration& /*previous_config*/) {
    const int count = new_config.getInt("nbr_exposures");
    // Checked before anything is stored, so a refused configuration leaves the previous count in
    // force.
    if (count != 1 && count != 2) {
        throw std::runtime_error("Only supporting 1 or 2 exposures");
    }
    // The per-exposure ports are created after the first call, for the count it stored.
    const bool ports_created = !exposure_in.empty();
    if (ports_created && count != nbr_exposures) {
        throw std::invalid_argument("nbr_exposures cannot change after construction: the block has ports for " +
                                 std::to_string(nbr_exposures) + " exposures, asked for " + std::to_string(count));
    }
    nbr_exposures = count;
}

bool SensorOutputAdapter::run() {
    if (discard_short_in->is_triggered()) {
        // Only the ports of exposure 0 exist here, while publish_exposure0_on_both indexes the
        // second element of the out-port vectors. Refusing the trigger keeps discard_short false
        // for a single exposure.
        if (nbr_exposures == 1) {
            throw std::runtime_error("The InPort discard_short should never be connected in single exposure");
        }
        // The value is kept in the member because the trigger is cleared after each run: it
        // applies from this run on, until the port triggers again.
        discard_short = *discard_short_in->get_data();
    }
    if (discard_short) {
        publish_exposure0_on_both();
        return true;
    }
    // Each record passes on its own trigger, so an exposure can be republished in a run where its
    // raw properties are not, and the other way round.
    for (std::size_t i = 0; i < exposure_in.size(); ++i) {
        copy_if_triggered(*exposure_in[i], *exposure_out[i]);
        copy_if_triggered(*raw_properties_in[i], *raw_properties_out[i]);
    }
    return true;
}

// Exposure 0 feeds both out-port pairs; the in-ports of exposure 1 are left untouched.
void SensorOutputAdapter::publish_exposure0_on_both() {
    // When discarding begins, the "short" out-ports may still offer records of exposure 1. The
    // address test replaces them with those of exposure 0 even if nothing triggered in this run.
    copy_unless_offered(*exposure_in[0], *exposure_out[1]);
    copy_unless_offered(*raw_properties_in[0], *raw_properties_out[1]);
    // The "long" pair is written on every such run once a record has arrived, with or without a
    // trigger.
    copy_record(*exposure_in[0], *exposure_out[0]);
    copy_record(*raw_properties_in[0], *raw_properties_out[0]);
}
