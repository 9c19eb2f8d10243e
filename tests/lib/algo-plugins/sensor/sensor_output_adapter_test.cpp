// Tests of the "SensorOutputAdapter" block: port sets, forwarding, the discard request and its checks.
#include "sensor/sensor_output_adapter.h"

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "block_harness.h"
#include "lumenta_algo_tools/debug_data.h"

namespace {

using lumenta_test::output;
using lumenta_test::push;
using lumenta_test::run;

// Compared as whole strings with the datatype each port reports, so the port-set cases pin the
// exact type name as well as the port name.
const char* const exposure_type = "/prefix/well-known.fvf/sensor_exposure";
const char* const raw_type = "/prefix/well-known.vfvfvivfvfvfvfvf/sensor_raw_properties";

// Sets only the count; the tests of a missing or mistyped count build their configuration by hand.
Lumenta::BlockConfiguration exposures_config(int nbr_exposures) {
    return Lumenta::BlockConfiguration(nlohmann::json{{"nbr_exposures", nbr_exposures}});
}

// The count is checked during construction, so an unsupported one throws from here and no adapter
// comes back. The fixed name "adapter" is the one the store test looks for.
std::unique_ptr<SensorOutputAdapter> make_adapter(int nbr_exposures) {
    return std::make_unique<SensorOutputAdapter>("adapter", exposures_config(nbr_exposures));
}

// Distinct records, told apart by `v`.
sensor_exposure exposure_record(float v) { return {v, {v + 0.5f, v + 0.25f}}; }

// The lists of raw(1) are, in order, {1}, {2, 3}, {1024}, {4}, {}, {6}, {7} and {8, 1}: the
// non-empty ones all differ, so a mix-up between members shows. The cast is needed because a float
// in a braced list of integers would be a narrowing conversion; it drops the fraction of `v`.
sensor_raw_properties raw(float v) {
    return {{v}, {v + 1, v + 2}, {static_cast<std::int32_t>(v) + 1023}, {v + 3}, {}, {v + 5}, {v + 6}, {v + 7, v}};
}

// Ties references, so nothing is copied, but the tuple must not outlive the record. The floats are
// compared exactly, which suits records that are only passed on.
auto fields(const sensor_exposure& e) { return std::tie(e.field1, e.field2); }

// A member that is not listed here is never compared, so a member added to the record has to be
// added here too.
auto fields(const sensor_raw_properties& r) {
    return std::tie(r.noise_slope, r.noise_floor, r.white_level, r.field4, r.field5, r.black_level, r.field7,
                    r.field8);
}

// Checks that `port` holds exactly `expected`.
template <typename T>
void expect_output(Lumenta::Block& block, const std::string& port, const T& expected) {
    const T* value = output<T>(block, port);
    // A fatal assertion returns from this helper only, which keeps the null pointer from being
    // read below; the calling test goes on with its next line.
    ASSERT_NE(value, nullptr) << port << " was never written";
    EXPECT_EQ(fields(*value), fields(expected)) << port;
}

// The object an out-port offers: a new write always offers a new object.
std::shared_ptr<const void> offered(Lumenta::Block& block, const std::string& port) {
    // Whoever keeps the returned pointer keeps that object alive, so a later object cannot reuse
    // its address and comparing two results tells reliably whether a write happened in between.
    return block.get_outport(port)->shared_data();
}

// The text of the exception of type Exception that `action` throws, or `none`.
template <typename Exception>
std::string error_text(const std::function<void()>& action, const char* none) {
    // An exception of another type is not caught here; it leaves the helper and gtest reports it
    // as a failure of the test.
    try {
        action();
    } catch (const Exception& error) {
        // Copied into the returned string, because the text of what() ends with the exception
        // object.
        return error.what();
    }
    return none;
}

// The fallback text doubles as the expected value of the reconfigure cases that must succeed.
std::string runtime_error_text(const std::function<void()>& action) {
    return error_text<std::runtime_error>(action, "no runtime error");
}

// std::invalid_argument derives from std::logic_error, not from std::runtime_error, so this helper
// and runtime_error_text never catch each other's exceptions.
std::string invalid_argument_text(const std::function<void()>& action) {
    return error_text<std::invalid_argument>(action, "no invalid argument");
}

// Keeps the order in which the block reports its ports, so comparing the result also checks that
// order.
std::vector<std::pair<std::string, std::string>> name_and_type(const std::vector<Lumenta::PortInfo>& ports) {
    std::vector<std::pair<std::string, std::string>> result;
    for (const auto& port : ports) {
        result.emplace_back(port.name, port.datatype);
    }
    return result;
}

// One exposure count with the ports it must lead to, as pairs of name and datatype in the order
// the block reports them.
struct PortSetCase {
    int nbr_exposures;
    std::vector<std::pair<std::string, std::string>> inports;
    std::vector<std::pair<std::string, std::string>> outports;
};

class AdapterPortSet : public testing::TestWithParam<PortSetCase> {};

TEST_P(AdapterPortSet, CreatesExactlyThePortsOfItsExposureCount) {
    const PortSetCase& c = GetParam();
    auto adapter = make_adapter(c.nbr_exposures);

    EXPECT_EQ(name_and_type(adapter->get_inports_info()), c.inports);
    EXPECT_EQ(name_and_type(adapter->get_outports_info()), c.outports);
    // The expected names come from the case, not from the block, so the name getters are checked
    // independently of the info getters, again with their order.
    std::vector<std::string> in_names;
    for (const auto& port : c.inports) {
        in_names.push_back(port.first);
    }
    std::vector<std::string> out_names;
    for (const auto& port : c.outports) {
        out_names.push_back(port.first);
    }
    EXPECT_EQ(adapter->get_inport_names(), in_names);
    EXPECT_EQ(adapter->get_outport_names(), out_names);
}

// With one exposure the only output pair is the short one, although its in-ports carry index 0.
// With two, a long pair comes first. The discard in-port exists in both sets, even though a value
// on it is refused in single exposure.
INSTANTIATE_TEST_SUITE_P(
    Counts, AdapterPortSet,
    testing::Values(PortSetCase{1,
                                {{"discard_short_in", "/prefix/well-known.b/bool"},
                                 {"sensor_exposure0_in", exposure_type},
                                 {"sensor_raw_properties0_in", raw_type}},
                                {{"sensor_exposure_short_out", exposure_type},
                                 {"sensor_raw_properties_short_out", raw_type}}},
                    PortSetCase{2,
                                {{"discard_short_in", "/prefix/well-known.b/bool"},
                                 {"sensor_exposure0_in", exposure_type},
                                 {"sensor_raw_properties0_in", raw_type},
                                 {"sensor_exposure1_in", exposure_type},
                                 {"sensor_raw_properties1_in", raw_type}},
                                {{"sensor_exposure_long_out", exposure_type},
                                 {"sensor_raw_properties_long_out", raw_type},
                                 {"sensor_exposure_short_out", exposure_type},
                                 {"sensor_raw_properties_short_out", raw_type}}}));

TEST(SensorOutputAdapter, RefusesUnsupportedExposureCounts) {
    // 0 and 3 lie directly beside the supported range; -1 covers a negative count.
    for (int count : {0, 3, -1}) {
        EXPECT_EQ(runtime_error_text([&] { make_adapter(count); }), "Only supporting 1 or 2 exposures") << count;
    }
}

// The block registers with the debug-data store before its first reconfigure checks the count.
TEST(SensorOutputAdapter, RegistersWithTheStoreBeforeTheCountIsChecked) {
    // The store is one shared instance, so names left by adapters of earlier tests in the same
    // process must be cleared before the exact lists below can hold.
    DebugDataInternal& store = DebugDataInternal::get_instance();
    store.clear();
    // The construction fails, yet the next line finds its name in the store: the registration is
    // not undone.
    EXPECT_THROW(make_adapter(3), std::runtime_error);
    EXPECT_EQ(store.registered_blocks(), std::vector<std::string>{"adapter"});
    // This adapter is destroyed at the end of the statement and its name still stays. A second
    // registration under the same name adds an entry and does not replace the first.
    make_adapter(2);
    EXPECT_EQ(store.registered_blocks(), (std::vector<std::string>{"adapter", "adapter"}));
    // Leaves no entries behind for the tests that run after this one.
    store.clear();
}

TEST(SensorOutputAdapter, PassesOnTheGetterErrorOfAMissingOrMistypedCount) {
    const Lumenta::BlockConfiguration missing(nlohmann::json::object());
    // The count is a string here; it must not be converted to the number 2, which would be
    // accepted.
    const Lumenta::BlockConfiguration mistyped(nlohmann::json{{"nbr_exposures", "2"}});
    // Only the fact of an exception is checked, since its type belongs to the configuration getter
    // and not to the block.
    EXPECT_ANY_THROW(SensorOutputAdapter("adapter", missing));
    EXPECT_ANY_THROW(SensorOutputAdapter("adapter", mistyped));
}

// The last exposure feeds the short pair, and with a count of 1 that is index 0.
TEST(SensorOutputAdapter, SingleExposureIsPublishedAsShort) {
    auto adapter = make_adapter(1);
    push(*adapter, "sensor_exposure0_in", exposure_record(1));
    push(*adapter, "sensor_raw_properties0_in", raw(1));
    EXPECT_TRUE(run(*adapter));
    expect_output(*adapter, "sensor_exposure_short_out", exposure_record(1));
    expect_output(*adapter, "sensor_raw_properties_short_out", raw(1));
}

// The first run delivers all four records, the second only one. Each out-port follows its own
// in-port, so the exposure record and the raw record of the same exposure can be renewed
// separately.
TEST(SensorOutputAdapter, ForwardsOnlyTriggeredRecordsOfEachExposure) {
    auto adapter = make_adapter(2);
    push(*adapter, "sensor_exposure0_in", exposure_record(1));
    push(*adapter, "sensor_raw_properties0_in", raw(1));
    push(*adapter, "sensor_exposure1_in", exposure_record(2));
    push(*adapter, "sensor_raw_properties1_in", raw(2));
    run(*adapter);
    expect_output(*adapter, "sensor_exposure_long_out", exposure_record(1));
    expect_output(*adapter, "sensor_raw_properties_long_out", raw(1));
    expect_output(*adapter, "sensor_exposure_short_out", exposure_record(2));
    expect_output(*adapter, "sensor_raw_properties_short_out", raw(2));

    // The content alone would not reveal a needless write, because rewriting the same record
    // compares equal. The objects offered before the second run are kept for that reason.
    const auto long_before = offered(*adapter, "sensor_exposure_long_out");
    const auto long_raw_before = offered(*adapter, "sensor_raw_properties_long_out");
    const auto short_raw_before = offered(*adapter, "sensor_raw_properties_short_out");
    // The other three in-ports get nothing new, so their out-ports must go on offering the objects
    // of the first run.
    push(*adapter, "sensor_exposure1_in", exposure_record(3));
    run(*adapter);
    expect_output(*adapter, "sensor_exposure_short_out", exposure_record(3));
    EXPECT_EQ(offered(*adapter, "sensor_exposure_long_out"), long_before);
    EXPECT_EQ(offered(*adapter, "sensor_raw_properties_long_out"), long_raw_before);
    EXPECT_EQ(offered(*adapter, "sensor_raw_properties_short_out"), short_raw_before);
}

// Follows one adapter through switching on, holding and switching off. The numbers passed to
// exposure_record and raw tell which push a published record came from.
TEST(SensorOutputAdapter, DiscardRequestIsLatchedUntilFalseArrives) {
    auto adapter = make_adapter(2);
    // The request arrives together with the records and already applies to them: record 2 of
    // exposure 1 is never published in this run.
    push(*adapter, "discard_short_in", true);
    push(*adapter, "sensor_exposure0_in", exposure_record(1));
    push(*adapter, "sensor_raw_properties0_in", raw(1));
    push(*adapter, "sensor_exposure1_in", exposure_record(2));
    push(*adapter, "sensor_raw_properties1_in", raw(2));
    run(*adapter);
    for (const char* name : {"long", "short"}) {
        expect_output(*adapter, std::string("sensor_exposure_") + name + "_out", exposure_record(1));
        expect_output(*adapter, std::string("sensor_raw_properties_") + name + "_out", raw(1));
    }

    // Still discarding: exposure 1 is ignored, exposure 0 feeds both pairs.
    push(*adapter, "sensor_exposure1_in", exposure_record(3));
    push(*adapter, "sensor_raw_properties1_in", raw(3));
    // No discard value is pushed for this run, so the earlier true has to be remembered for record
    // 3 to be ignored.
    run(*adapter);
    expect_output(*adapter, "sensor_exposure_short_out", exposure_record(1));
    expect_output(*adapter, "sensor_raw_properties_short_out", raw(1));
    // The exposure record alone is renewed and reaches both exposure out-ports in the same run.
    push(*adapter, "sensor_exposure0_in", exposure_record(4));
    run(*adapter);
    expect_output(*adapter, "sensor_exposure_long_out", exposure_record(4));
    expect_output(*adapter, "sensor_exposure_short_out", exposure_record(4));

    // False also takes effect in the run it arrives in, so record 5 goes straight to the short
    // out-port while the long one keeps record 4.
    push(*adapter, "discard_short_in", false);
    push(*adapter, "sensor_exposure1_in", exposure_record(5));
    run(*adapter);
    expect_output(*adapter, "sensor_exposure_long_out", exposure_record(4));
    expect_output(*adapter, "sensor_exposure_short_out", exposure_record(5));
    // Ending the discard does not bring back what was ignored: raw(3) was pushed meanwhile, but
    // the port keeps raw(1) until a new raw record of exposure 1 arrives.
    expect_output(*adapter, "sensor_raw_properties_short_out", raw(1));

    // Normal forwarding again in later runs.
    push(*adapter, "sensor_exposure1_in", exposure_record(6));
    run(*adapter);
    expect_output(*adapter, "sensor_exposure_long_out", exposure_record(4));
    expect_output(*adapter, "sensor_exposure_short_out", exposure_record(6));
}

TEST(SensorOutputAdapter, DiscardingWritesNothingForAnExposure0ThatNeverDelivered) {
    auto adapter = make_adapter(2);
    push(*adapter, "sensor_exposure1_in", exposure_record(2));
    push(*adapter, "sensor_raw_properties1_in", raw(2));
    // A normal run first, so that the short pair holds the records of exposure 1 and a wrong write
    // or an emptied port could be noticed later.
    run(*adapter);
    const auto short_before = offered(*adapter, "sensor_exposure_short_out");
    const auto short_raw_before = offered(*adapter, "sensor_raw_properties_short_out");

    push(*adapter, "discard_short_in", true);
    // Discarding is on, but there is no exposure-0 record to copy. The long pair stays unwritten
    // and the short pair keeps the objects it already offers.
    run(*adapter);
    EXPECT_EQ(output<sensor_exposure>(*adapter, "sensor_exposure_long_out"), nullptr);
    EXPECT_EQ(output<sensor_raw_properties>(*adapter, "sensor_raw_properties_long_out"), nullptr);
    EXPECT_EQ(offered(*adapter, "sensor_exposure_short_out"), short_before);
    EXPECT_EQ(offered(*adapter, "sensor_raw_properties_short_out"), short_raw_before);

    // Only the exposure record arrives, so only the two exposure out-ports are written. The raw
    // record of exposure 0 is still absent and its short out-port stays untouched: the two kinds
    // are handled separately.
    push(*adapter, "sensor_exposure0_in", exposure_record(1));
    run(*adapter);
    expect_output(*adapter, "sensor_exposure_long_out", exposure_record(1));
    expect_output(*adapter, "sensor_exposure_short_out", exposure_record(1));
    EXPECT_EQ(offered(*adapter, "sensor_raw_properties_short_out"), short_raw_before);
}

// While discarding, an untriggered exposure-0 record is copied to the short out-port unless
// that out-port already offers the very same object.
template <typename T>
void check_same_object_rule(const std::string& in_name, const std::string& short_name, const T& record) {
    // `same_object` says whether the in-port is handed the very object the short out-port offers,
    // `triggered` whether the in-port still counts as new when the run starts, and `rewritten`
    // whether the short out-port must offer another object afterwards.
    struct Case {
        const char* label;
        bool same_object;
        bool triggered;
        bool rewritten;
    };
    const Case cases[] = {
        {"untriggered, same object", true, false, false},
        {"untriggered, equal copy", false, false, true},
        {"triggered, same object", true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.label) + " on " + in_name);
        // A new adapter for each case, since both the discard request and the offered objects
        // would carry over.
        auto adapter = make_adapter(2);
        push(*adapter, "discard_short_in", true);
        push(*adapter, in_name, record);
        // This run fills the short out-port; the object it offers afterwards is the reference for
        // the case.
        run(*adapter);

        Lumenta::OutPortInternal* short_out = adapter->get_outport(short_name);
        Lumenta::InPortProvider* in = adapter->get_inport(in_name);
        const std::shared_ptr<const void> before = short_out->shared_data();
        // Delivering directly lets the case choose the object the in-port holds: either the one
        // the out-port offers or a new object with equal content. The data is untyped, so it is
        // cast back to T before it is copied.
        in->deliver(Lumenta::Datatype(Lumenta::DatatypeOf<T>::value),
                    c.same_object ? before : std::make_shared<const T>(*static_cast<const T*>(before.get())));
        if (!c.triggered) {
            // Takes the triggered mark away but leaves the delivered object in place; the two
            // assertions below check both effects.
            in->reset(true);
        }
        // Pointers are compared by address, so an equal copy counts as different. These assertions
        // make sure the setup is what the case claims before its result is judged.
        ASSERT_EQ(in->current_value() == before, c.same_object);
        ASSERT_EQ(in->is_triggered(), c.triggered);

        run(*adapter);
        // The content is equal in all three cases, so only the identity of the object shows
        // whether the port was written.
        EXPECT_EQ(short_out->shared_data() != before, c.rewritten);
        expect_output(*adapter, short_name, record);
    }
}

