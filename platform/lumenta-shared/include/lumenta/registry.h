// Block registry: block type names and the factories that make blocks of each type.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "lumenta/block.h"
#include "lumenta/block_configuration.h"

namespace Lumenta {

// Tools the host hands to every factory; opaque to blocks.
class InitTools {
public:
    InitTools() = default;
};

using BlockFactory =
    std::function<std::unique_ptr<Block>(std::string, const BlockConfiguration&, const InitTools&)>;

class IRegistry {
public:
    virtual ~IRegistry() = default;
    virtual bool register_factory(const std::string& type_name, BlockFactory factory) = 0;

    // Registers a stateless factory that constructs T from the instance name and the
    // configuration, unchanged.
    template <typename T>
    bool register_block(const std::string& type_name) {
        return register_factory(type_name, [](std::string name, const BlockConfiguration& config,
                                              const InitTools&) -> std::unique_ptr<Block> {
            return std::make_unique<T>(std::move(name), config);
        });
    }
};

// The host's registry. A second registration of a type name is refused (returns false).
// Per process, not per pipeline: pipelines on several threads may create blocks through one
// registry at once once it is filled (create() only reads it).
class Registry : public IRegistry {
public:
    bool register_factory(const std::string& type_name, BlockFactory factory) override;

    // Type names in registration order.
    const std::vector<std::string>& type_names() const { return type_names_; }
    bool has_type(const std::string& type_name) const;
    // Throws std::invalid_argument for an unknown type; what the factory throws passes through.
    std::unique_ptr<Block> create(const std::string& type_name, const std::string& instance_name,
                                  const BlockConfiguration& config, const InitTools& tools = InitTools()) const;
    // Drops every factory; call it before the plug-in that made them is unloaded.
    void clear();

private:
    std::vector<std::string> type_names_;
    std::map<std::string, BlockFactory> factories_;
};

}  // namespace Lumenta
