// Configuration keys a block was given but never read, with the nearest key it did read.
#pragma once

#include <string>
#include <vector>

#include "lumenta/block_configuration.h"

namespace host {

// One message per root key of `given` that the block `block` did not read while it was built
// or reconfigured with it: "awb: configuration key 'half_time_mapp' is not used (did you
// mean 'half_time_map'?)". Members nested in a key the block read are not looked at.
std::vector<std::string> unused_key_messages(const std::string& block, const Lumenta::BlockConfiguration& given);

}  // namespace host
