// Block base: instance name, configuration and the ports the block owns.
#include "lumenta/block.h"

#include <stdexcept>
#include <utility>

namespace Lumenta {

namespace {

// Linear search by name. The returned pointer is borrowed, since the list keeps ownership, and it
// is null when no port matches. adopt() refuses a name already in the list, so the first match is
// enough.
template <typename P>
P* find_port(const std::vector<std::unique_ptr<P>>& ports, const std::string& name) {
    for (const auto& port : ports) {
        if (port->get_name() == name) {
            return port.get();
        }
    }
    return nullptr;
}

// Copies the names in the order the ports were adopted.
template <typename P>
std::vector<std::string> port_names(const std::vector<std::unique_ptr<P>>& ports) {
    std::vector<std::string> names;
    names.reserve(ports.size());
    for (const auto& port : ports) {
        names.push_back(port->get_name());
    }
    return names;
}

template <typename P>
std::vector<PortInfo> port_infos(const std::vector<std::unique_ptr<P>>& ports) {
    std::vector<PortInfo> infos;
    infos.reserve(ports.size());
    for (const auto& port : ports) {
        infos.push_back({port->get_name(), port->get_datatype().name()});
    }
    return infos;
}

// Both checks come before the push, so a refused port leaves the list as it was and is destroyed
// with the parameter that owns it. The null check must stay first, because the name check calls
// into the port.
template <typename P>
void adopt(std::vector<std::unique_ptr<P>>& ports, std::unique_ptr<P> port, const std::string& block_name,
           const char* kind) {
    if (port == nullptr) {
        throw std::invalid_argument(std::string("null ") + kind + " given to block " + block_name);
    }
    if (find_port(ports, port->get_name()) != nullptr) {
        throw std::invalid_argument(std::string("block ") + block_name + " already has an " + kind + " named " +
                                    port->get_name());
    }
    ports.push_back(std::move(port));
}

// Room for the ports of every block type of the plug-ins, so that adding them reallocates
// neither list: a tuning run builds a block for every still.
constexpr std::size_t usual_inports = 16;
// Neither number is a limit: a block with a ninth out-port still works, its list just has to grow.
constexpr std::size_t usual_outports = 8;

}  // namespace

Block::Block(std::string name, const BlockConfiguration& config) : name_(std::move(name)), config_(config) {
    inports_.reserve(usual_inports);
    outports_.reserve(usual_outports);
}

Block::~Block() = default;

void Block::setup() {}

const std::string& Block::get_name() const { return name_; }

void Block::set_name(const std::string& name) { name_ = name; }

// Null for an unknown name; Pipeline::inport() turns that into an exception listing the block's
// in-ports.
InPortProvider* Block::get_inport(const std::string& name) { return find_port(inports_, name); }

std::vector<std::string> Block::get_inport_names() const { return port_names(inports_); }

OutPortInternal* Block::get_outport(const std::string& name) { return find_port(outports_, name); }

std::vector<std::string> Block::get_outport_names() const { return port_names(outports_); }

std::vector<PortInfo> Block::get_inports_info() const { return port_infos(inports_); }

std::vector<PortInfo> Block::get_outports_info() const { return port_infos(outports_); }

std::vector<PortInfo> Block::get_fdports_info() const { return {}; }

void Block::start() {}

void Block::stop() {}

// The base has no work to do and reports true; run_block_once() hands the result to its caller
// unchanged.
bool Block::run() { return true; }

void Block::reconfigure(const BlockConfiguration&, const BlockConfiguration&) {}

PStore& Block::pstore() { return PStore::process_store(); }

// The instance name is passed along only for the text of adopt()'s exceptions.
void Block::adopt_inport(std::unique_ptr<InPortProvider> port) { adopt(inports_, std::move(port), name_, "in-port"); }

void Block::adopt_outport(std::unique_ptr<OutPortInternal> port) {
    adopt(outports_, std::move(port), name_, "out-port");
}

// Runs the block and then clears the triggers of its in-ports, so run() itself still sees which of
// them were triggered.
bool run_block_once(Block& block) {
    // Over the block's own ports: no list of names made, no port looked up by its name.
    struct ClearTriggers {
        const std::vector<std::unique_ptr<InPortProvider>>& ports;
        // Being a destructor, this happens after a normal return and also when run() throws, so a
        // failed run leaves no old trigger behind for the next one.
        ~ClearTriggers() {
            for (const auto& port : ports) {
                port->clear_trigger_after_run();
            }
        }
    } clear_triggers{block.inports_};
    return block.run();
}

}  // namespace Lumenta
