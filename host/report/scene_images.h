// Small pictures of the scenes' images for the scenes table, when the lines name their image
// files (meta "image", as stats writes it), white-balanced with the run's gains.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "run_figures.h"
#include "scenes_section.h"

namespace host::report {

// Longest side of a scene's picture, in pixels.
constexpr unsigned scene_image_side = 96;

// Scene -> a "data:image/png;base64," address of its worst line's image under that line's
// gains, for the scenes whose image can be read; read on all cores.
std::map<std::string, std::string> scene_images(const std::vector<SceneRow>& rows,
                                                const std::vector<CycleRecord>& cycles);

}  // namespace host::report
