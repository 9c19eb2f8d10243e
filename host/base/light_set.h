// The two light-source sets of an AWB configuration.
#pragma once

namespace host {

// The "indoor" and "outdoor" subtrees, each chosen by its automatic mode.
enum class LightSet { indoor, outdoor };

}  // namespace host