TEST(SensorOutputAdapter, DiscardingSkipsTheShortCopyOnlyWhenItOffersTheSameObject) {
    // T is deduced from the record, so the port names passed with it must belong to ports of that
    // record's type.
    check_same_object_rule("sensor_exposure0_in", "sensor_exposure_short_out", exposure_record(1));
    check_same_object_rule("sensor_raw_properties0_in", "sensor_raw_properties_short_out", raw(1));
}

TEST(SensorOutputAdapter, DiscardingRewritesTheLongPairEveryRun) {
    auto adapter = make_adapter(2);
    push(*adapter, "discard_short_in", true);
    push(*adapter, "sensor_exposure0_in", exposure_record(1));
    push(*adapter, "sensor_raw_properties0_in", raw(1));
    run(*adapter);
    const auto long_before = offered(*adapter, "sensor_exposure_long_out");
    const auto long_raw_before = offered(*adapter, "sensor_raw_properties_long_out");
    // Nothing is pushed before this run, yet the long pair must offer new objects with the old
    // content. The check for the same object applies to the short pair only.
    run(*adapter);
    EXPECT_NE(offered(*adapter, "sensor_exposure_long_out"), long_before);
    EXPECT_NE(offered(*adapter, "sensor_raw_properties_long_out"), long_raw_before);
    expect_output(*adapter, "sensor_exposure_long_out", exposure_record(1));
    expect_output(*adapter, "sensor_raw_properties_long_out", raw(1));
}

