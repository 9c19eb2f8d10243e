// Tests of the JSON forms of port values: round trips, defaults and refusals.
#include "run/port_value_codec.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "lumenta/well_known_types.h"

namespace {

using Lumenta::Datatype;
using Lumenta::DatatypeOf;
using nlohmann::json;

// Lets the cases name a C++ type where the codec takes a Datatype known only at run time.
template <typename T>
Datatype type_of() {
    return Datatype(DatatypeOf<T>::value);
}

// The codec hands back an untyped pointer. The cast is right because the same T chose the type to
// decode. The reference points into the value that `keep` holds, so it must not be used after
// `keep` is assigned again or destroyed.
template <typename T>
const T& decoded(const json& value, std::shared_ptr<const void>& keep) {
    keep = host::decode_port_value(type_of<T>(), value);
    return *static_cast<const T*>(keep.get());
}

TEST(PortValueCodec, WritesBackEveryTypeAsItWasRead) {
    // Each text is both the input and the exact expected output, so it must be in the encoder's
    // own form: no spaces, 1.0 and not 1 for a float, and every member present. Parsing into json
    // sorts the keys, yet noise_slope is expected before noise_floor, so the order of the members
    // is the encoder's work.
    const struct {
        Datatype type;
        const char* value;
    } cases[] = {
        {type_of<bool>(), "true"},
        {type_of<std::int32_t>(), "-7"},
        {type_of<float>(), "312.5"},
        {type_of<float>(), "0.1"},
        {type_of<float>(), R"("NaN")"},
        {type_of<std::string>(), R"("manual")"},
        {type_of<sensor_exposure>(), R"({"field1":1.5,"field2":[0.25,-3.0]})"},
        {type_of<sensor_raw_properties>(),
         R"({"noise_slope":[0.5],"noise_floor":[2.0],"white_level":[4095,-1],"field4":[],"field5":[1.0],)"
         R"("black_level":[64.0],"field7":[],"field8":[0.125]})"},
        {type_of<block_stat>(),
         R"({"blocks":[900,170,171,64],"width":1,"height":1,"field2":[1,2,3,4,5,6,7,8,9,-10],"field5":3,)"
         R"("field6":{"field1":-1,"field2":2,"field3":3,"field4":4}})"},
        {type_of<weight_map>(), R"({"stride":2,"field2":1,"field3":-1,"map":[0,255,7]})"},
        {type_of<frame_timestamp>(), R"({"field1":-9223372036854775808,"field2":2147483647})"},
        {type_of<awb_gains>(), R"({"r":1.0058824,"g":1.0,"b":"Infinity"})"},
    };
    for (const auto& c : cases) {
        // An assertion, since decoding a type without a JSON form throws and would hide which type
        // it was.
        ASSERT_TRUE(host::has_json_form(c.type)) << c.type.name();
        const auto value = host::decode_port_value(c.type, json::parse(c.value));
        // The encoder gets a plain pointer, so `value` has to stay alive until the text is made.
        EXPECT_EQ(host::encode_port_value(c.type, value.get()).dump(), c.value);
    }
}

TEST(PortValueCodec, LeavesOutMembersNoBlockReadsAsZerosOrEmptyLists) {
    std::shared_ptr<const void> keep;
    // The next call of decoded() reuses `keep`, so the checks of `properties` have to come before
    // it.
    const auto& properties = decoded<sensor_raw_properties>(json::parse(R"({"white_level": [10]})"), keep);
    EXPECT_EQ(properties.white_level, (std::vector<std::int32_t>{10}));
    EXPECT_TRUE(properties.noise_slope.empty() && properties.black_level.empty() && properties.field8.empty());

    const auto& stat = decoded<block_stat>(json::parse(R"({"blocks": [1, 2, 3], "width": 2, "height": 3})"), keep);
    // The JSON has no size member: it follows from the list, here three elements. The list length
    // is not held against width times height, which would be 6.
    EXPECT_EQ(stat.blocks.size, 3u);
    EXPECT_EQ(stat.blocks.data, (std::vector<std::uint32_t>{1, 2, 3}));
    EXPECT_EQ(stat.width, 2u);
    EXPECT_EQ(stat.height, 3u);
    // The braces make an array of ten zeros, the default of a fixed-size member that was left out.
    EXPECT_EQ(stat.field2, (std::array<std::int32_t, 10>{}));
    EXPECT_EQ(stat.field5, 0u);
    EXPECT_EQ(stat.field6.field1, 0);

    const auto& map = decoded<weight_map>(json::parse(R"({"stride": 4, "map": [9]})"), keep);
    EXPECT_EQ(map.stride, 4u);
    EXPECT_EQ(map.field2, 0u);
    EXPECT_EQ(map.field3, 0);
    EXPECT_EQ(map.map, (std::vector<std::uint8_t>{9}));
}

TEST(PortValueCodec, NamesTheMemberAndElementThatIsWrong) {
    // Each value has one mistake. An error inside a nested value gets a prefix for each level,
    // from the outside in, and elements count from 0: in [1, true] the wrong one is element 1.
    const struct {
        Datatype type;
        const char* value;
        const char* error;
    } cases[] = {
        {type_of<awb_gains>(), R"({"r": 1, "b": 1})", "missing member \"g\""},
        {type_of<float>(), R"("bright")",
         "expected a 32-bit float (a number, \"NaN\", \"Infinity\" or \"-Infinity\"), got \"bright\""},
        {type_of<awb_gains>(), R"([1, 1, 1])", "expected an object with the members r, g, b, got [1,1,1]"},
        {type_of<block_stat>(), R"({"blocks": [], "width": 1, "height": 1, "field6": {"field1": 1}})",
         "member \"field6\": missing member \"field2\""},
        {type_of<sensor_exposure>(), R"({"field1": 1, "field2": [1, true]})",
         "member \"field2\": element 1: expected a 32-bit float (a number, \"NaN\", \"Infinity\" or \"-Infinity\"), "
         "got true"},
        {type_of<sensor_raw_properties>(), R"({"noise": []})",
         "unknown member \"noise\" (members: (optional: noise_slope, noise_floor, white_level, field4, field5, "
         "black_level, field7, field8))"},
        {type_of<block_stat>(), R"({"blocks": [], "width": 1, "heigth": 1})",
         "unknown member \"heigth\" (members: blocks, width, height (optional: field2, field5, field6))"},
    };
    for (const auto& c : cases) {
        // Caught by hand and not with EXPECT_THROW, because the whole message is compared. An
        // exception of another type leaves the loop and fails the test.
        try {
            host::decode_port_value(c.type, json::parse(c.value));
            ADD_FAILURE() << "accepted " << c.value;
        } catch (const std::invalid_argument& error) {
            EXPECT_STREQ(error.what(), c.error);
        }
    }
}

// The two directions differ for a type without a form: decoding throws, while encoding gives null,
// so a caller can still write a line that holds such a value.
TEST(PortValueCodec, HasNoFormForOtherDataTypes) {
    const Datatype other("/prefix/well-known.q/other");
    EXPECT_FALSE(host::has_json_form(other));
    EXPECT_THROW(host::decode_port_value(other, json(1)), std::invalid_argument);
    // Only serves as a valid address to pass; its type has nothing to do with `other`.
    const int value = 1;
    EXPECT_TRUE(host::encode_port_value(other, &value).is_null());
}

}  // namespace
