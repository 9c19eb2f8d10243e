// Pipeline of blocks: creation, connections, delivery of written values and per-cycle scheduling.
#include "lumenta/pipeline.h"

#include <algorithm>
#include <exception>
#include <stdexcept>
#include <utility>

namespace Lumenta {

namespace {

std::string joined(const std::vector<std::string>& names) {
    if (names.empty()) {
        return "none";
    }
    std::string text;
    for (const auto& name : names) {
        text += (text.empty() ? "" : ", ") + name;
    }
    return text;
}

}  // namespace

std::string current_exception_text() {
    try {
        throw;
    } catch (const std::exception& error) {
        return error.what();
    } catch (...) {
        return "unknown exception (not derived from std::exception)";
    }
}

Pipeline::Pipeline(const Registry& registry) : registry_(registry) {}

Pipeline::~Pipeline() {
    // The observer may belong to an object that is already gone; the host that wants to see
    // the writes made at destruction calls destroy_blocks itself.
    observer_ = nullptr;
    destroy_blocks();
}

void Pipeline::set_write_observer(WriteObserver observer) { observer_ = std::move(observer); }

Block& Pipeline::add_block(const std::string& name, const std::string& type, const BlockConfiguration& config) {
    if (name.empty()) {
        throw std::invalid_argument("a block needs a non-empty name");
    }
    if (find_block(name) != nullptr) {
        throw std::invalid_argument("there is already a block named '" + name + "'");
    }
    std::unique_ptr<Block> block = registry_.create(type, name, config);
    const std::size_t index = blocks_.size();
    for (const auto& port_name : block->get_outport_names()) {
        block->get_outport(port_name)->set_write_listener(
            [this, index, name](OutPortInternal& port) { on_write(index, name, port); });
    }
    blocks_.push_back(std::move(block));
    names_.push_back(name);
    configurations_.push_back(config);
    pending_.push_back(false);
    schedule_.push_back(index);  // a block without connections runs after the earlier ones
    if (observer_) {
        for (const auto& port_name : blocks_.back()->get_outport_names()) {
            const OutPortInternal& port = *blocks_.back()->get_outport(port_name);
            if (port.has_data()) {
                observer_(name, port);
            }
        }
    }
    return *blocks_.back();
}

void Pipeline::connect(const std::string& from_block, const std::string& out_port, const std::string& to_block,
                       const std::string& in_port) {
    const std::size_t from = index_of(from_block);
    const std::size_t to = index_of(to_block);
    OutPortInternal* out = blocks_[from]->get_outport(out_port);
    if (out == nullptr) {
        throw std::invalid_argument("block '" + from_block + "' has no out-port '" + out_port +
                                    "' (its out-ports: " + joined(blocks_[from]->get_outport_names()) + ")");
    }
    InPortProvider& in = inport(to_block, in_port);
    const std::string description = from_block + "." + out_port + " -> " + to_block + "." + in_port;
    if (out->get_datatype() != in.get_datatype()) {
        throw std::invalid_argument("cannot connect " + description + ": the out-port carries " +
                                    out->get_datatype().name() + ", the in-port takes " + in.get_datatype().name());
    }
    for (const auto& existing : connections_) {
        if (existing.in == &in) {
            throw std::invalid_argument("cannot connect " + description + ": the in-port is already fed by " +
                                        names_[existing.from_block] + "." + existing.out->get_name());
        }
    }
    std::vector<Connection> connections = connections_;
    connections.push_back({from, out, to, &in});
    std::vector<std::size_t> schedule = schedule_for(connections);
    if (schedule.size() != blocks_.size()) {
        throw std::invalid_argument("cannot connect " + description + ": the connections would form a cycle");
    }
    connections_ = std::move(connections);
    schedule_ = std::move(schedule);
    if (out->has_data()) {
        in.deliver(out->get_datatype(), out->shared_data());
        pending_[to] = true;
    }
}

Block* Pipeline::find_block(const std::string& name) const {
    const auto found = std::find(names_.begin(), names_.end(), name);
    return found == names_.end() ? nullptr : blocks_[static_cast<std::size_t>(found - names_.begin())].get();
}

InPortProvider& Pipeline::inport(const std::string& block, const std::string& port) const {
    const std::size_t index = index_of(block);
    InPortProvider* in = blocks_[index]->get_inport(port);
    if (in == nullptr) {
        throw std::invalid_argument("block '" + block + "' has no in-port '" + port + "' (its in-ports: " +
                                    joined(blocks_[index]->get_inport_names()) + ")");
    }
    return *in;
}

void Pipeline::deliver(const std::string& block, const std::string& port, const Datatype& type,
                       std::shared_ptr<const void> value) {
    inport(block, port).deliver(type, std::move(value));
    pending_[index_of(block)] = true;
}

void Pipeline::reconfigure(const std::string& block, const BlockConfiguration& new_config) {
    const std::size_t index = index_of(block);
    blocks_[index]->reconfigure(new_config, configurations_[index]);
    configurations_[index] = new_config;
}

const BlockConfiguration& Pipeline::current_configuration(const std::string& block) const {
    return configurations_[index_of(block)];
}

std::vector<Pipeline::BlockError> Pipeline::run_pending() {
    std::vector<BlockError> errors;
    for (const std::size_t index : schedule_) {
        if (!pending_[index]) {
            continue;
        }
        pending_[index] = false;
        try {
            run_block_once(*blocks_[index]);
        } catch (...) {
            errors.push_back({names_[index], current_exception_text()});
        }
    }
    return errors;
}

void Pipeline::destroy_blocks() {
    destroying_ = true;
    connections_.clear();
    while (!blocks_.empty()) {
        blocks_.pop_back();
        names_.pop_back();
        configurations_.pop_back();
        pending_.pop_back();
    }
    schedule_.clear();
}

std::size_t Pipeline::index_of(const std::string& block) const {
    const auto found = std::find(names_.begin(), names_.end(), block);
    if (found == names_.end()) {
        throw std::invalid_argument("there is no block named '" + block + "' (blocks: " + joined(names_) + ")");
    }
    return static_cast<std::size_t>(found - names_.begin());
}

void Pipeline::on_write(std::size_t block, const std::string& block_name, const OutPortInternal& port) {
    if (observer_) {
        observer_(block_name, port);
    }
    if (destroying_) {
        return;
    }
    for (const auto& connection : connections_) {
        if (connection.from_block == block && connection.out == &port) {
            connection.in->deliver(port.get_datatype(), port.shared_data());
            pending_[connection.to_block] = true;
        }
    }
}

std::vector<std::size_t> Pipeline::schedule_for(const std::vector<Connection>& connections) const {
    // Kahn's algorithm, always taking the earliest created block that is ready.
    std::vector<std::size_t> feeding(blocks_.size(), 0);
    for (const auto& connection : connections) {
        ++feeding[connection.to_block];
    }
    std::vector<bool> placed(blocks_.size(), false);
    std::vector<std::size_t> schedule;
    schedule.reserve(blocks_.size());
    for (bool progress = true; progress;) {
        progress = false;
        for (std::size_t index = 0; index < blocks_.size(); ++index) {
            if (placed[index] || feeding[index] != 0) {
                continue;
            }
            placed[index] = true;
            schedule.push_back(index);
            for (const auto& connection : connections) {
                if (connection.from_block == index) {
                    --feeding[connection.to_block];
                }
            }
            progress = true;
            break;
        }
    }
    return schedule;
}

}  // namespace Lumenta
