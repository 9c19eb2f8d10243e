// The values that blocks document for their string in-ports, for warnings about unknown ones.
#pragma once

#include <string>
#include <vector>

namespace host {

struct DocumentedValues {
    std::string block_type;
    std::string port;
    std::vector<std::string> values;
    std::string otherwise;  // what the block does with any other value
};

// The documented values of `port` of blocks of `block_type`; null when it documents none.
const DocumentedValues* documented_values(const std::string& block_type, const std::string& port);

}  // namespace host
