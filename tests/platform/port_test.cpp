// Ports: data types, delivery, triggers, reset and sharing of out-port values.
#include <gtest/gtest.h>

#include <stdexcept>

#include "lumenta/port.h"

namespace {

using Lumenta::Datatype;
using Lumenta::DatatypeOf;

// Gives the data type that belongs to the C++ type T, so tests need not spell out its name.
template <typename T>
Datatype type_of() {
    return Datatype(DatatypeOf<T>::value);
}

TEST(Port, ConstructionRefusesADataTypeThatIsNotTheValueType) {
    // The port's value type and the data type passed in must agree; both structures are known
    // types, but not the same one.
    EXPECT_THROW(Lumenta::InPort<awb_gains>("in", type_of<block_stat>(), true), std::invalid_argument);
    EXPECT_THROW(Lumenta::OutPort<bool>("out", type_of<std::int32_t>()), std::invalid_argument);
}

TEST(Port, InPortHoldsNothingUntilAValueArrives) {
    Lumenta::InPort<frame_timestamp> in("frame_time_in", type_of<frame_timestamp>(), true);
    EXPECT_EQ(in.get_data(), nullptr);
    EXPECT_FALSE(in.has_value());
    EXPECT_FALSE(in.is_triggered());
}

TEST(Port, DeliverRefusesAnotherTypeOrNullAndLeavesThePortAsItWas) {
    Lumenta::InPort<std::int32_t> in("value_in", type_of<std::int32_t>(), true);
    // A value is delivered and its trigger cleared first, so a refused delivery that changed
    // either one would be noticed below.
    in.deliver(type_of<std::int32_t>(), std::make_shared<const std::int32_t>(3));
    in.reset(true);
    EXPECT_THROW(in.deliver(type_of<bool>(), std::make_shared<const bool>(true)), std::invalid_argument);
    // The type is right here, so the null pointer alone causes the refusal.
    EXPECT_THROW(in.deliver(type_of<std::int32_t>(), nullptr), std::invalid_argument);
    EXPECT_FALSE(in.is_triggered());
    ASSERT_NE(in.get_data(), nullptr);
    EXPECT_EQ(*in.get_data(), 3);
}

TEST(Port, ResetClearsTheTriggerAndKeepsTheValue) {
    Lumenta::InPort<std::int32_t> stat("stat_in", type_of<std::int32_t>(), false);
    stat.deliver(type_of<std::int32_t>(), std::make_shared<const std::int32_t>(11));
    stat.clear_trigger_after_run();  // flag false: the host leaves the trigger alone
    EXPECT_TRUE(stat.is_triggered());
    // reset() acts only on true; with false the trigger stays set.
    stat.reset(false);
    EXPECT_TRUE(stat.is_triggered());
    stat.reset(true);
    EXPECT_FALSE(stat.is_triggered());
    ASSERT_NE(stat.get_data(), nullptr);
    EXPECT_EQ(*stat.get_data(), 11);
}

TEST(Port, ClearTriggerAfterRunActsOnFlagTruePorts) {
    Lumenta::InPort<std::int32_t> in("value_in", type_of<std::int32_t>(), true);
    in.deliver(type_of<std::int32_t>(), std::make_shared<const std::int32_t>(5));
    in.clear_trigger_after_run();
    EXPECT_FALSE(in.is_triggered());
    // The value outlives the trigger, so a block can still read the last input in a later run.
    EXPECT_EQ(*in.get_data(), 5);
}

TEST(Port, OutPortStartsValueInitialisedAndWriteCopiesTheValue) {
    Lumenta::OutPort<awb_gains> out("awb_gains", type_of<awb_gains>());
    // has_data() tells whether something was written. The pointer is not null even before that, as
    // it shows the value-initialised object, so it can't be used for this question.
    EXPECT_FALSE(out.has_data());
    EXPECT_EQ(out.value().r, 0.0f);
    EXPECT_NE(out.get_data(), nullptr);

    awb_gains gains{1.5f, 1.0f, 2.0f};
    out.write(gains);
    // Changing the source after the write must not reach the port, which still gives 1.5 below.
    gains.r = 9.0f;
    EXPECT_TRUE(out.has_data());
    EXPECT_EQ(out.value().r, 1.5f);
    EXPECT_EQ(out.value().b, 2.0f);
}

TEST(Port, DeliveringAnOutPortValueSharesTheSameObject) {
    Lumenta::OutPort<sensor_exposure> out("sensor_exposure_long_out", type_of<sensor_exposure>());
    Lumenta::InPort<sensor_exposure> in("sensor_exposure0_in", type_of<sensor_exposure>(), true);
    out.write(sensor_exposure{2.0f, {1.0f}});
    in.deliver(out.get_datatype(), out.shared_data());
    // The addresses are equal, so delivery passes on shared ownership of the object and makes no
    // copy.
    EXPECT_EQ(in.get_data(), &out.value());

    // A later write publishes a new object; what the in-port holds stays as it was.
    out.write(sensor_exposure{3.0f, {}});
    // Were the object overwritten in place, the in-port would change without a delivery. Instead
    // it keeps the old one alive, with 2.0 and its single list element.
    EXPECT_NE(in.get_data(), &out.value());
    EXPECT_EQ(in.get_data()->field1, 2.0f);
    EXPECT_EQ(in.get_data()->field2.size(), 1u);
}

TEST(Port, WriteListenerSeesTheNewValue) {
    Lumenta::OutPort<std::int32_t> out("count_out", type_of<std::int32_t>());
    std::vector<std::int32_t> seen;
    // The listener gets the port without its value type, so it has to cast the data to the type
    // the port was made with.
    out.set_write_listener([&seen](Lumenta::OutPortInternal& port) {
        EXPECT_TRUE(port.has_data());
        seen.push_back(*static_cast<const std::int32_t*>(port.get_data()));
    });
    out.write(4);
    out.write(-2);
    // Called once per write, after the new value is in place: reading the port inside the listener
    // gives 4 and then -2.
    EXPECT_EQ(seen, (std::vector<std::int32_t>{4, -2}));
}

}  // namespace
