// Block base: port ownership and lookup, introspection, defaults and the host's run step.
#include <gtest/gtest.h>

#include <stdexcept>

#include "block_harness.h"
#include "lumenta/block.h"

namespace {

using Lumenta::Datatype;
using Lumenta::DatatypeOf;

// A block with one inport of each flag value and one outport. Its run() notes what it sees, so a
// test can compare the trigger state during a run with the state after it.
class ProbeBlock : public Lumenta::Block {
public:
    explicit ProbeBlock(const Lumenta::BlockConfiguration& config = {}) : Block("probe", config) {
        // Ownership moves into the block, and the pointer handed back is kept without owning it.
        // It stays usable as long as the block lives.
        value_in = add_inport(std::make_unique<Lumenta::InPort<std::int32_t>>(
            "value_in", Datatype(DatatypeOf<std::int32_t>::value), true));
        // The flag is false here, so this trigger is expected to survive a run, unlike that of
        // value_in.
        stat_in = add_inport(std::make_unique<Lumenta::InPort<block_stat>>(
            "stat_in", Datatype(DatatypeOf<block_stat>::value), false));
        gains_out = add_outport(
            std::make_unique<Lumenta::OutPort<awb_gains>>("gains_out", Datatype(DatatypeOf<awb_gains>::value)));
    }

    bool run() override {
        ++runs;
        // Sampled inside run(), because the host's run step clears this trigger before a test
        // could look at it.
        triggered_during_run = value_in->is_triggered();
        if (fail) {
            throw std::runtime_error("probe failed");
        }
        // False differs from the true that the base class's run() returns, so a test can tell
        // whose result was passed on.
        return false;
    }

    Lumenta::InPort<std::int32_t>* value_in;
    Lumenta::InPort<block_stat>* stat_in;
    Lumenta::OutPort<awb_gains>* gains_out;
    int runs = 0;
    bool triggered_during_run = false;
    bool fail = false;
};

// Overrides nothing, so tests on it exercise the defaults of the base class.
class PlainBlock : public Lumenta::Block {
public:
    PlainBlock() : Block("plain", Lumenta::BlockConfiguration{{"rate", 2.0}}) {}
};

TEST(Block, FindsPortsByNameAndListsThemInCreationOrder) {
    ProbeBlock block;
    EXPECT_EQ(block.get_inport("value_in"), block.value_in);
    EXPECT_EQ(block.get_inport("stat_in"), block.stat_in);
    EXPECT_EQ(block.get_outport("gains_out"), block.gains_out);
    // Inports and outports are looked up separately: a name of the other direction gives null.
    EXPECT_EQ(block.get_inport("gains_out"), nullptr);
    EXPECT_EQ(block.get_outport("value_in"), nullptr);
    EXPECT_EQ(block.get_inport_names(), (std::vector<std::string>{"value_in", "stat_in"}));
    EXPECT_EQ(block.get_outport_names(), (std::vector<std::string>{"gains_out"}));

    const auto in_info = block.get_inports_info();
    // ASSERT ends the test on a wrong size, before the indexing below could run past the end.
    ASSERT_EQ(in_info.size(), 2u);
    EXPECT_EQ(in_info[0].name, "value_in");
    EXPECT_EQ(in_info[0].datatype, "/prefix/well-known.i/int");
    EXPECT_EQ(in_info[1].name, "stat_in");
    EXPECT_EQ(in_info[1].datatype, "/prefix/well-known.aua10iuuu(iiuu)/block_stat");
    const auto out_info = block.get_outports_info();
    ASSERT_EQ(out_info.size(), 1u);
    EXPECT_EQ(out_info[0].datatype, "/prefix/well-known.fff/awb_gains");
    EXPECT_TRUE(block.get_fdports_info().empty());
}

TEST(Block, RefusesASecondPortOfTheSameName) {
    ProbeBlock block;
    // The second port has another datatype than the first, so the name alone is grounds for
    // refusal.
    EXPECT_THROW(block.add_inport(std::make_unique<Lumenta::InPort<bool>>(
                     "value_in", Datatype(DatatypeOf<bool>::value), true)),
                 std::invalid_argument);
    EXPECT_THROW(block.add_outport(std::make_unique<Lumenta::OutPort<bool>>(
                     "gains_out", Datatype(DatatypeOf<bool>::value))),
                 std::invalid_argument);
    // A refused port leaves no trace: the counts are unchanged and the name still leads to the
    // first port.
    EXPECT_EQ(block.get_inport_names().size(), 2u);
    EXPECT_EQ(block.get_inport("value_in"), block.value_in);
    EXPECT_EQ(block.get_outport_names().size(), 1u);
}

TEST(Block, RunOnceClearsOnlyTheTriggersOfFlagTruePorts) {
    ProbeBlock block;
    lumenta_test::push<std::int32_t>(block, "value_in", 7);
    lumenta_test::push(block, "stat_in", block_stat{});
    EXPECT_TRUE(block.value_in->is_triggered());
    EXPECT_TRUE(block.stat_in->is_triggered());

    EXPECT_FALSE(lumenta_test::run(block));  // the block's own result is passed on
    EXPECT_TRUE(block.triggered_during_run);
    EXPECT_FALSE(block.value_in->is_triggered());
    EXPECT_TRUE(block.stat_in->is_triggered());
    // Clearing the trigger does not drop the data; the last value can still be read after the run.
    ASSERT_NE(block.value_in->get_data(), nullptr);
    EXPECT_EQ(*block.value_in->get_data(), 7);

    // Nothing was pushed in between, so value_in is not triggered this time, while stat_in still
    // carries the trigger of its first push.
    lumenta_test::run(block);
    EXPECT_EQ(block.runs, 2);
    EXPECT_FALSE(block.triggered_during_run);
    EXPECT_TRUE(block.stat_in->is_triggered());
}

TEST(Block, RunOnceClearsTriggersAlsoWhenRunThrows) {
    ProbeBlock block;
    block.fail = true;
    lumenta_test::push<std::int32_t>(block, "value_in", 1);
    // The exception reaches the caller, and the trigger is cleared all the same, so the cleanup
    // cannot simply follow the call to run() as a plain statement.
    EXPECT_THROW(lumenta_test::run(block), std::runtime_error);
    EXPECT_FALSE(block.value_in->is_triggered());
}

TEST(Block, DefaultOperationsKeepNameConfigurationAndStore) {
    PlainBlock block;
    EXPECT_EQ(block.get_name(), "plain");
    block.set_name("renamed");
    EXPECT_EQ(block.get_name(), "renamed");
    EXPECT_DOUBLE_EQ(block.get_configuration().getDouble("rate"), 2.0);
    // Compares addresses: a block that was given no store uses the one of the process, not a copy.
    EXPECT_EQ(&block.pstore(), &Lumenta::PStore::process_store());
    // A block without inner blocks lists itself.
    EXPECT_EQ(block.get_blocks(), (std::vector<Lumenta::Block*>{&block}));
    // These steps must be callable on a block that overrides none of them.
    block.setup();
    block.start();
    block.reconfigure({}, {});
    EXPECT_TRUE(block.run());
    block.stop();
    EXPECT_TRUE(block.get_inport_names().empty());
}

}  // namespace
