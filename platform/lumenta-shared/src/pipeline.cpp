// Pipeline of blocks: creation, connections, delivery of written values and per-cycle scheduling.
#include "lumenta/pipeline.h"

#include <algorithm>
#include <exception>
#include <functional>
#include <queue>
#include <stdexcept>
#include <utility>

namespace Lumenta {

namespace {

// Names for a message; a long list is cut short, so that messages about large pipelines stay short.
std::string joined(const std::vector<std::string>& names) {
    // With 23 names the text holds the first 20, followed by " and 3 more".
    constexpr std::size_t shown = 20;
    if (names.empty()) {
        return "none";
    }
    std::string text;
    for (std::size_t i = 0; i < std::min(names.size(), shown); ++i) {
        text += (text.empty() ? "" : ", ") + names[i];
    }
    if (names.size() > shown) {
        text += " and " + std::to_string(names.size() - shown) + " more";
    }
    return text;
}

}  // namespace

// Call this only inside a catch handler: it rethrows the exception being handled to learn its
// type, and a bare throw with none active ends the process.
std::string current_exception_text() {
    try {
        throw;
    } catch (const std::exception& error) {
        return error.what();
    } catch (...) {
        return "unknown exception (not derived from std::exception)";
    }
}

Pipeline::Pipeline(const Registry& registry, PlatformContext& context) : registry_(registry), context_(context) {}

// The current context is looked up once, here; later operations use that one, whatever context is
// current by then.
Pipeline::Pipeline(const Registry& registry) : Pipeline(registry, PlatformContext::current()) {}

Pipeline::~Pipeline() {
    // The observer may belong to an object that is already gone; the host that wants to see
    // the writes made at destruction calls destroy_blocks itself.
    observer_ = nullptr;
    destroy_blocks();
}

void Pipeline::set_write_observer(WriteObserver observer) { observer_ = std::move(observer); }

// Block code is created, reconfigured, run and destroyed through here. The scope is declared
// before the collector, so the collector's destructor runs first, while the scope is still in
// place. The block name is held by reference and must outlive the call.
template <typename Call>
decltype(auto) Pipeline::in_context(const std::string& block, const char* operation, Call&& call) {
    const ContextScope scope(context_);
    struct CollectAfterwards {
        Pipeline& pipeline;
        const std::string& block;
        const char* operation;
        // A destructor collects the refusals even when the call throws. Nothing may escape from
        // it, since an exception leaving a destructor ends the process.
        ~CollectAfterwards() {
            try {
                pipeline.collect_refused_writes(block, operation);
            } catch (...) {
                // Out of memory while noting a refusal: the store has logged it already.
            }
        }
    } collect{*this, block, operation};
    return std::forward<Call>(call)();
}

// Takes the refusals out of the context's store and labels each with the block and operation that
// was under way.
void Pipeline::collect_refused_writes(const std::string& block, const char* operation) {
    for (auto& refused : context_.pstore().take_refused_writes()) {
        refused_writes_.push_back({block, operation, std::move(refused.reason)});
    }
}

std::vector<Pipeline::RefusedWrite> Pipeline::take_refused_writes() { return std::exchange(refused_writes_, {}); }

// Checks and creation come before any change to the pipeline's lists, so a refused name, a full
// pipeline or a throwing factory adds no block.
Block& Pipeline::add_block(const std::string& name, const std::string& type, const BlockConfiguration& config) {
    if (name.empty()) {
        throw std::invalid_argument("a block needs a non-empty name");
    }
    if (find_block(name) != nullptr) {
        throw std::invalid_argument("there is already a block named '" + name + "'");
    }
    if (blocks_.size() >= max_blocks) {
        throw std::invalid_argument("cannot create block '" + name + "': a pipeline holds at most " +
                                    std::to_string(max_blocks) + " blocks");
    }
    std::unique_ptr<Block> block = in_context(name, "create", [&] { return registry_.create(type, name, config); });
    // Blocks are only appended, and only destroy_blocks() removes them, from the back. The index
    // therefore stays right for the block's whole life, and the write listeners can keep it.
    const std::size_t index = blocks_.size();
    for (const auto& port : block->outports()) {
        // Small enough for std::function to hold without an allocation; the name is looked up.
        port->set_write_listener([this, index](OutPortInternal& written) { on_write(index, written); });
    }
    // These lists run in parallel: the same index means the same block in each, so a new per-block
    // list must grow here and shrink in destroy_blocks().
    blocks_.push_back(std::move(block));
    names_.push_back(name);
    index_by_name_.emplace(name, index);
    configurations_.push_back(config);
    pending_.push_back(false);
    outgoing_.emplace_back();
    incoming_.emplace_back();
    marks_.push_back(Mark::none);
    schedule_stale_ = true;
    // Values written while the factory ran came before the listeners were set, so on_write() did
    // not see them. They are reported to the observer now.
    if (observer_) {
        for (const auto& port : blocks_.back()->outports()) {
            if (port->has_data()) {
                observer_(name, *port);
            }
        }
    }
    return *blocks_.back();
}

// Every check stands before the first change, so a refused connection leaves the graph untouched.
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
    // An in-port has at most one feeding connection; an out-port may feed many in-ports.
    const auto fed = feeding_connection_.find(&in);
    if (fed != feeding_connection_.end()) {
        const Connection& existing = connections_[fed->second];
        throw std::invalid_argument("cannot connect " + description + ": the in-port is already fed by " +
                                    names_[existing.from_block] + "." + existing.out->get_name());
    }
    if (connections_.size() >= max_connections) {
        throw std::invalid_argument("cannot connect " + description + ": a pipeline holds at most " +
                                    std::to_string(max_connections) + " connections");
    }
    if (closes_cycle(from, to)) {
        throw std::invalid_argument("cannot connect " + description + ": the connections would form a cycle");
    }
    // The lists below store this position instead of a pointer, because connections_ may
    // reallocate as it grows. Connections are not removed singly, so positions stay valid until
    // destroy_blocks().
    const std::size_t connection = connections_.size();
    connections_.push_back({from, out, to, &in});
    outgoing_[from].push_back(connection);
    incoming_[to].push_back(connection);
    feeding_connection_.emplace(&in, connection);
    schedule_stale_ = true;
    // A value written before the connection existed is handed over at once, and the receiver is
    // marked to run. Otherwise it would wait for the next write.
    if (out->has_data()) {
        in.deliver(out->get_datatype(), out->shared_data());
        pending_[to] = true;
    }
}

