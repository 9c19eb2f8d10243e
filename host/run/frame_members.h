// Reading the members of a frame line from their JSON values, for both frame decoders.
#pragma once

#include <string>

#include <nlohmann/json_fwd.hpp>

#include "lumenta/pipeline.h"
#include "run/frame.h"

namespace host {

// Reads member `key` of a frame line into `frame` (see decode_frame). Throws
// std::invalid_argument saying what is wrong, named by the member.
void read_frame_member(const std::string& key, const nlohmann::json& value, const Lumenta::Pipeline& pipeline,
                       Frame& frame);

// Entry `key` ("block.port") of "in" with its value in the JSON form of the port's data type. Throws
// std::invalid_argument naming the entry and what is wrong inside the value.
FrameDelivery read_delivery(const std::string& key, const nlohmann::json& value, const Lumenta::Pipeline& pipeline);

}  // namespace host
