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

// `error` of a block built or reconfigured with `given`; when it says that a key is missing
// ("configuration key 'half_time_map' is missing") and `given` has a root key near it that is
// another, that key follows: "...; the configuration has 'half_time_mapp'".
std::string with_missing_key_hint(const std::string& error, const Lumenta::BlockConfiguration& given);

}  // namespace host
