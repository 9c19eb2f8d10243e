// The debug overlay block: one debug text per accepted frame, built from a compiled template.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "lumenta/block.h"
#include "lumenta/port.h"
#include "lumenta_algo_tools/algo_helpers"
#include "overlay/overlay_template.h"

// Registered as "DebugOverlayCommon". At a limited rate, on new frame time stamps, evaluates
// its template against the debug-data store and publishes the text to the status entry
// "DYNAMIC_TEXT_IS" + (channel + 1) and to the store key "finalized_debug_overlay".
class DebugOverlay : public Lumenta::Block {
public:
    DebugOverlay(std::string name, const Lumenta::BlockConfiguration& config);
    ~DebugOverlay() override;

    bool run() override;
    void reconfigure(const Lumenta::BlockConfiguration& new_config,
                     const Lumenta::BlockConfiguration& previous_config) override;

    // Exposure times, gains and override marker of one or two exposures, from the store.
    std::string exposure_info_text() const;
    // F-number and a marker for a switched-off iris, from the store.
    std::string iris_info_text() const;

private:
    bool create_dynamic_text_cache();
    bool ensure_tonemapping_cache();
    std::string overlay_text(const DebugDataInternal& store) const;

    Lumenta::InPort<frame_timestamp>* frame_timestamp_in;  // owned by the base
    AlgoHelpers::TimestampTimer timer;                      // limits the rate of published texts
    const std::uint64_t max_overlay_length;                 // length of the text status entry
    bool overlay_too_long_reported;                         // length warning logged since last reconfigure
    std::int32_t channel;                                   // numbers the status entry names
    std::unique_ptr<StatusCache> dynamic_text_cache;        // receives the text; null while disabled
    std::unique_ptr<StatusCache> tonemapping_cache;         // read for "tonemapping_info"; made on first use
    bool disabled;                                          // run does nothing, for the block's whole life
    algos::common::OverlayItems overlay_items;                             // the compiled template
};
