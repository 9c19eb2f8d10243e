// Tests of the pipeline engine with small probe blocks: ordering, delivery, triggers, errors.
#include "lumenta/pipeline.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "lumenta/registry.h"

namespace {

using Lumenta::BlockConfiguration;
using Lumenta::Datatype;
using Lumenta::DatatypeOf;

// What the probes did, in order: "run a", "reconfigure a", "destroy a".
using Events = std::vector<std::string>;

// Ports: "in" (int, cleared after each run), "held" (int, kept until the block resets it),
// "text_in" (string); "out" (int, written with in + 1 when "in" is triggered), "text_out"
// (string). Configuration: "fail" = "std" or "other" makes run throw; "initial" writes
// "out" at construction; "write_at_destroy" writes "out" in the destructor.
class Probe : public Lumenta::Block {
public:
    // The events list is held by reference because it must still take the "destroy" entry when the
    // probe ends.
    Probe(std::string name, const BlockConfiguration& config, Events& events)
        : Block(std::move(name), config), events_(events) {
        // The last argument decides whether the trigger is cleared after a run: true for "in",
        // false for "held".
        in_ = add_inport(std::make_unique<Lumenta::InPort<int>>("in", Datatype(DatatypeOf<int>::value), true));
        held_ = add_inport(std::make_unique<Lumenta::InPort<int>>("held", Datatype(DatatypeOf<int>::value), false));
        add_inport(std::make_unique<Lumenta::InPort<std::string>>("text_in", Datatype(DatatypeOf<std::string>::value),
                                                                  true));
        out_ = add_outport(std::make_unique<Lumenta::OutPort<int>>("out", Datatype(DatatypeOf<int>::value)));
        add_outport(std::make_unique<Lumenta::OutPort<std::string>>("text_out", Datatype(DatatypeOf<std::string>::value)));
        fail_ = config.getString("fail", "");
        // A value that is no integer makes getInt throw out of the constructor, which a test below
        // uses to make creation fail.
        if (config.has("initial")) {
            out_->write(config.getInt("initial"));
        }
        write_at_destroy_ = config.has("write_at_destroy");
    }

    ~Probe() override {
        // Noted before the write, so the event is in the list whatever the write sets off.
        events_.push_back("destroy " + get_name());
        if (write_at_destroy_) {
            out_->write(-1);
        }
    }

    bool run() override {
        // The event names the int ports that are triggered, as in "run x held" or "run c in", so
        // tests can see why a block ran.
        events_.push_back("run " + get_name() + (in_->is_triggered() ? " in" : "") +
                          (held_->is_triggered() ? " held" : ""));
        // A run caused by "held" alone writes nothing, so it triggers no block downstream.
        if (in_->is_triggered()) {
            out_->write(*in_->get_data() + 1);
        }
        // The throw comes after the write on purpose: tests check that a value written before a
        // failure is still passed on.
        if (fail_ == "std") {
            throw std::runtime_error("probe " + get_name() + " failed");
        }
        if (fail_ == "other") {
            // An int is not derived from std::exception, so this reaches the pipeline's handling
            // of unknown exceptions.
            throw 42;
        }
        return true;
    }

    void reconfigure(const BlockConfiguration& new_config, const BlockConfiguration& previous_config) override {
        // Noted before a possible refusal, so refused attempts appear in the events too, with the
        // configuration the pipeline gave as the previous one.
        events_.push_back("reconfigure " + get_name() + " from " + previous_config.tree().dump() + " to " +
                          new_config.tree().dump());
        if (new_config.has("refuse")) {
            throw std::invalid_argument("refused");
        }
    }

    // Ports are handed over to the base class when added; these plain pointers only look at them
    // and let tests read the triggers directly.
    Lumenta::InPort<int>* in_;
    Lumenta::InPort<int>* held_;
    Lumenta::OutPort<int>* out_;

private:
    Events& events_;
    std::string fail_;
    bool write_at_destroy_ = false;
};

class PipelineTest : public ::testing::Test {
protected:
    PipelineTest() {
        registry_.register_factory("Probe", [this](std::string name, const BlockConfiguration& config,
                                                   const Lumenta::InitTools&) -> std::unique_ptr<Lumenta::Block> {
            return std::make_unique<Probe>(std::move(name), config, events_);
        });
        pipeline_.set_write_observer([this](const std::string& block, const Lumenta::OutPortInternal& port) {
            // Only "out" is known to hold an int. The untyped data of another port, such as the
            // string in "text_out", must not be cast, so it is noted as "?".
            const int* value = port.get_name() == "out" ? static_cast<const int*>(port.get_data()) : nullptr;
            writes_.push_back(block + "." + port.get_name() + "=" + (value ? std::to_string(*value) : "?"));
        });
    }

    Probe& add(const std::string& name, nlohmann::json config = nlohmann::json::object()) {
        // The cast holds because the factory registered as "Probe" makes nothing else. The
        // reference is good only until the pipeline destroys the block.
        return static_cast<Probe&>(pipeline_.add_block(name, "Probe", BlockConfiguration(std::move(config))));
    }

