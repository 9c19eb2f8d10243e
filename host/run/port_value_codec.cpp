// JSON forms of the values that cross ports, by data type; the same in frames and outputs.
//
// bool, int, float and string are JSON values; records are objects with their fields by name, lists
// are arrays. Floats are read and written through json_numbers. Members that no block reads
// may be left out of a record (they are zero or empty then); unknown members are refused.
#include "run/port_value_codec.h"

#include <array>
#include <cstdint>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/json_input.h"
#include "lumenta/well_known_types.h"
#include "run/json_numbers.h"

namespace host {

namespace {

using nlohmann::json;
using nlohmann::ordered_json;

// Runs `read`, prefixing the text of an error with `where`.
template <typename Read>
void located(const std::string& where, Read read) {
    // Nested calls build the path from the inside out, each level putting its own prefix in front,
    // as in: member "field6": member "field1": the error.
    try {
        read();
    } catch (const std::invalid_argument& error) {
        throw std::invalid_argument(where + ": " + error.what());
    }
}

// Every reader is declared first, so that the templates below find each of them.
void read(const json& value, bool& out);
void read(const json& value, std::string& out);
void read(const json& value, float& out);
void read(const json& value, std::int64_t& out);
void read(const json& value, std::int32_t& out);
void read(const json& value, std::uint32_t& out);
void read(const json& value, std::uint8_t& out);
void read(const json& value, sensor_exposure& out);
void read(const json& value, sensor_raw_properties& out);
void read(const json& value, block_stat_field6& out);
void read(const json& value, block_stat& out);
void read(const json& value, weight_map& out);
void read(const json& value, frame_timestamp& out);
void read(const json& value, awb_gains& out);
// Lookup by argument type searches the namespaces of json and of the element type, not this one.
// An element such as a float or a vector therefore needs its reader declared before read_element.
template <typename T>
void read(const json& value, std::vector<T>& out);
template <typename T, std::size_t N>
void read(const json& value, std::array<T, N>& out);

// Only the JSON literals are taken; 0, 1 and "true" are refused.
void read(const json& value, bool& out) {
    if (!value.is_boolean()) {
        throw std::invalid_argument("expected true or false, got " + shown(value));
    }
    out = value.get<bool>();
}

// An empty string is a valid value here.
void read(const json& value, std::string& out) {
    if (!value.is_string()) {
        throw std::invalid_argument("expected a string, got " + shown(value));
    }
    out = value.get<std::string>();
}

void read(const json& value, float& out) { out = float_from_json(value); }
void read(const json& value, std::int64_t& out) { out = integer_from_json<std::int64_t>(value); }
void read(const json& value, std::int32_t& out) { out = integer_from_json<std::int32_t>(value); }
void read(const json& value, std::uint32_t& out) { out = integer_from_json<std::uint32_t>(value); }
void read(const json& value, std::uint8_t& out) { out = integer_from_json<std::uint8_t>(value); }

// Reads element `i` of an array, prefixing the text of an error with its index. The prefix is
// made only on an error: statistics hold thousands of elements a frame.
template <typename T>
void read_element(const json& array, std::size_t i, T& out) {
    try {
        read(array[i], out);
    } catch (const std::invalid_argument& error) {
        throw std::invalid_argument("element " + std::to_string(i) + ": " + error.what());
    }
}

template <typename T>
void read(const json& value, std::vector<T>& out) {
    if (!value.is_array()) {
        throw std::invalid_argument("expected an array, got " + shown(value));
    }
    // The elements are read in place. An error part way leaves `out` partly filled, which does no
    // harm in codec_of because its local value is then discarded.
    out.resize(value.size());
    for (std::size_t i = 0; i < out.size(); ++i) {
        read_element(value, i, out[i]);
    }
}

template <typename T, std::size_t N>
void read(const json& value, std::array<T, N>& out) {
    // The length alone does not prove an array: size() is 1 for a number and the member count for
    // an object. Shorter and longer arrays are both refused, so no element keeps a default
    // unnoticed.
    if (!value.is_array() || value.size() != N) {
        throw std::invalid_argument("expected an array of " + std::to_string(N) + " elements, got " + shown(value));
    }
    for (std::size_t i = 0; i < N; ++i) {
        read_element(value, i, out[i]);
    }
}

// The members of one JSON object read as a record: required ones must be there, optional
// ones keep the field's initial value when absent, any other member is refused.
class Members {
public:
    // The constructor makes all checks on the member names, so a reader that gets past it has only
    // the values left to check. The name lists are used here and not stored.
    Members(const json& value, std::initializer_list<const char*> required, std::initializer_list<const char*> optional)
        : value_(value) {
        if (!value.is_object()) {
            throw std::invalid_argument("expected an object with the members " + listed(required, optional) +
                                        ", got " + shown(value));
        }
        // Unknown members are looked for before missing ones: {"r", "g", "bb"} read as gains
        // reports the unknown "bb", not the missing "b".
        for (const auto& member : value.items()) {
            if (!contains(required, member.key()) && !contains(optional, member.key())) {
                throw std::invalid_argument("unknown member \"" + member.key() +
                                            "\" (members: " + listed(required, optional) + ")");
            }
        }
        for (const char* name : required) {
            if (!value.contains(name)) {
                throw std::invalid_argument(std::string("missing member \"") + name + "\"");
            }
        }
    }

