// The debug overlay block: construction, template compilation on reconfigure, and the per-frame text.
#include "overlay/debug_overlay.h"

#include <stdexcept>
#include <utility>

#include "default_configurations.h"
#include "common/port_factory.h"

namespace {

using algos::common::OverlayItem;
using algos::common::OverlayType;

// Store keys read or written on every frame, made once: longer keys would allocate per use.
const std::string override_key = "override_exposure_enabled";
const std::string finalized_overlay_key = "finalized_debug_overlay";

// "L" when the exposure is overridden, else a space.
const char* override_marker(const DebugDataInternal& store) {
    return store.get<bool>(override_key) ? "L" : " ";
}

// One shown exposure: fillers stand where the dual layout has its second time and gain, so
// the columns line up with it.
std::string single_exposure_text(const char* label, const DebugDataInternal& store) {
    // The blanks match the widths asked for in the dual layout: the six after the time stand for a
    // comma and the second time in width 5, the five after the gain for a comma and the second
    // gain in width 4. The marker then lands in the same column.
    std::string text = label;
    text += store.format("exposure0_time", 0, 5);
    text += "      ) g(";
    text += store.format("exposure0_gain", 1, 4);
    text += "     )";
    text += override_marker(store);
    return text;
}

}  // namespace

// The members that create_dynamic_text_cache reads, the channel and the length limit, are set in
// the initializer list, so they hold before the body calls it. An exception from the first
// reconfigure, such as one for an overlong template, leaves the constructor.
DebugOverlay::DebugOverlay(std::string name, const Lumenta::BlockConfiguration& config)
    : Lumenta::Block(std::move(name), config),
      frame_timestamp_in(add_inport(algos::common::make_inport<frame_timestamp>("frame_timestamp_in"))),
      timer(5.0f),
      max_overlay_length(350),
      overlay_too_long_reported(false),
      channel(config.getInt("channel")),
      disabled(true) {
    debug_data();  // DebugData::enabled is valid once the store exists
    // The status entry is created only when debug data is enabled; otherwise the right-hand side
    // is not evaluated and the cache stays null.
    disabled = !DebugData::enabled || !create_dynamic_text_cache();
    if (disabled) {
        return;
    }
    reconfigure(config, Lumenta::BlockConfiguration());
    debug_data().add_block(*this, algos::common::overlay_defaults + config, Lumenta::BlockConfiguration());
}

DebugOverlay::~DebugOverlay() = default;

// A std::runtime_error from the status entry turns into false, which disables this block instead
// of failing its construction.
bool DebugOverlay::create_dynamic_text_cache() {
    try {
        // Widened so that the largest channel number cannot overflow.
        const std::string entry = "DYNAMIC_TEXT_IS" + std::to_string(std::int64_t{channel} + 1);
        // Channel 0 therefore publishes to "DYNAMIC_TEXT_IS1".
        dynamic_text_cache = std::make_unique<StatusCache>(entry, "DYNAMIC_TEXT", max_overlay_length);
        return true;
    } catch (const std::runtime_error& error) {
        Lumenta::ilog(2) << "Debug overlay disabled: " << error.what();
        return false;
    }
}

void DebugOverlay::reconfigure(const Lumenta::BlockConfiguration& new_config,
                               const Lumenta::BlockConfiguration& /*previous_config*/) {
    // The rate, the length warning and the item list are all set anew here, while the channel and
    // both status entries stay as they are.
    timer.set_max_runs_per_second(
        new_config.getFloat("max_runs_per_second", algos::common::overlay_default_max_runs_per_second));
    overlay_too_long_reported = false;
    // Compilation appends to the list, so without this the new template would follow the old one
    // in every text.
    overlay_items.clear();
    // The callback runs during compilation, once per "tonemapping_info" placeholder. An item of
    // that type thus exists only after the cache does, which lets overlay_text dereference the
    // cache unchecked.
    algos::common::compile_overlay_template(new_config.getString("overlay_fmt", algos::common::overlay_default_fmt),
                                            [this] { return ensure_tonemapping_cache(); }, overlay_items);
}

