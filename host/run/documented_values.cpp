// The values that blocks document for their string in-ports, for warnings about unknown ones.
#include "run/documented_values.h"

namespace host {

namespace {

// As docs/blocks.md lists them; a test keeps the two in step.
const std::vector<DocumentedValues> all_documented_values = {
    {"AWB",
     "ZENTA_WhiteBalance",
     {"auto_indoor", "auto_outdoor", "hold", "manual", "fixed_outdoor1", "fixed_outdoor2", "fixed_indoor",
      "fixed_fluor1", "fixed_fluor2"},
     "the block takes it as auto_indoor"},
};

}  // namespace

const DocumentedValues* documented_values(const std::string& block_type, const std::string& port) {
    for (const auto& entry : all_documented_values) {
        if (entry.block_type == block_type && entry.port == port) {
            return &entry;
        }
    }
    return nullptr;
}

}  // namespace host
