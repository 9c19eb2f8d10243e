// A pipeline of named blocks: creation through a registry, port connections and per-cycle runs.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "lumenta/block.h"
#include "lumenta/block_configuration.h"
#include "lumenta/platform_context.h"
#include "lumenta/registry.h"

namespace Lumenta {

// The text of the exception being handled; for use inside a catch block. Exceptions not
// derived from std::exception get a generic text.
std::string current_exception_text();

// Blocks are created in order and destroyed in reverse order. An out-port feeds any number
// of in-ports of the same data type; an in-port is fed by at most one out-port, and the
// connections may not form a cycle. A value written to an out-port is delivered at once to
// the in-ports connected to it.
//
// Each cycle the host delivers values from outside (deliver) and then calls run_pending,
// which runs, once each, the blocks that received a value since their last run: upstream
// blocks before downstream ones, ties in creation order, so a value written by one block
// reaches its consumers in the same cycle.
//
// The pipeline's PlatformContext is current around every call into its blocks (creation,
// connection, delivery, reconfigure, run and destruction), so each pipeline has its own
// debug data, status entries, log sink, persistent store and clock. A pipeline is driven by
// one thread at a time; pipelines of different contexts may run on different threads.
//
// At most max_blocks blocks and max_connections connections. Blocks are found by name in
// constant time, the run order is derived in n log n time when it is next needed, and a
// connection's cycle check searches from both of its ends in turns, so it stops at the
// smaller side (a few steps for chains and trees, built in any order).
class Pipeline {
public:
    // Told of every out-port write (also during the writer's destruction), and, right after a
    // block is created, of each of its out-ports that already holds data.
    using WriteObserver = std::function<void(const std::string& block_name, const OutPortInternal& port)>;

    struct BlockError {
        std::string block;
        std::string error;
    };

    // A persistent-store write refused during an operation of a block ("create",
    // "reconfigure", "run" or "destroy").
    struct RefusedWrite {
        std::string block;
        std::string operation;
        std::string message;  // names the entry and the reason
    };

    static constexpr std::size_t max_blocks = 50000;
    static constexpr std::size_t max_connections = 100000;

    // `registry` must outlive the calls to add_block; `context` must outlive the pipeline.
    Pipeline(const Registry& registry, PlatformContext& context);
    // With the context current at construction.
    explicit Pipeline(const Registry& registry);
    // Destroys the remaining blocks without telling the observer.
    ~Pipeline();
    Pipeline(const Pipeline&) = delete;
    Pipeline& operator=(const Pipeline&) = delete;

    void set_write_observer(WriteObserver observer);

    PlatformContext& context() const { return context_; }

    // Creates a block of `type` named `name` from `config`, which becomes its current
    // configuration. Throws std::invalid_argument for an empty or taken name, an unknown
    // type or a pipeline of max_blocks blocks; what the factory throws passes through, and no
    // block is added then.
    Block& add_block(const std::string& name, const std::string& type, const BlockConfiguration& config);

    // Connects an out-port to an in-port. Throws std::invalid_argument naming what is wrong:
    // an unknown block or port, different data types, an in-port that is already fed, a
    // connection that would close a cycle, or max_connections reached. When the out-port already holds data, that value
    // is delivered at once.
    void connect(const std::string& from_block, const std::string& out_port, const std::string& to_block,
                 const std::string& in_port);

    // Null when there is no block of that name.
    Block* find_block(const std::string& name) const;
    // Block names in creation order.
    const std::vector<std::string>& block_names() const { return names_; }

    // Throws std::invalid_argument when the block or the in-port does not exist.
    InPortProvider& inport(const std::string& block, const std::string& port) const;
    // Delivers `value` from outside; the block then counts as having received a value.
    // Throws std::invalid_argument for an unknown block or port or another data type.
    void deliver(const std::string& block, const std::string& port, const Datatype& type,
                 std::shared_ptr<const void> value);

    // Calls the block's reconfigure with `new_config` and its current configuration as the
    // previous one; on success `new_config` becomes the current one. What reconfigure throws
    // passes through, and the current configuration stays.
    void reconfigure(const std::string& block, const BlockConfiguration& new_config);
    const BlockConfiguration& current_configuration(const std::string& block) const;

    // Runs the blocks that received a value since their last run (see the class comment);
    // after each run, also one that threw, the triggers of the block's clear-after-run
    // in-ports are cleared. A run that throws is reported and the next block runs.
    std::vector<BlockError> run_pending();

    // Destroys the blocks in reverse order of creation. Writes made while a block is being
    // destroyed still reach the observer but are no longer delivered.
    void destroy_blocks();

    // The persistent-store writes refused since the last call, in order, with the block and
    // operation that made them (the context's store keeps them until the pipeline takes them).
    std::vector<RefusedWrite> take_refused_writes();

private:
    struct Connection {
        std::size_t from_block;
        const OutPortInternal* out;
        std::size_t to_block;
        InPortProvider* in;
    };

    std::size_t index_of(const std::string& block) const;
    void on_write(std::size_t block, const OutPortInternal& port);
    // Calls into a block with the context current, then takes the store writes it refused.
    template <typename Call>
    decltype(auto) in_context(const std::string& block, const char* operation, Call&& call);
    void collect_refused_writes(const std::string& block, const char* operation);
    // True when `to` already reaches `from`, so that from -> to would close a cycle.
    bool closes_cycle(std::size_t from, std::size_t to);
    // Takes the next block of one search and marks what it reaches; true when that meets the other search.
    bool search_step(std::vector<std::size_t>& found, std::size_t& next, bool downstream);
    // Creation-order indices sorted so that every block comes after the blocks feeding it,
    // ties in creation order.
    std::vector<std::size_t> canonical_schedule() const;
    const std::vector<std::size_t>& schedule();

    const Registry& registry_;
    PlatformContext& context_;
    WriteObserver observer_;
    std::vector<std::unique_ptr<Block>> blocks_;
    std::vector<std::string> names_;
    std::unordered_map<std::string, std::size_t> index_by_name_;
    std::vector<BlockConfiguration> configurations_;
    std::vector<bool> pending_;
    std::vector<Connection> connections_;
    std::vector<std::vector<std::size_t>> outgoing_;  // connection indices by feeding block
    std::vector<std::vector<std::size_t>> incoming_;  // connection indices by fed block
    std::unordered_map<const InPortProvider*, std::size_t> feeding_connection_;
    enum class Mark : unsigned char { none, downstream, upstream };
    std::vector<Mark> marks_;  // all none between calls of closes_cycle()
    std::vector<std::size_t> schedule_;
    bool schedule_stale_ = false;
    std::vector<RefusedWrite> refused_writes_;
    bool destroying_ = false;
};

}  // namespace Lumenta