// What is refused is the arrival of a value, not its meaning: even false, which asks for no
// discarding, is an error here.
TEST(SensorOutputAdapter, DiscardValueInSingleExposureFailsAndWritesNothing) {
    auto adapter = make_adapter(1);
    push(*adapter, "discard_short_in", false);
    push(*adapter, "sensor_exposure0_in", exposure_record(1));
    push(*adapter, "sensor_raw_properties0_in", raw(1));
    EXPECT_EQ(runtime_error_text([&] { run(*adapter); }),
              "The InPort discard_short should never be connected in single exposure");
    // Both records were pushed before the failing run, so null out-ports show that the error comes
    // before any forwarding.
    EXPECT_EQ(output<sensor_exposure>(*adapter, "sensor_exposure_short_out"), nullptr);
    EXPECT_EQ(output<sensor_raw_properties>(*adapter, "sensor_raw_properties_short_out"), nullptr);

    // A true value is refused the same way and does not turn discarding on.
    push(*adapter, "discard_short_in", true);
    EXPECT_EQ(runtime_error_text([&] { run(*adapter); }),
              "The InPort discard_short should never be connected in single exposure");
    // The failure does not last: with no new discard value the next run succeeds and publishes
    // record 2.
    push(*adapter, "sensor_exposure0_in", exposure_record(2));
    run(*adapter);
    expect_output(*adapter, "sensor_exposure_short_out", exposure_record(2));
}

