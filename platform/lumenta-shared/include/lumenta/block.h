// Base class of all blocks: a named unit with typed in-ports and out-ports.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "lumenta/block_configuration.h"
#include "lumenta/port.h"
#include "lumenta/pstore.h"

namespace Lumenta {

class Block;

// Host side: runs the block once, then clears the triggers of its in-ports that were created
// with the flag true, also when run() throws (the exception passes on).
bool run_block_once(Block& block);

// Name and data type of one port, for the host's introspection.
struct PortInfo {
    std::string name;
    std::string datatype;
};

class Block {
public:
    Block(std::string name, const BlockConfiguration& config);
    virtual ~Block();
    Block(const Block&) = delete;
    Block& operator=(const Block&) = delete;

    virtual void setup();
    virtual const std::string& get_name() const;
    virtual void set_name(const std::string& name);
    // Null when there is no port of that name.
    virtual InPortProvider* get_inport(const std::string& name);
    // Port names in creation order.
    virtual std::vector<std::string> get_inport_names() const;
    virtual OutPortInternal* get_outport(const std::string& name);
    virtual std::vector<std::string> get_outport_names() const;
    virtual std::vector<Block*> get_blocks() { return {this}; }
    virtual std::vector<std::string> get_internal_connections() const { return {}; }
    virtual std::vector<std::string> get_exported_ports() const { return {}; }
    virtual std::vector<PortInfo> get_inports_info() const;
    virtual std::vector<PortInfo> get_outports_info() const;
    virtual std::vector<PortInfo> get_fdports_info() const;
    virtual void start();
    virtual void stop();
    virtual bool run();
    virtual void reconfigure(const BlockConfiguration& new_config, const BlockConfiguration& previous_config);

    // The block owns the port; the returned pointer stays valid for the block's lifetime.
    // A second port of the same name throws std::invalid_argument.
    template <typename P>
    P* add_inport(std::unique_ptr<P> port) {
        P* raw = port.get();
        adopt_inport(std::move(port));
        return raw;
    }
    template <typename P>
    P* add_outport(std::unique_ptr<P> port) {
        P* raw = port.get();
        adopt_outport(std::move(port));
        return raw;
    }

    PStore& pstore();
    // The configuration the block was constructed with.
    const BlockConfiguration& get_configuration() const { return config_; }
    // The out-ports in the order they were added, for the host's pipeline, which wires every
    // one of them as a block is created without copying their names.
    const std::vector<std::unique_ptr<OutPortInternal>>& outports() const { return outports_; }

private:
    friend bool run_block_once(Block& block);

    void adopt_inport(std::unique_ptr<InPortProvider> port);
    void adopt_outport(std::unique_ptr<OutPortInternal> port);

    std::string name_;
    BlockConfiguration config_;
    std::vector<std::unique_ptr<InPortProvider>> inports_;
    std::vector<std::unique_ptr<OutPortInternal>> outports_;
};

}  // namespace Lumenta
