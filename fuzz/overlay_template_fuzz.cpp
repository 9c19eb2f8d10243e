// Fuzz target: an overlay template compiled by the debug overlay block and evaluated, twice,
// against a debug-data store holding a few values of any kind.
//
// Input: the template, a NUL byte, then the store's values (see store_values). The block may
// refuse the template with a standard exception, and a run may fail with one for a value the
// store lacks or holds in another kind; anything else that goes wrong is a finding.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <fuzzer/FuzzedDataProvider.h>
#include <nlohmann/json.hpp>

#include "block_harness.h"
#include "overlay/debug_overlay.h"
#include "fuzz_support.h"
#include "lumenta_algo_tools/debug_data.h"
#include "lumenta_algo_tools/status_cache.h"

namespace {

// What the built-in texts read, and two keys a template may name.
const char* const store_keys[] = {
    "dual_exposure", "discard_short", "ll_mode", "exposure0", "exposure1", "exposure0_time", "exposure1_time",
    "exposure0_gain", "exposure1_gain", "override_exposure_enabled", "f_number", "iris_enabled", "gain", "k",
};

std::string short_text(FuzzedDataProvider& input) { return input.ConsumeRandomLengthString(40); }

// Per key one byte chooses absent, int, float, bool, string or list of floats; the value follows.
void store_values(FuzzedDataProvider& input, DebugDataInternal& store) {
    for (const char* key : store_keys) {
        switch (input.ConsumeIntegralInRange<int>(0, 5)) {
            case 1:
                store.set_value(key, input.ConsumeIntegral<int>());
                break;
            case 2:
                store.set_value(key, input.ConsumeFloatingPoint<float>());
                break;
            case 3:
                store.set_value(key, input.ConsumeBool());
                break;
            case 4:
                store.set_value(key, short_text(input));
                break;
            case 5: {
                std::vector<float> values(input.ConsumeIntegralInRange<std::size_t>(0, 8));
                for (float& value : values) {
                    value = input.ConsumeFloatingPoint<float>();
                }
                store.set_value(key, values);
                break;
            }
            default:
                break;
        }
    }
}

void run_at(DebugOverlay& overlay, std::int64_t time_us) {
    lumenta_test::push(overlay, "frame_timestamp_in", frame_timestamp{time_us, 0});
    try {
        lumenta_test::run(overlay);
    } catch (const std::exception&) {
        // A value missing from the store, or of another kind: the run reports it.
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::initialise();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input_text(reinterpret_cast<const char*>(data), size);
    const std::size_t end_of_template = input_text.find('\0');
    const std::string fmt = input_text.substr(0, end_of_template);
    const std::size_t values_start = end_of_template == std::string::npos ? size : end_of_template + 1;
    FuzzedDataProvider input(data + values_start, size - values_start);

    DebugDataInternal& store = DebugDataInternal::get_instance();
    store.clear();
    StatusCache::clear_all();
    store_values(input, store);
    const Lumenta::BlockConfiguration config(nlohmann::json{{"channel", 0}, {"overlay_fmt", fmt}});
    try {
        DebugOverlay overlay("fuzz_overlay", config);
        run_at(overlay, 0);
        overlay.reconfigure(config, config);
        run_at(overlay, 1000000);
    } catch (const std::exception&) {
        // A template the block refuses (too long, a number too large for an int).
    } catch (...) {
        fuzz::non_standard_exception("the debug overlay");
    }
    return 0;
}