    void deliver(const std::string& block, const std::string& port, int value) {
        pipeline_.deliver(block, port, Datatype(DatatypeOf<int>::value), std::make_shared<const int>(value));
    }

    Events runs() const {
        Events runs;
        for (const auto& event : events_) {
            // Keeps the events that start with "run " and leaves out reconfigure and destroy
            // entries.
            if (event.rfind("run ", 0) == 0) {
                runs.push_back(event);
            }
        }
        return runs;
    }

    // Members are destroyed in reverse order, so the pipeline goes first, while the lists its
    // probes and observer write to still exist. The registry must also come before the pipeline
    // that is built on it.
    Events events_;
    Events writes_;
    Lumenta::Registry registry_;
    Lumenta::Pipeline pipeline_{registry_};
};

TEST_F(PipelineTest, RunsDownstreamBlocksInTheSameCycleAfterTheirSources) {
    add("a");
    add("b");
    Probe& c = add("c");
    // The data flows c -> a -> b although the blocks were created as a, b, c, so creation order
    // would run "a" before its source.
    pipeline_.connect("c", "out", "a", "in");
    pipeline_.connect("a", "out", "b", "in");
    deliver("c", "in", 10);
    EXPECT_TRUE(pipeline_.run_pending().empty());
    EXPECT_EQ(runs(), (Events{"run c in", "run a in", "run b in"}));
    // Each probe adds one: 10 becomes 11 in c, 12 in a and 13 in b, all within one run_pending().
    EXPECT_EQ(writes_, (Events{"c.out=11", "a.out=12", "b.out=13"}));
    EXPECT_FALSE(c.in_->is_triggered());
}

TEST_F(PipelineTest, RunsOnlyBlocksThatReceivedAValueWithTiesInCreationOrder) {
    add("x");
    add("y");
    add("z");
    // Delivered to z first, yet x runs first: between unconnected blocks creation order counts,
    // not the order of arrival.
    deliver("z", "in", 1);
    deliver("x", "held", 1);
    pipeline_.run_pending();
    EXPECT_EQ(runs(), (Events{"run x held", "run z in"}));
    events_.clear();
    pipeline_.run_pending();
    // The "held" trigger of x is still set, as its port is not cleared after a run, but x does not
    // run again: only a newly arrived value makes a block pending.
    EXPECT_TRUE(runs().empty());
}

TEST_F(PipelineTest, ClearsClearAfterRunTriggersOnlyAlsoWhenRunThrows) {
    for (const char* fail : {"", "std", "other"}) {
        // Each case gets its own pipeline, so the block name "p" can be used again and no trigger
        // carries over.
        Lumenta::Pipeline pipeline(registry_);
        Probe& probe = static_cast<Probe&>(
            pipeline.add_block("p", "Probe", BlockConfiguration(nlohmann::json{{"fail", fail}})));
        pipeline.deliver("p", "in", Datatype(DatatypeOf<int>::value), std::make_shared<const int>(1));
        pipeline.deliver("p", "held", Datatype(DatatypeOf<int>::value), std::make_shared<const int>(2));
        pipeline.run_pending();
        EXPECT_FALSE(probe.in_->is_triggered()) << fail;
        EXPECT_TRUE(probe.held_->is_triggered()) << fail;
        // Clearing the trigger leaves the value in the port.
        ASSERT_NE(probe.in_->get_data(), nullptr);
        EXPECT_EQ(*probe.in_->get_data(), 1);
    }
}

TEST_F(PipelineTest, ReportsAFailedRunAndGoesOnWithTheNextBlock) {
    add("first", {{"fail", "std"}});
    add("second", {{"fail", "other"}});
    add("third");
    pipeline_.connect("first", "out", "third", "in");
    deliver("first", "in", 1);
    deliver("second", "in", 1);
    const auto errors = pipeline_.run_pending();
    // Errors come in the order of the runs; a run that succeeds adds no entry.
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0].block, "first");
    EXPECT_EQ(errors[0].error, "probe first failed");
    EXPECT_EQ(errors[1].block, "second");
    EXPECT_EQ(errors[1].error, "unknown exception (not derived from std::exception)");
    // The value "first" wrote before it threw still reached "third".
    EXPECT_EQ(runs(), (Events{"run first in", "run second in", "run third in"}));
}

struct ConnectCase {
    const char* from_block;
    const char* out_port;
    const char* to_block;
    const char* in_port;
    // Part of the expected error text, so a case may leave out the end of a long message.
    const char* message;
};

