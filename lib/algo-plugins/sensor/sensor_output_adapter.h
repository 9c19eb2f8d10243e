// Block "SensorOutputAdapter": republishes the records of one or two sensor exposures as "long"/"short".
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "lumenta/block.h"
#include "lumenta/port.h"

class SensorOutputAdapter : public Lumenta::Block {
public:
    SensorOutputAdapter(std::string name, const Lumenta::BlockConfiguration& config);
    ~SensorOutputAdapter() override;

    bool run() override;
    // Reads "nbr_exposures". The ports exist for the count read at construction, so a later
    // call that asks for another count is refused and the block keeps its count.
    void reconfigure(const Lumenta::BlockConfiguration& new_config,
                     const Lumenta::BlockConfiguration& previous_config) override;

private:
    void add_exposure_ports(int index, const std::string& exposure_name);
    void publish_exposure0_on_both();

    std::int32_t nbr_exposures = 0;
    bool discard_short = false;
    Lumenta::InPort<bool>* discard_short_in = nullptr;
    std::vector<Lumenta::InPort<sensor_exposure>*> exposure_in;
    std::vector<Lumenta::OutPort<sensor_exposure>*> exposure_out;
    std::vector<Lumenta::InPort<sensor_raw_properties>*> raw_properties_in;
    std::vector<Lumenta::OutPort<sensor_raw_properties>*> raw_properties_out;
};
