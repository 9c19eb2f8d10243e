// The AWB's result for one scene, from the output lines of a run.
#pragma once

#include <array>
#include <optional>
#include <string>

namespace host::images {

struct SceneResult {
    std::array<double, 3> gains{};                // the AWB's gains
    std::optional<std::array<double, 3>> truth;   // the line's "truth" "rgb", when it has one
};

// The last output line of `file` whose "meta" "scene" is `scene` and that holds gains on
// out-port `block`.awb_gains. Throws std::runtime_error naming the file and the scene when
// there is none or the gains are not finite and above 0.
SceneResult scene_result(const std::string& file, const std::string& scene, const std::string& block);

}  // namespace host::images