    // The type of `out` selects the reader. An absent member leaves `out` untouched without an
    // error, which can only happen to optional ones because the constructor has required the rest.
    // `name` must be in one of the constructor's lists, or it is never found.
    template <typename T>
    void read_into(const char* name, T& out) const {
        const auto found = value_.find(name);
        if (found != value_.end()) {
            located(std::string("member \"") + name + "\"", [&] { read(*found, out); });
        }
    }

private:
    static bool contains(std::initializer_list<const char*> names, const std::string& name) {
        for (const char* candidate : names) {
            // Comparing with a std::string compares the characters, not the pointers.
            if (name == candidate) {
                return true;
            }
        }
        return false;
    }

    // "a, b (optional: c, d)"
    static std::string listed(std::initializer_list<const char*> required, std::initializer_list<const char*> optional) {
        const auto joined = [](std::initializer_list<const char*> names) {
            std::string text;
            for (const char* name : names) {
                text += (text.empty() ? "" : ", ") + std::string(name);
            }
            return text;
        };
        if (optional.size() == 0) {
            return joined(required);
        }
        // Without required names the text starts directly at "(optional: ", with no leading space.
        return (required.size() == 0 ? "" : joined(required) + " ") + "(optional: " + joined(optional) + ")";
    }

    // A reference, so the JSON value must outlive this object; the readers keep both within one
    // call.
    const json& value_;
};

// Both fields are required, so a partly given exposure is refused.
void read(const json& value, sensor_exposure& out) {
    const Members members(value, {"field1", "field2"}, {});
    members.read_into("field1", out.field1);
    members.read_into("field2", out.field2);
}

void read(const json& value, sensor_raw_properties& out) {
    // Nothing is required, so {} is valid and leaves each field at its initial value. A name added
    // here also needs its read_into call below, or the member is accepted and then ignored.
    const Members members(value, {},
                          {"noise_slope", "noise_floor", "white_level", "field4", "field5", "black_level", "field7",
                           "field8"});
    members.read_into("noise_slope", out.noise_slope);
    members.read_into("noise_floor", out.noise_floor);
    members.read_into("white_level", out.white_level);
    members.read_into("field4", out.field4);
    members.read_into("field5", out.field5);
    members.read_into("black_level", out.black_level);
    members.read_into("field7", out.field7);
    members.read_into("field8", out.field8);
}

// This record has no entry of its own in find_codec and is read as a member of block_stat. That
// member may be left out, but when given it must be complete.
void read(const json& value, block_stat_field6& out) {
    const Members members(value, {"field1", "field2", "field3", "field4"}, {});
    members.read_into("field1", out.field1);
    members.read_into("field2", out.field2);
    members.read_into("field3", out.field3);
    members.read_into("field4", out.field4);
}

void read(const json& value, block_stat& out) {
    const Members members(value, {"blocks", "width", "height"}, {"field2", "field5", "field6"});
    members.read_into("blocks", out.blocks.data);
    // The size is no JSON member but follows from the data, so it must be set after "blocks" has
    // been read: an array of 3 elements gives 3. A "size" member in the input is refused as
    // unknown.
    out.blocks.size = static_cast<std::uint32_t>(out.blocks.data.size());
    members.read_into("width", out.width);
    members.read_into("height", out.height);
    members.read_into("field2", out.field2);
    members.read_into("field5", out.field5);
    members.read_into("field6", out.field6);
}

void read(const json& value, weight_map& out) {
    // The stride and the map itself must be given; the other two fields stay at their initial
    // values when left out.
    const Members members(value, {"stride", "map"}, {"field2", "field3"});
    members.read_into("stride", out.stride);
    members.read_into("field2", out.field2);
    members.read_into("field3", out.field3);
    members.read_into("map", out.map);
}

void read(const json& value, frame_timestamp& out) {
    const Members members(value, {"field1", "field2"}, {});
    members.read_into("field1", out.field1);
    members.read_into("field2", out.field2);
}

void read(const json& value, awb_gains& out) {
    // All three gains are needed, as a missing one would otherwise count as zero or its default.
    const Members members(value, {"r", "g", "b"}, {});
    members.read_into("r", out.r);
    members.read_into("g", out.g);
    members.read_into("b", out.b);
}

// A character pointer would convert to bool in preference to std::string, so text has to be passed
// to write as a std::string.
ordered_json write(bool value) { return value; }
ordered_json write(const std::string& value) { return value; }
ordered_json write(float value) { return float_to_json(value); }
ordered_json write(std::int64_t value) { return value; }
ordered_json write(std::int32_t value) { return value; }
ordered_json write(std::uint32_t value) { return value; }
// An 8-bit value becomes a JSON number, not a character.
ordered_json write(std::uint8_t value) { return value; }

// Ordinary lookup inside this template sees the overloads above, so the one for an element type
// such as float must be declared before it.
template <typename Sequence>
ordered_json write_sequence(const Sequence& values) {
    // Starting from an explicit array makes an empty sequence come out as [] instead of null.
    ordered_json array = ordered_json::array();
    for (const auto& value : values) {
        array.push_back(write(value));
    }
    return array;
}

template <typename T>
ordered_json write(const std::vector<T>& values) { return write_sequence(values); }
template <typename T, std::size_t N>
ordered_json write(const std::array<T, N>& values) { return write_sequence(values); }

ordered_json write(const sensor_exposure& value) {
    // A braced list of pairs that each start with a string becomes a JSON object, and ordered_json
    // keeps the members in the order written here.
    return {{"field1", write(value.field1)}, {"field2", write(value.field2)}};
}

ordered_json write(const sensor_raw_properties& value) {
    // All fields are written, including those left out of the input, so their initial values
    // appear in the output. The names must match the ones the reader accepts for the output to be
    // readable as input.
    return {{"noise_slope", write(value.noise_slope)}, {"noise_floor", write(value.noise_floor)},
            {"white_level", write(value.white_level)}, {"field4", write(value.field4)},
            {"field5", write(value.field5)},           {"black_level", write(value.black_level)},
            {"field7", write(value.field7)},           {"field8", write(value.field8)}};
}

ordered_json write(const block_stat& value) {
    // The stored size of the blocks is not written, because the reader derives it from the array.
    // The members of field6 are spelled out here since write has no overload for that record.
    return {{"blocks", write(value.blocks.data)},
            {"width", write(value.width)},
            {"height", write(value.height)},
            {"field2", write(value.field2)},
            {"field5", write(value.field5)},
            {"field6",
             {{"field1", write(value.field6.field1)},
              {"field2", write(value.field6.field2)},
              {"field3", write(value.field6.field3)},
              {"field4", write(value.field6.field4)}}}};
}

ordered_json write(const weight_map& value) {
    return {{"stride", write(value.stride)},
            {"field2", write(value.field2)},
            {"field3", write(value.field3)},
            {"map", write(value.map)}};
}

ordered_json write(const frame_timestamp& value) {
    return {{"field1", write(value.field1)}, {"field2", write(value.field2)}};
}

ordered_json write(const awb_gains& value) {
    return {{"r", write(value.r)}, {"g", write(value.g)}, {"b", write(value.b)}};
}

// Connects the name of a data type with two functions that hide the C++ type behind void pointers.
// Both come from the same T in codec_of, so a value decoded by an entry can be encoded by it.
struct TypeCodec {
    const char* datatype;
    std::shared_ptr<const void> (*decode)(const json& value);
    ordered_json (*encode)(const void* value);
};

template <typename T>
TypeCodec codec_of() {
    // The lambdas capture nothing, which is what lets them convert to the plain function pointers
    // of TypeCodec.
    return {Lumenta::DatatypeOf<T>::value,
            [](const json& value) -> std::shared_ptr<const void> {
                // The empty braces give the zero or default values that omitted optional members
                // keep.
                T decoded{};
                read(value, decoded);
                // The shared pointer remembers how to destroy a T even after its conversion to
                // const void, so strings and vectors inside the value are released properly.
                return std::make_shared<const T>(std::move(decoded));
            },
            [](const void* value) { return write(*static_cast<const T*>(value)); }};
}

const TypeCodec* find_codec(const Lumenta::Datatype& type) {
    // Built on the first call and kept for the whole run, so returned pointers stay valid. The
    // count must match the list: a larger one would leave an entry with a null name, which the
    // comparison below cannot handle. The other integer widths have readers and writers for use
    // inside records, but no entry as port values.
    static const std::array<TypeCodec, 10> codecs = {
        codec_of<bool>(),        codec_of<std::int32_t>(),    codec_of<float>(),
        codec_of<std::string>(), codec_of<sensor_exposure>(), codec_of<sensor_raw_properties>(),
        codec_of<block_stat>(),  codec_of<weight_map>(),      codec_of<frame_timestamp>(),
        codec_of<awb_gains>()};
    for (const auto& codec : codecs) {
        // Types are matched by name, so the DatatypeOf name of a T must be the one its ports
        // declare.
        if (type.name() == codec.datatype) {
            return &codec;
        }
    }
    return nullptr;
}

}  // namespace

bool has_json_form(const Lumenta::Datatype& type) { return find_codec(type) != nullptr; }

std::shared_ptr<const void> decode_port_value(const Lumenta::Datatype& type, const json& value) {
    const TypeCodec* codec = find_codec(type);
    // An unknown type is an error here because the given input could not be delivered, whereas
    // encode_port_value answers it with null.
    if (codec == nullptr) {
        throw std::invalid_argument("values of data type " + type.name() + " have no JSON form");
    }
    return codec->decode(value);
}

ordered_json encode_port_value(const Lumenta::Datatype& type, const void* value) {
    const TypeCodec* codec = find_codec(type);
    // Without a codec `value` is not touched. With one it is cast and dereferenced unchecked, so
    // it must be non-null and really of that type.
    return codec == nullptr ? ordered_json() : codec->encode(value);
}

}  // namespace host
