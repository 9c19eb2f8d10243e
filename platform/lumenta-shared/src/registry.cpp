// Block registry: factories by type name, in registration order.
#include "lumenta/registry.h"

#include <stdexcept>
#include <utility>

namespace Lumenta {

// Keeps block factories in a map for lookup and their names in a vector for the order of
// registration; registering and clearing change both together. A refused registration is told by
// returning false, while creating a block throws for an unknown type and for a factory that
// returns null.
bool Registry::register_factory(const std::string& type_name, BlockFactory factory) {
    // The first factory of a name stays: registering the name again changes nothing.
    if (type_name.empty() || !factory || has_type(type_name)) {
        return false;
    }
    factories_.emplace(type_name, std::move(factory));
    type_names_.push_back(type_name);
    return true;
}

bool Registry::has_type(const std::string& type_name) const { return factories_.count(type_name) != 0; }

std::unique_ptr<Block> Registry::create(const std::string& type_name, const std::string& instance_name,
                                        const BlockConfiguration& config, const InitTools& tools) const {
    const auto factory = factories_.find(type_name);
    if (factory == factories_.end()) {
        throw std::invalid_argument("unknown block type '" + type_name + "'");
    }
    std::unique_ptr<Block> block = factory->second(instance_name, config, tools);
    if (block == nullptr) {
        throw std::runtime_error("factory of block type '" + type_name + "' made no block");
    }
    return block;
}

void Registry::clear() {
    factories_.clear();
    type_names_.clear();
}

}  // namespace Lumenta