// Creates the tone-mapping status entry on first use; a failure is retried at the next compilation.
bool DebugOverlay::ensure_tonemapping_cache() {
    if (tonemapping_cache) {
        return true;
    }
    try {
        // The channel number goes in as it is, without the increment used for the text entry:
        // channel 0 reads "TONEMAPPING_IS0".
        tonemapping_cache = std::make_unique<StatusCache>("TONEMAPPING_IS" + std::to_string(channel), "OVERLAY", 32);
        return true;
    } catch (const std::runtime_error& error) {
        Lumenta::ilog(2) << "Skipping tonemapping_info: " << error.what();
        return false;
    }
}

bool DebugOverlay::run() {
    if (disabled) {
        return true;
    }
    const frame_timestamp* stamp = frame_timestamp_in->get_data();
    // The null test comes first, so the timer is asked only with a real stamp. A frame that the
    // timer refuses costs no formatting and leaves the last published text in place.
    if (stamp == nullptr || !timer.tick(stamp->field1, stamp->field2)) {
        return true;
    }
    DebugDataInternal& store = DebugDataInternal::get_instance();
    const std::string text = overlay_text(store);
    // With the limit of 350, a text of 350 characters passes silently and one of 351 is logged,
    // once until the next reconfigure.
    if (text.size() > max_overlay_length && !overlay_too_long_reported) {
        // The status entry clips the text at its length; the store keeps it whole.
        Lumenta::ilog(2) << "Overlay too long, clipping at " << max_overlay_length;
        overlay_too_long_reported = true;
    }
    store.set_value(finalized_overlay_key, text);
    dynamic_text_cache->set(text);
    return true;
}

std::string DebugOverlay::overlay_text(const DebugDataInternal& store) const {
    std::string text;
    // Reserves for the expected maximum to avoid regrowth; it is no cap, and a longer text still
    // comes out whole.
    text.reserve(max_overlay_length);
    for (const OverlayItem& item : overlay_items) {
        switch (item.type) {
        case OverlayType::Text:
            text += item.text;
            break;
        case OverlayType::Value:
            // The store takes precision before width, the reverse of the template: "{gain:6.1}"
            // arrives here as precision 1 and width 6, and a plain "{gain}" as precision 2 and
            // width 0.
            text += store.format(item.text, item.precision, item.width);
            break;
        case OverlayType::ExposureInfo:
            text += exposure_info_text();
            break;
        case OverlayType::IrisInfo:
            text += iris_info_text();
            break;
        case OverlayType::TonemappingInfo:
            text += tonemapping_cache->get();
            break;
        }
    }
    return text;
}

std::string DebugOverlay::exposure_info_text() const {
    const DebugDataInternal& store = DebugDataInternal::get_instance();
    if (!store.get<bool>("dual_exposure")) {
        return single_exposure_text("s exp    t(", store);
    }
    if (store.get<bool>("discard_short")) {
        // Both labels are 11 characters long, as is "s exp    t(", so the time starts in the same
        // column whichever is chosen.
        return single_exposure_text(store.get<int>("ll_mode") == 1 ? "drp s ll t(" : "drop s   t(", store);
    }
    const float exposure1 = store.get<float>("exposure1");
    const float exposure0 = store.get<float>("exposure0");
    std::string text = "ef ";
    // The ratio has one decimal in width 5: exposures of 8 and 2 show as 4.0. With "ef " before it
    // and " t(" after it, this makes the same 11 columns as the single-exposure labels.
    text += DebugDataInternal::format_val(DebugValue(exposure1 / exposure0), 1, 5);
    text += " t(";
    text += store.format("exposure0_time", 0, 5);
    text += ",";
    text += store.format("exposure1_time", 0, 5);
    text += ") g(";
    text += store.format("exposure0_gain", 1, 4);
    text += ",";
    text += store.format("exposure1_gain", 1, 4);
    text += ")";
    text += override_marker(store);
    return text;
}

std::string DebugOverlay::iris_info_text() const {
    const DebugDataInternal& store = DebugDataInternal::get_instance();
    std::string text = "F";
    text += store.format("f_number", 2, 4);
    // A store without the key counts as an enabled iris; only a stored false gives the "L".
    const bool iris_disabled = store.has("iris_enabled") && !store.get<bool>("iris_enabled");
    text += iris_disabled ? "L" : " ";
    return text;
}
