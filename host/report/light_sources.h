// The AWB's light sources from a pipeline file, and a white-point curve from its file.
#pragma once

#include <string>
#include <vector>

#include "run/pipeline_file.h"
#include "run_figures.h"

namespace host::report {

// The AWB block of the pipeline: the one named `awb_block`, or the first of type "AWB" when
// the name is empty. Throws std::runtime_error naming the file when there is none.
const BlockEntry& find_awb_block(const PipelineLayout& pipeline, const std::filesystem::path& file,
                                 const std::string& awb_block);

// The indoor and outdoor sets of an AWB configuration ("indoor"/"outdoor" objects or dotted
// keys "indoor.wb_r" ...). Throws std::runtime_error naming the key that is malformed.
std::vector<LightSourceMark> configured_light_sources(const nlohmann::json& config);

// The knots of a curve file, read by read_white_point_curve, with their points on the 1/512
// scale. Throws std::runtime_error naming the file and what is wrong.
std::vector<CurveKnot> read_curve_knots(const std::string& path);

}  // namespace host::report