TEST_F(PipelineTest, RefusesBadConnectionsWithClearErrors) {
    add("a");
    add("b");
    add("c");
    pipeline_.connect("a", "out", "b", "in");
    pipeline_.connect("b", "out", "c", "in");
    // The blocks already form the chain a -> b -> c. The case c.out -> b.in breaks two rules, an
    // in-port fed twice and a cycle, and expects the first to be reported. The cycle cases
    // therefore use in-ports that are still free.
    const ConnectCase cases[] = {
        {"nobody", "out", "b", "held", "there is no block named 'nobody' (blocks: a, b, c)"},
        {"a", "out", "nobody", "in", "there is no block named 'nobody'"},
        {"a", "nothing", "b", "held", "block 'a' has no out-port 'nothing' (its out-ports: out, text_out)"},
        {"a", "out", "b", "nothing", "block 'b' has no in-port 'nothing' (its in-ports: in, held, text_in)"},
        {"a", "out", "b", "text_in", "cannot connect a.out -> b.text_in: the out-port carries /prefix/well-known.i/int, "
                                     "the in-port takes /prefix/well-known.s/string"},
        {"c", "out", "b", "in", "cannot connect c.out -> b.in: the in-port is already fed by a.out"},
        {"c", "out", "a", "in", "cannot connect c.out -> a.in: the connections would form a cycle"},
        {"a", "out", "a", "held", "cannot connect a.out -> a.held: the connections would form a cycle"},
    };
    for (const auto& c : cases) {
        try {
            pipeline_.connect(c.from_block, c.out_port, c.to_block, c.in_port);
            // Does not end the test, so the remaining cases are still tried.
            ADD_FAILURE() << "accepted " << c.message;
        } catch (const std::invalid_argument& error) {
            EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
        }
    }
    // The refused connections changed nothing.
    deliver("a", "in", 0);
    pipeline_.run_pending();
    // An extra connection left behind by a refused case would show here as a further trigger or
    // another order.
    EXPECT_EQ(runs(), (Events{"run a in", "run b in", "run c in"}));
}

TEST_F(PipelineTest, FeedsEveryConnectedInPortOfAnOutPort) {
    add("source");
    add("left");
    add("right");
    // "right" is connected first but "left" was created first, so the expected order shows that
    // ties follow creation, not connection.
    pipeline_.connect("source", "out", "right", "in");
    pipeline_.connect("source", "out", "left", "held");
    deliver("source", "in", 5);
    pipeline_.run_pending();
    EXPECT_EQ(runs(), (Events{"run source in", "run left held", "run right in"}));
}

TEST_F(PipelineTest, ReconfigurePassesTheCurrentConfigurationAsThePreviousOne) {
    add("a", {{"k", 1}});
    pipeline_.reconfigure("a", BlockConfiguration(nlohmann::json{{"k", 2}}));
    // A refused configuration does not become the current one: the next call still gets {"k":2} as
    // the previous configuration, not {"refuse":true}.
    EXPECT_THROW(pipeline_.reconfigure("a", BlockConfiguration(nlohmann::json{{"refuse", true}})),
                 std::invalid_argument);
    pipeline_.reconfigure("a", BlockConfiguration(nlohmann::json{{"k", 3}}));
    EXPECT_EQ(events_, (Events{"reconfigure a from {\"k\":1} to {\"k\":2}",
                               "reconfigure a from {\"k\":2} to {\"refuse\":true}",
                               "reconfigure a from {\"k\":2} to {\"k\":3}"}));
    EXPECT_EQ(pipeline_.current_configuration("a").tree(), (nlohmann::json{{"k", 3}}));
}

TEST_F(PipelineTest, ReportsCreationWritesAndPassesThemOnWhenConnected) {
    add("a", {{"initial", 7}});
    add("b");
    // The observer is told of a write made inside the constructor, before add_block() has
    // returned.
    EXPECT_EQ(writes_, (Events{"a.out=7"}));
    // The 7 was written when "out" had no connection. Connecting hands it on and makes b pending,
    // so b runs without a new write or a run of a.
    pipeline_.connect("a", "out", "b", "in");
    pipeline_.run_pending();
    EXPECT_EQ(runs(), (Events{"run b in"}));
}

TEST_F(PipelineTest, DestroysInReverseOrderAndStopsDeliveringWhileDestroying) {
    add("a");
    add("b", {{"write_at_destroy", true}});
    add("c");
    // The target a outlives b in reverse order, so the write from b's destructor could still reach
    // it; the test expects no run of a.
    pipeline_.connect("b", "out", "a", "in");
    pipeline_.destroy_blocks();
    EXPECT_EQ(events_, (Events{"destroy c", "destroy b", "destroy a"}));
    // The observer still sees the write, although it is no longer delivered.
    EXPECT_EQ(writes_, (Events{"b.out=-1"}));
    EXPECT_TRUE(pipeline_.block_names().empty());
}

TEST_F(PipelineTest, RefusesDuplicateNamesAndUnknownTypesWithoutAddingABlock) {
    add("a");
    EXPECT_THROW(add("a"), std::invalid_argument);
    EXPECT_THROW(pipeline_.add_block("b", "NoSuchType", BlockConfiguration()), std::invalid_argument);
    // Here the type is known but the probe's constructor throws, which must leave no half-made
    // block behind.
    EXPECT_THROW(pipeline_.add_block("c", "Probe", BlockConfiguration(nlohmann::json{{"initial", "x"}})),
                 std::invalid_argument);
    EXPECT_EQ(pipeline_.block_names(), (std::vector<std::string>{"a"}));
}

}  // namespace