TEST(SensorOutputAdapter, ForwardsRecordsWithEmptyOrLongListsAsTheyCame) {
    // The records at the same index of both arrays form one round, so the arrays and the bound of
    // the loop below must keep the same length.
    const sensor_exposure exposures[] = {{2.5f, {}}, {0.0f, {1, 2, 3, 4}}};
    const sensor_raw_properties raws[] = {{}, {{1, 2}, {3, 4}, {5, 6}, {}, {7}, {8, 9}, {}, {10, 11, 12}}};
    for (std::size_t i = 0; i < 2; ++i) {
        auto adapter = make_adapter(1);
        push(*adapter, "sensor_exposure0_in", exposures[i]);
        push(*adapter, "sensor_raw_properties0_in", raws[i]);
        run(*adapter);
        expect_output(*adapter, "sensor_exposure_short_out", exposures[i]);
        expect_output(*adapter, "sensor_raw_properties_short_out", raws[i]);
    }
}

// The ports exist for the count read at construction; a later reconfigure keeps that count.
TEST(SensorOutputAdapter, ReconfigureKeepsTheCountOfConstruction) {
    // `error` is the exact text expected from reconfigure, or the fallback of runtime_error_text
    // where it must succeed.
    struct Case {
        int constructed;
        int requested;
        const char* error;
        bool configuration_refusal;  // std::invalid_argument; else the prescribed runtime error
    };
    // A count of 0 or 3 gets the error about supported counts even though it also differs from the
    // constructed one. Only a supported count, 1 or 2, can lead to the error about a change.
    const Case cases[] = {
        {2, 2, "no runtime error", false},
        {1, 1, "no runtime error", false},
        {2, 3, "Only supporting 1 or 2 exposures", false},
        {2, 0, "Only supporting 1 or 2 exposures", false},
        {2, 1, "nbr_exposures cannot change after construction: the block has ports for 2 exposures, asked for 1",
         true},
        {1, 2, "nbr_exposures cannot change after construction: the block has ports for 1 exposures, asked for 2",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.constructed) + " -> " + std::to_string(c.requested));
        auto adapter = make_adapter(c.constructed);
        const auto reconfigure = [&] {
            // The first argument asks for the new count, the second carries the count the block
            // was constructed with.
            adapter->reconfigure(exposures_config(c.requested), exposures_config(c.constructed));
        };
        // The helper must match the exception type of the case, because an exception of the other
        // type would pass through it and fail the test.
        EXPECT_EQ(c.configuration_refusal ? invalid_argument_text(reconfigure) : runtime_error_text(reconfigure),
                  c.error);

        // Whether the call succeeded or was refused, the block must still work with the ports and
        // the count of its construction.
        for (int i = 0; i < c.constructed; ++i) {
            push(*adapter, "sensor_exposure" + std::to_string(i) + "_in", exposure_record(static_cast<float>(i)));
        }
        run(*adapter);
        // The last exposure is the short one: index 1 for two exposures, index 0 for one.
        expect_output(*adapter, "sensor_exposure_short_out", exposure_record(static_cast<float>(c.constructed - 1)));
        if (c.constructed == 2) {
            expect_output(*adapter, "sensor_exposure_long_out", exposure_record(0));
        } else {
            // That a discard value is still refused shows that the block goes on treating itself
            // as single exposure.
            push(*adapter, "discard_short_in", true);
            EXPECT_EQ(runtime_error_text([&] { run(*adapter); }),
                      "The InPort discard_short should never be connected in single exposure");
        }
    }
}

}  // namespace
