// Static default configurations, built when the library is loaded.
#include "default_configurations.h"

namespace algos::common {

const Lumenta::BlockConfiguration analyzer_defaults{{"imagetool_debug", false}};
const Lumenta::BlockConfiguration overlay_defaults{{"max_runs_per_second", 15.0}, {"overlay_fmt", ""}};

}  // namespace algos::common
