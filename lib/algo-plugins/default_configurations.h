// Static default configurations that blocks combine with their host configuration.
#pragma once

#include "lumenta/block_configuration.h"

namespace algos::common {

// "imagetool_debug" = false; the AWB block constructs from analyzer_defaults + host configuration.
extern const Lumenta::BlockConfiguration analyzer_defaults;
// The debug overlay's defaults: its reconfigure reads its keys with them, and it registers
// with overlay_defaults, which holds them.
constexpr float overlay_default_max_runs_per_second = 15.0f;
constexpr const char* overlay_default_fmt = "";
extern const Lumenta::BlockConfiguration overlay_defaults;

}  // namespace algos::common
