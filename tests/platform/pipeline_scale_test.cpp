// Tests of the pipeline's connection checks and run order on random and large pipelines, against naive references.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "lumenta/pipeline.h"
#include "lumenta/registry.h"

namespace {

using Lumenta::BlockConfiguration;
using Lumenta::Datatype;
using Lumenta::DatatypeOf;

constexpr int inport_count = 3;

// In-ports "in0".."in2" and the out-port "out"; each run is noted in the shared list.
class Node : public Lumenta::Block {
public:
    // The list is held by reference and must outlive the node; the fixture owns it.
    Node(std::string name, const BlockConfiguration& config, std::vector<std::string>& runs)
        : Block(std::move(name), config), runs_(runs) {
        for (int port = 0; port < inport_count; ++port) {
            add_inport(std::make_unique<Lumenta::InPort<int>>("in" + std::to_string(port),
                                                              Datatype(DatatypeOf<int>::value), true));
        }
        add_outport(std::make_unique<Lumenta::OutPort<int>>("out", Datatype(DatatypeOf<int>::value)));
    }
    bool run() override {
        // Nothing is written to "out", so a run never triggers the blocks downstream. Connections
        // therefore affect only the order, and run_all() has to trigger each block itself.
        runs_.push_back(get_name());
        return true;
    }

private:
    std::vector<std::string>& runs_;
};

class PipelineScale : public testing::Test {
protected:
    PipelineScale() {
        // The factory captures the fixture to hand its run list to the nodes. The tests' pipelines
        // are local variables, so they end before the fixture does.
        registry_.register_factory("Node", [this](std::string name, const BlockConfiguration& config,
                                                  const Lumenta::InitTools&) -> std::unique_ptr<Lumenta::Block> {
            return std::make_unique<Node>(std::move(name), config, runs_);
        });
    }

    void add_nodes(Lumenta::Pipeline& pipeline, std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) {
            // The name is the creation index in decimal, which lets the references work with plain
            // numbers and turn them into names at the end.
            pipeline.add_block(std::to_string(i), "Node", BlockConfiguration());
        }
    }

    // Runs every block once; the order they ran in.
    std::vector<std::string> run_all(Lumenta::Pipeline& pipeline) {
        // Runs of an earlier pipeline or trial would otherwise be mixed into the result.
        runs_.clear();
        for (const auto& name : pipeline.block_names()) {
            // A value can be delivered to "in0" whether or not a connection also feeds that port.
            // All deliveries come before the run, so every block is pending at once and the order
            // is decided by the connections and creation order alone.
            pipeline.deliver(name, "in0", Datatype(DatatypeOf<int>::value), std::make_shared<const int>(0));
        }
        pipeline.run_pending();
        return runs_;
    }

    std::vector<std::string> runs_;
    Lumenta::Registry registry_;
};

// The reference: a connection closes a cycle when its source is reachable from its target.
bool reaches(const std::vector<std::set<std::size_t>>& edges, std::size_t from, std::size_t to) {
    // Depth-first search with its own stack, so a long path can't exhaust the call stack.
    std::vector<std::size_t> stack{from};
    std::vector<bool> seen(edges.size(), false);
    while (!stack.empty()) {
        const std::size_t block = stack.back();
        stack.pop_back();
        // The start is compared too, so a block reaches itself even without edges.
        if (block == to) {
            return true;
        }
        for (const std::size_t next : edges[block]) {
            // Marking a block when it is pushed keeps one with several feeders from being searched
            // again for each of them.
            if (!seen[next]) {
                seen[next] = true;
                stack.push_back(next);
            }
        }
    }
    return false;
}

// The reference run order: repeatedly the earliest created block whose feeders have all run.
std::vector<std::string> reference_order(const std::vector<std::set<std::size_t>>& edges) {
    const std::size_t n = edges.size();
    std::vector<int> feeding(n, 0);
    for (const auto& targets : edges) {
        for (const std::size_t target : targets) {
            // Targets are sets, so two connections between the same blocks through different
            // in-ports count once here and are taken off once below.
            ++feeding[target];
        }
    }
    std::vector<bool> placed(n, false);
    std::vector<std::string> order;
    for (std::size_t round = 0; round < n; ++round) {
        for (std::size_t block = 0; block < n; ++block) {
            if (!placed[block] && feeding[block] == 0) {
                placed[block] = true;
                order.push_back(std::to_string(block));
                for (const std::size_t target : edges[block]) {
                    --feeding[target];
                }
                // Starting again from block 0 after each placement gives a block that has just
                // been freed its turn before later ones. With four blocks and the edge 2 -> 0 the
                // order is 1, 2, 0, 3; without the break it would be 1, 2, 3, 0.
                break;
            }
        }
    }
    return order;
}

