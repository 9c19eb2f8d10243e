// Decoding of frame lines without a JSON tree of their large arrays, for the lines that are valid.
//
// The line is parsed once with simdjson. The large arrays are read from its parse straight
// into their port values; every other value becomes the same JSON value the tree decoder's
// parser would give and goes through the same member readers. Where the two parsers could
// disagree (duplicate names, which the tree resolves to the last; numbers; escapes; control
// characters; depth), this reader either does as the tree does or gives up.
#include "run/fast_frame_decoder.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include <simdjson.h>

#include <nlohmann/json.hpp>

#include "lumenta/well_known_types.h"
#include "run/frame_members.h"

namespace host {

namespace {

using nlohmann::json;
namespace dom = simdjson::dom;

// Deeper values are left to the tree decoder and its nesting limit.
constexpr int max_quick_depth = 50;

// Thrown to give the line up to the tree decoder.
struct GiveUp {};

// The members of an object in name order, the last of equal names only, as the tree has them.
std::vector<std::pair<std::string_view, dom::element>> members_by_name(dom::object object) {
    std::vector<std::pair<std::string_view, dom::element>> members;
    members.reserve(object.size());
    for (const auto field : object) {
        members.emplace_back(field.key, field.value);
    }
    std::stable_sort(members.begin(), members.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::pair<std::string_view, dom::element>> last;
    last.reserve(members.size());
    for (std::size_t i = 0; i < members.size(); ++i) {
        if (i + 1 == members.size() || members[i + 1].first != members[i].first) {
            last.push_back(members[i]);
        }
    }
    return last;
}

json tree_of(dom::element element, int depth);

json object_tree(dom::object object, int depth) {
    json tree = json::object();
    for (const auto field : object) {
        tree[std::string(field.key)] = tree_of(field.value, depth + 1);
    }
    return tree;
}

// The value the tree decoder's parser gives for `element`: non-negative integers unsigned,
// negative ones signed, numbers with a fraction or exponent as doubles.
json tree_of(dom::element element, int depth) {
    if (depth > max_quick_depth) {
        throw GiveUp{};
    }
    switch (element.type()) {
    case dom::element_type::OBJECT:
        return object_tree(element.get_object().value_unsafe(), depth);
    case dom::element_type::ARRAY: {
        json tree = json::array();
        const dom::array array = element.get_array().value_unsafe();
        for (const dom::element item : array) {
            tree.push_back(tree_of(item, depth + 1));
        }
        return tree;
    }
    case dom::element_type::STRING:
        return std::string(element.get_string().value_unsafe());
    case dom::element_type::INT64: {
        const std::int64_t number = element.get_int64().value_unsafe();
        return number < 0 ? json(number) : json(static_cast<std::uint64_t>(number));
    }
    case dom::element_type::UINT64:
        return element.get_uint64().value_unsafe();
    case dom::element_type::DOUBLE:
        return element.get_double().value_unsafe();
    case dom::element_type::BOOL:
        return element.get_bool().value_unsafe();
    case dom::element_type::NULL_VALUE:
        return nullptr;
    }
    throw GiveUp{};
}

// The unsigned integers of `array`, each at most `highest`; anything else is left to the tree.
template <typename Int>
std::vector<Int> integers(dom::array array) {
    std::vector<Int> values;
    values.reserve(array.size());
    for (const dom::element item : array) {
        std::uint64_t number = 0;
        if (item.get_uint64().get(number) != simdjson::SUCCESS || number > std::numeric_limits<Int>::max()) {
            throw GiveUp{};
        }
        values.push_back(static_cast<Int>(number));
    }
    return values;
}

// A record type whose large array member is read on its own: the rest of the record goes as a
// tree, with an empty array in its place, through the member readers; then the array is read
// straight into the record.
struct LargeArray {
    const char* record_type;
    const char* name;
};

constexpr LargeArray block_statistics{Lumenta::DatatypeOf<block_stat>::value, "blocks"};
constexpr LargeArray weight_bytes{Lumenta::DatatypeOf<weight_map>::value, "map"};

std::shared_ptr<const void> with_array(const Lumenta::Datatype& type, const std::shared_ptr<const void>& record,
                                       dom::array array) {
    if (type.name() == block_statistics.record_type) {
        auto statistics = std::make_shared<block_stat>(*static_cast<const block_stat*>(record.get()));
        statistics->blocks.data = integers<std::uint32_t>(array);
        statistics->blocks.size = static_cast<std::uint32_t>(statistics->blocks.data.size());
        return statistics;
    }
    if (type.name() == weight_bytes.record_type) {
        auto weights = std::make_shared<weight_map>(*static_cast<const weight_map*>(record.get()));
        weights->map = integers<std::uint8_t>(array);
        return weights;
    }
    throw GiveUp{};
}

FrameDelivery read_entry(const std::string& key, dom::element value, const Lumenta::Pipeline& pipeline) {
    dom::object record;
    if (value.get_object().get(record) != simdjson::SUCCESS) {
        return read_delivery(key, tree_of(value, 2), pipeline);
    }
    json tree = json::object();
    dom::array large;
    bool has_large = false;
    for (const auto field : record) {
        const bool is_large = field.key == block_statistics.name || field.key == weight_bytes.name;
        has_large = is_large ? field.value.get_array().get(large) == simdjson::SUCCESS : has_large;
        tree[std::string(field.key)] = is_large && has_large ? json::array() : tree_of(field.value, 3);
    }
    FrameDelivery delivery = read_delivery(key, tree, pipeline);
    if (has_large) {
        delivery.value = with_array(delivery.type, delivery.value, large);
    }
    return delivery;
}

std::vector<FrameDelivery> read_in(dom::element in, const Lumenta::Pipeline& pipeline) {
    dom::object entries;
    if (in.get_object().get(entries) != simdjson::SUCCESS) {
        throw GiveUp{};
    }
    std::vector<FrameDelivery> deliveries;
    for (const auto& [key, value] : members_by_name(entries)) {
        deliveries.push_back(read_entry(std::string(key), value, pipeline));
    }
    return deliveries;
}

// Control characters, which the tree refuses inside strings and this parser does not, and
// "\u" escapes, whose lone surrogates the two parsers treat differently.
bool has_control_character(const std::string& line) {
    // Eight bytes at a time: a byte below 0x20 borrows into its top bit when 0x20 is taken away.
    constexpr std::uint64_t ones = 0x0101010101010101u;
    std::size_t i = 0;
    for (; i + 8 <= line.size(); i += 8) {
        std::uint64_t word;
        std::memcpy(&word, line.data() + i, sizeof word);
        if (((word - 0x20 * ones) & ~word & 0x80 * ones) != 0) {
            return true;
        }
    }
    for (; i < line.size(); ++i) {
        if (static_cast<unsigned char>(line[i]) < 0x20) {
            return true;
        }
    }
    return false;
}

bool left_to_the_tree(const std::string& line) {
    return has_control_character(line) || line.find("\\u") != std::string::npos;
}

Frame decode(const std::string& line, const Lumenta::Pipeline& pipeline) {
    thread_local dom::parser parser;
    dom::element root;
    dom::object members;
    if (parser.parse(line.data(), line.size()).get(root) != simdjson::SUCCESS ||
        root.get_object().get(members) != simdjson::SUCCESS) {
        throw GiveUp{};
    }
    Frame frame;
    for (const auto& [key, value] : members_by_name(members)) {
        if (key == "in") {
            frame.in = read_in(value, pipeline);
        } else {
            read_frame_member(std::string(key), tree_of(value, 1), pipeline, frame);
        }
    }
    return frame;
}

}  // namespace

std::optional<Frame> decode_frame_quickly(const std::string& line, const Lumenta::Pipeline& pipeline) {
    if (left_to_the_tree(line)) {
        return std::nullopt;
    }
    try {
        return decode(line, pipeline);
    } catch (const GiveUp&) {
        return std::nullopt;
    } catch (const std::invalid_argument&) {
        return std::nullopt;
    }
}

}  // namespace host
