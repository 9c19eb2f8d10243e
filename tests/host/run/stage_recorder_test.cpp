// Tests of the stage recorder's bookkeeping of written ports and errors.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "lumenta/port.h"
#include "lumenta/well_known_types.h"
#include "run/stage_recorder.h"

namespace {

using Lumenta::Datatype;
using Lumenta::DatatypeOf;
using Lumenta::OutPort;

OutPort<std::int32_t> int_port(const char* name) {
    return OutPort<std::int32_t>(name, Datatype(DatatypeOf<std::int32_t>::value));
}

std::int32_t value_of(const host::StageRecorder::Written& written) {
    return *static_cast<const std::int32_t*>(written.value.get());
}

// A recorder after block "b" wrote 1 to its port "first", then 2 to "second".
class StageRecorder : public testing::Test {
protected:
    StageRecorder() {
        write_and_record(first, 1);
        write_and_record(second, 2);
    }
    void write_and_record(OutPort<std::int32_t>& port, std::int32_t value) {
        port.write(value);
        recorder.record_write("b", port);
    }

    OutPort<std::int32_t> first = int_port("first");
    OutPort<std::int32_t> second = int_port("second");
    host::StageRecorder recorder;
};

// A port written twice keeps its first place and its last value.
TEST_F(StageRecorder, KeepsEachPortOnceInOrderOfItsFirstWrite) {
    write_and_record(first, 3);
    ASSERT_EQ(recorder.written().size(), 2u);
    EXPECT_EQ(recorder.written()[0].port, "b.first");
    EXPECT_EQ(value_of(recorder.written()[0]), 3);
    EXPECT_EQ(recorder.written()[1].port, "b.second");
}

// After forget() the recorder holds nothing, and a port written again is recorded afresh at
// the front, not at its old place.
TEST_F(StageRecorder, ForgetLeavesNothingAndRecordsAfresh) {
    recorder.count_errors_of(
        {{"stage", "create"}, {"errors", {{{"block", "b"}, {"operation", "create"}, {"error", "broken"}}}}});
    ASSERT_FALSE(recorder.summary().empty());

    recorder.forget();
    EXPECT_TRUE(recorder.written().empty());
    EXPECT_TRUE(recorder.summary().empty());

    write_and_record(second, 5);
    ASSERT_EQ(recorder.written().size(), 1u);
    EXPECT_EQ(recorder.written()[0].port, "b.second");
    EXPECT_EQ(value_of(recorder.written()[0]), 5);
}

}  // namespace