// Searches downstream from `to` and upstream from `from` in turns: the searches meet when there
// is a path from `to` to `from`, and when either ends first there is none. So a connection costs
// at most about twice the smaller of the two searches; a chain built in any order costs a few
// steps per connection.
bool Pipeline::closes_cycle(std::size_t from, std::size_t to) {
    // A block connected to itself needs its own test: the two marks below would land on the same
    // block and the second would replace the first.
    if (from == to) {
        return true;
    }
    std::vector<std::size_t> downstream{to};
    std::vector<std::size_t> upstream{from};
    marks_[to] = Mark::downstream;
    marks_[from] = Mark::upstream;
    std::size_t next_down = 0;
    std::size_t next_up = 0;
    bool met = false;
    // With A -> B -> C in place, connecting C to A starts downstream at A and upstream at C. The
    // first step marks B as downstream, the second reaches B from C and finds the other mark, so
    // the searches have met.
    while (!met && next_down < downstream.size() && next_up < upstream.size()) {
        met = search_step(downstream, next_down, true) || search_step(upstream, next_up, false);
    }
    // The next search relies on every mark being none. Resetting just the blocks found keeps the
    // cost in line with the search, not with the size of the pipeline.
    for (const auto* found : {&downstream, &upstream}) {
        for (const std::size_t block : *found) {
            marks_[block] = Mark::none;
        }
    }
    return met;
}

// Expands one block of one search. Unmarked neighbours join that search's queue, its own marks are
// skipped so that no block is queued twice, and a mark of the other search means a path joins the
// two.
bool Pipeline::search_step(std::vector<std::size_t>& found, std::size_t& next, bool downstream) {
    const Mark own = downstream ? Mark::downstream : Mark::upstream;
    const std::size_t block = found[next++];
    for (const std::size_t index : downstream ? outgoing_[block] : incoming_[block]) {
        const std::size_t neighbour = downstream ? connections_[index].to_block : connections_[index].from_block;
        if (marks_[neighbour] == Mark::none) {
            marks_[neighbour] = own;
            found.push_back(neighbour);
        } else if (marks_[neighbour] != own) {
            return true;
        }
    }
    return false;
}

