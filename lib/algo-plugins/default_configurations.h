// Static default configurations that blocks combine with their host configuration.
#pragma once

#include "lumenta/block_configuration.h"

namespace algos::common {

// "imagetool_debug" = false; the AWB block constructs from analyzer_defaults + host configuration.
extern const Lumenta::BlockConfiguration analyzer_defaults;
// "max_runs_per_second" = 15.0, "overlay_fmt" = ""; the debug overlay registers with it.
extern const Lumenta::BlockConfiguration overlay_defaults;

}  // namespace algos::common
