// The difference between two decoded frame lines, for comparing the two frame decoders.
#pragma once

#include <string>

#include "run/frame_decoder.h"
#include "run/port_value_codec.h"

namespace lumenta_test {

// Empty when `a` and `b` ask for the same cycle (port values compared in their JSON form,
// which is exact for floats), else what differs first.
inline std::string frame_difference(const host::Frame& a, const host::Frame& b) {
    if (a.sleep_ms != b.sleep_ms) {
        return "sleep_ms";
    }
    if (a.truth != b.truth || a.truth_rgb != b.truth_rgb || a.meta != b.meta) {
        return "truth or meta";
    }
    if (a.reconfigure.size() != b.reconfigure.size() || a.in.size() != b.in.size()) {
        return "the number of reconfigurations or deliveries";
    }
    for (std::size_t i = 0; i < a.reconfigure.size(); ++i) {
        if (a.reconfigure[i].block != b.reconfigure[i].block ||
            a.reconfigure[i].config.tree() != b.reconfigure[i].config.tree()) {
            return "reconfiguration " + std::to_string(i);
        }
    }
    for (std::size_t i = 0; i < a.in.size(); ++i) {
        const host::FrameDelivery& x = a.in[i];
        const host::FrameDelivery& y = b.in[i];
        if (x.block != y.block || x.port != y.port || !(x.type == y.type) ||
            host::encode_port_value(x.type, x.value.get()).dump() != host::encode_port_value(y.type, y.value.get()).dump()) {
            return "delivery " + std::to_string(i) + " (" + x.block + "." + x.port + ")";
        }
    }
    return "";
}

}  // namespace lumenta_test