Block* Pipeline::find_block(const std::string& name) const {
    const auto found = index_by_name_.find(name);
    return found == index_by_name_.end() ? nullptr : blocks_[found->second].get();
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

// The block is marked pending only after the port has taken the value, so a delivery that throws
// does not cause a run.
void Pipeline::deliver(const std::string& block, const std::string& port, const Datatype& type,
                       std::shared_ptr<const void> value) {
    inport(block, port).deliver(type, std::move(value));
    pending_[index_of(block)] = true;
}

void Pipeline::reconfigure(const std::string& block, const BlockConfiguration& new_config) {
    const std::size_t index = index_of(block);
    // The block gets the new configuration together with the one in force. If it throws, the
    // stored configuration stays the old one.
    in_context(block, "reconfigure", [&] { blocks_[index]->reconfigure(new_config, configurations_[index]); });
    configurations_[index] = new_config;
}

const BlockConfiguration& Pipeline::current_configuration(const std::string& block) const {
    return configurations_[index_of(block)];
}

// One pass in schedule order. A block's writes mark its receivers pending, and those come later in
// the schedule, so a value can travel through a whole chain in a single call.
std::vector<Pipeline::BlockError> Pipeline::run_pending() {
    std::vector<BlockError> errors;
    for (const std::size_t index : schedule()) {
        if (!pending_[index]) {
            continue;
        }
        // Cleared before the run, so a block that throws is not tried again until a new value
        // reaches it, and a delivery made to it during the run is kept for the next call.
        pending_[index] = false;
        try {
            in_context(names_[index], "run", [&] { return run_block_once(*blocks_[index]); });
        } catch (...) {
            // A failure is noted and the pass goes on with the remaining blocks. The bool that
            // run() returns is not looked at.
            errors.push_back({names_[index], current_exception_text()});
        }
    }
    return errors;
}

void Pipeline::destroy_blocks() {
    // Must come first: blocks may still write while being destroyed, and on_write() would then
    // index outgoing_, which is emptied below.
    destroying_ = true;
    connections_.clear();
    outgoing_.clear();
    incoming_.clear();
    feeding_connection_.clear();
    // Blocks go in reverse order of creation. The name is removed only after its block is gone,
    // because on_write() passes it to the observer and in_context() holds a reference to it.
    while (!blocks_.empty()) {
        in_context(names_.back(), "destroy", [this] { blocks_.pop_back(); });
        index_by_name_.erase(names_.back());
        names_.pop_back();
        configurations_.pop_back();
        pending_.pop_back();
    }
    marks_.clear();
    schedule_.clear();
    schedule_stale_ = false;
}

std::size_t Pipeline::index_of(const std::string& block) const {
    const auto found = index_by_name_.find(block);
    if (found == index_by_name_.end()) {
        throw std::invalid_argument("there is no block named '" + block + "' (blocks: " + joined(names_) + ")");
    }
    return found->second;
}

// The observer sees the write before any receiver does. Receivers are only marked pending here;
// run_pending() runs them.
void Pipeline::on_write(std::size_t block, const OutPortInternal& port) {
    if (observer_) {
        observer_(names_[block], port);
    }
    if (destroying_) {
        return;
    }
    for (const std::size_t index : outgoing_[block]) {
        const Connection& connection = connections_[index];
        // outgoing_ lists the connections of all the block's out-ports, so those of the other
        // ports are skipped.
        if (connection.out == &port) {
            connection.in->deliver(port.get_datatype(), port.shared_data());
            pending_[connection.to_block] = true;
        }
    }
}

// Recomputed only after a block or connection was added; a run with an unchanged graph reuses the
// stored order.
const std::vector<std::size_t>& Pipeline::schedule() {
    if (schedule_stale_) {
        schedule_ = canonical_schedule();
        schedule_stale_ = false;
    }
    return schedule_;
}

std::vector<std::size_t> Pipeline::canonical_schedule() const {
    // Kahn's algorithm, always taking the earliest created block that is ready.
    std::vector<std::size_t> feeding(blocks_.size(), 0);
    for (const auto& connection : connections_) {
        // Counts connections, not blocks: two connections between the same pair count twice and
        // are taken off twice below.
        ++feeding[connection.to_block];
    }
    // std::greater puts the smallest index on top, which makes the order repeatable. With blocks
    // 0, 1, 2 and one connection from 2 to 0, blocks 1 and 2 start ready and the result is 1, 2,
    // 0.
    std::priority_queue<std::size_t, std::vector<std::size_t>, std::greater<>> ready;
    for (std::size_t index = 0; index < blocks_.size(); ++index) {
        if (feeding[index] == 0) {
            ready.push(index);
        }
    }
    std::vector<std::size_t> schedule;
    schedule.reserve(blocks_.size());
    while (!ready.empty()) {
        const std::size_t index = ready.top();
        ready.pop();
        schedule.push_back(index);
        for (const std::size_t connection : outgoing_[index]) {
            if (--feeding[connections_[connection].to_block] == 0) {
                ready.push(connections_[connection].to_block);
            }
        }
    }
    // connect() refuses cycles, so every count reaches zero and the schedule holds each block
    // exactly once.
    return schedule;
}

}  // namespace Lumenta
