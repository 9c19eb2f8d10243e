// Static default configurations, built when the library is loaded.
#include "default_configurations.h"

namespace algos::common {

const Lumenta::BlockConfiguration analyzer_defaults{{"imagetool_debug", false}};
const Lumenta::BlockConfiguration overlay_defaults{
    {"max_runs_per_second", static_cast<double>(overlay_default_max_runs_per_second)},
    {"overlay_fmt", overlay_default_fmt}};

}  // namespace algos::common