// Random connections among 60 blocks, many of which would close a cycle: each is refused
// exactly when the reference finds a cycle, and the run order is the reference's.
TEST_F(PipelineScale, RandomConnectionsAreCheckedAndOrderedAsTheReferenceDoes) {
    // The seed is fixed and numbers are reduced with %, not with a library distribution whose
    // results may differ between implementations, so the same connections are tried on each
    // platform.
    std::mt19937 random(20261223);
    for (int trial = 0; trial < 20; ++trial) {
        constexpr std::size_t n = 60;
        Lumenta::Pipeline pipeline(registry_);
        add_nodes(pipeline, n);
        std::vector<std::set<std::size_t>> edges(n);
        // The in-ports in use, as pairs of target block and port number.
        std::set<std::pair<std::size_t, int>> fed;
        std::size_t refused = 0;
        for (int attempt = 0; attempt < 150; ++attempt) {
            const std::size_t from = random() % n;
            const std::size_t to = random() % n;
            const int port = static_cast<int>(random() % inport_count);
            // An in-port takes one connection only. Trying a used one would be refused for that
            // reason and could not be told from a refused cycle.
            if (!fed.insert({to, port}).second) {
                continue;
            }
            // Worked out before connecting, on the edges accepted so far: from -> to closes a ring
            // when a path already leads from "to" back to "from".
            const bool cycle = from == to || reaches(edges, to, from);
            try {
                pipeline.connect(std::to_string(from), "out", std::to_string(to), "in" + std::to_string(port));
                EXPECT_FALSE(cycle) << from << " -> " << to;
                // Reached only if connect() did not throw, so the reference graph holds just the
                // accepted connections.
                edges[from].insert(to);
            } catch (const std::invalid_argument& error) {
                EXPECT_TRUE(cycle) << error.what();
                // The refused connection left the in-port free, so a later attempt may use it.
                fed.erase({to, port});
                ++refused;
            }
        }
        // Guards against a trial that never met a cycle and so tested no refusal.
        EXPECT_GT(refused, 0u);
        EXPECT_EQ(run_all(pipeline), reference_order(edges)) << "trial " << trial;
    }
}

// A chain connected against the creation order and one along it: the run order follows the
// chain, and closing either into a ring is refused.
TEST_F(PipelineScale, LongChainsInEitherDirectionRunInChainOrder) {
    constexpr std::size_t n = 4000;
    for (const bool backwards : {false, true}) {
        Lumenta::Pipeline pipeline(registry_);
        add_nodes(pipeline, n);
        std::vector<std::string> expected;
        for (std::size_t i = 0; i + 1 < n; ++i) {
            // With n = 4000, backwards goes 3999 -> 3998 down to 1 -> 0, and forwards 0 -> 1 up to
            // 3998 -> 3999. Backwards, each source was created after its target, so creation order
            // alone would give the wrong result.
            const std::size_t from = backwards ? n - 1 - i : i;
            const std::size_t to = backwards ? from - 1 : from + 1;
            pipeline.connect(std::to_string(from), "out", std::to_string(to), "in0");
        }
        for (std::size_t i = 0; i < n; ++i) {
            expected.push_back(std::to_string(backwards ? n - 1 - i : i));
        }
        EXPECT_EQ(run_all(pipeline), expected);
        const std::string last = backwards ? "0" : std::to_string(n - 1);
        const std::string first = backwards ? std::to_string(n - 1) : "0";
        // The chain used only "in0", so "in1" is free and the cycle is the reason left for
        // refusing.
        EXPECT_THROW(pipeline.connect(last, "out", first, "in1"), std::invalid_argument);
    }
}

TEST_F(PipelineScale, BlocksAndConnectionsBeyondTheLimitsAreRefused) {
    Lumenta::Pipeline pipeline(registry_);
    add_nodes(pipeline, Lumenta::Pipeline::max_blocks);
    EXPECT_THROW(pipeline.add_block("one more", "Node", BlockConfiguration()), std::invalid_argument);
    // The refused block must not remain in the list, nor be found by name.
    EXPECT_EQ(pipeline.block_names().size(), Lumenta::Pipeline::max_blocks);
    EXPECT_EQ(pipeline.find_block("one more"), nullptr);

    // Each in-port fed by one of the three blocks before it.
    std::size_t made = 0;
    for (std::size_t to = 1; made < Lumenta::Pipeline::max_connections; ++to) {
        // "port < to" keeps to - 1 - port from wrapping below zero: block 1 is fed by block 0
        // only, block 2 by 1 and 0, block 3 by 2, 1 and 0. Sources come before their targets, so
        // no cycle can arise.
        for (std::size_t port = 0; port < inport_count && port < to && made < Lumenta::Pipeline::max_connections;
             ++port, ++made) {
            pipeline.connect(std::to_string(to - 1 - port), "out", std::to_string(to), "in" + std::to_string(port));
        }
    }
    try {
        // The connection runs from the first block to the last, so it closes no cycle; the message
        // check below makes sure the limit was the reason.
        pipeline.connect("0", "out", std::to_string(Lumenta::Pipeline::max_blocks - 1), "in0");
        FAIL() << "a connection beyond the limit was made";
    } catch (const std::invalid_argument& error) {
        EXPECT_NE(std::string(error.what()).find("at most 100000 connections"), std::string::npos) << error.what();
    }
}

}  // namespace
