// Configuration tree: dotted-key lookup and strictly typed getters over a JSON object, with a record of the keys read.
#include "lumenta/block_configuration.h"

#include <atomic>
#include <cmath>
#include <cstdint>
#include <limits>
#include <mutex>
#include <stdexcept>
#include <string_view>
#include <unordered_map>
#include <utility>

#include <nlohmann/json.hpp>

namespace Lumenta {

// A configuration's tree, never changed once made, with the nodes of the keys found in it so
// far: a block looks every key up each time it is built, and a tuning run builds one for every
// still from the same tree. Copies of a configuration, also on other threads, share it.
struct BlockConfiguration::Tree {
    // A key's node, and the record of read keys that last noted the key when it was found.
    struct Found {
        const nlohmann::json* node;
        std::uint64_t noted_by;
    };
    explicit Tree(nlohmann::json tree) : value(std::move(tree)) {}
    const nlohmann::json value;
    mutable std::mutex mutex;
    mutable std::unordered_map<std::string, Found> found;  // guarded by mutex
};

namespace {

using json = nlohmann::json;

std::invalid_argument wrong_kind(const std::string& key, const char* expected) {
    return std::invalid_argument("configuration key '" + key + "' is not " + expected);
}

bool is_int32(const json& value) {
    if (value.is_number_unsigned()) {
        return value.get<std::uint64_t>() <= static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max());
    }
    if (value.is_number_integer()) {
        const auto v = value.get<std::int64_t>();
        return v >= std::numeric_limits<std::int32_t>::min() && v <= std::numeric_limits<std::int32_t>::max();
    }
    return false;
}

int to_int(const json& value, const std::string& key) {
    if (!value.is_number_integer()) {
        throw wrong_kind(key, "an integer");
    }
    if (!is_int32(value)) {
        throw std::invalid_argument("configuration key '" + key + "' holds an integer out of the int range");
    }
    return static_cast<int>(value.get<std::int64_t>());
}

double to_double(const json& value, const std::string& key) {
    // Most numbers of a configuration are stored as doubles: those are read without the
    // tree's general conversion (the light-source lists of a block hold hundreds).
    if (const auto* number = value.get_ptr<const json::number_float_t*>()) {
        return *number;
    }
    if (!value.is_number()) {
        throw wrong_kind(key, "a number");
    }
    return value.get<double>();
}

// A double beyond the range of float becomes +/-infinity; converting it directly would be
// undefined behaviour.
float to_float(const json& value, const std::string& key) {
    const double v = to_double(value, key);
    if (std::isnan(v)) {
        return std::numeric_limits<float>::quiet_NaN();
    }
    if (std::fabs(v) > static_cast<double>(std::numeric_limits<float>::max())) {
        return v > 0 ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
    }
    return static_cast<float>(v);
}

bool to_bool(const json& value, const std::string& key) {
    if (!value.is_boolean()) {
        throw wrong_kind(key, "a bool");
    }
    return value.get<bool>();
}

std::string to_text(const json& value, const std::string& key) {
    if (!value.is_string()) {
        throw wrong_kind(key, "a string");
    }
    return value.get_ref<const std::string&>();  // a copy made at once, not assigned into an empty string
}

template <typename T, typename Convert>
std::vector<T> to_vector(const json& value, const std::string& key, const char* expected, Convert convert) {
    if (!value.is_array()) {
        throw wrong_kind(key, expected);
    }
    // Over the array's own elements, without the tree's generic iterators.
    const auto& elements = value.get_ref<const json::array_t&>();
    std::vector<T> result;
    result.reserve(elements.size());
    for (const json& element : elements) {
        result.push_back(convert(element, key));
    }
    return result;
}

template <typename Predicate>
bool all_of(const json& array, Predicate predicate) {
    for (const auto& element : array) {
        if (!predicate(element)) {
            return false;
        }
    }
    return true;
}

int array_type(const json& array) {
    if (all_of(array, [](const json& v) { return v.is_number_integer(); })) {
        return BlockConfiguration::TYPE_INT_LIST;  // also the empty array
    }
    if (all_of(array, [](const json& v) { return v.is_number(); })) {
        return BlockConfiguration::TYPE_DOUBLE_LIST;
    }
    if (all_of(array, [](const json& v) { return v.is_string(); })) {
        return BlockConfiguration::TYPE_STRING_LIST;
    }
    if (all_of(array, [](const json& v) { return v.is_boolean(); })) {
        return BlockConfiguration::TYPE_BOOL_LIST;
    }
    return BlockConfiguration::TYPE_OTHER;
}

using Tree = BlockConfiguration::Tree;

std::uint64_t next_record_id() {
    static std::atomic<std::uint64_t> last{0};
    return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

// One shared empty tree for every configuration made without one.
const std::shared_ptr<const Tree>& empty_tree() {
    static const auto empty = std::make_shared<const Tree>(json::object());
    return empty;
}

// Defaults + overrides as one tree. The last pair combined on this thread is kept with its
// result; the entry holds both trees, and trees never change, so the same two pointers mean
// the same two trees and the kept result is theirs.
std::shared_ptr<const Tree> combined_tree(const std::shared_ptr<const Tree>& defaults,
                                          const std::shared_ptr<const Tree>& overrides) {
    struct Combination {
        std::shared_ptr<const Tree> defaults;
        std::shared_ptr<const Tree> overrides;
        std::shared_ptr<const Tree> combined;
    };
    thread_local Combination last;
    if (last.defaults != defaults || last.overrides != overrides) {
        json combined = defaults->value;
        for (auto member = overrides->value.begin(); member != overrides->value.end(); ++member) {
            combined[member.key()] = member.value();
        }
        last = {defaults, overrides, std::make_shared<const Tree>(std::move(combined))};
    }
    return last.combined;
}

// The node of `key` in `tree`: a literal root member first, else a dotted path into nested
// objects, walked by views of its parts (the objects compare keys transparently); null when
// there is none. A tree remembers what this found, so it runs once per key and tree.
const json* search(const json& tree, const std::string& key) {
    const auto& root = tree.get_ref<const json::object_t&>();
    const auto literal = root.find(key);
    if (literal != root.end()) {
        return &literal->second;
    }
    const std::string_view path(key);
    if (path.find('.') == std::string_view::npos) {
        return nullptr;
    }
    const json* node = &tree;
    std::size_t begin = 0;
    while (node->is_object()) {
        const std::size_t dot = path.find('.', begin);
        const std::string_view part =
            path.substr(begin, dot == std::string_view::npos ? std::string_view::npos : dot - begin);
        const auto& members = node->get_ref<const json::object_t&>();
        const auto member = members.find(part);
        if (member == members.end()) {
            return nullptr;
        }
        node = &member->second;
        if (dot == std::string_view::npos) {
            return node;
        }
        begin = dot + 1;
    }
    return nullptr;
}

}  // namespace

ConfigIterator::ConfigIterator(std::vector<std::string> keys) : keys_(std::move(keys)) {}

bool ConfigIterator::at_end() const { return position_ >= keys_.size(); }

void ConfigIterator::next() {
    if (!at_end()) {
        ++position_;
    }
}

const std::string& ConfigIterator::key() const {
    if (at_end()) {
        throw std::out_of_range("configuration iterator is at its end");
    }
    return keys_[position_];
}

BlockConfiguration::KeyValue::KeyValue(std::string key, bool value) : key(std::move(key)), value(value) {}
BlockConfiguration::KeyValue::KeyValue(std::string key, double value) : key(std::move(key)), value(value) {}
BlockConfiguration::KeyValue::KeyValue(std::string key, std::string value) : key(std::move(key)), value(std::move(value)) {}
BlockConfiguration::KeyValue::KeyValue(std::string key, const char* value) : key(std::move(key)), value(std::string(value)) {}

BlockConfiguration::ReadKeys::ReadKeys() : id(next_record_id()) {}

BlockConfiguration::BlockConfiguration() : tree_(empty_tree()) {}

BlockConfiguration::BlockConfiguration(std::initializer_list<KeyValue> entries) {
    json tree = json::object();
    for (const auto& entry : entries) {
        std::visit([&](const auto& value) { tree[entry.key] = value; }, entry.value);
    }
    tree_ = std::make_shared<const Tree>(std::move(tree));
}

BlockConfiguration::BlockConfiguration(nlohmann::json tree) {
    if (!tree.is_object()) {
        throw std::invalid_argument("a configuration tree must be a JSON object");
    }
    tree_ = std::make_shared<const Tree>(std::move(tree));
}

const nlohmann::json& BlockConfiguration::tree() const { return tree_->value; }

void BlockConfiguration::note_read(const std::string& key) const {
    ReadKeys& record = *read_keys_;
    const std::lock_guard<std::mutex> lock(record.mutex);
    // A key read before has had its first part noted with it.
    if (!record.keys.insert(key).second) {
        return;
    }
    const std::size_t dot = key.find('.');
    if (dot != std::string::npos) {
        record.keys.insert(key.substr(0, dot));
    }
}

std::set<std::string> BlockConfiguration::read_keys() const {
    const std::lock_guard<std::mutex> lock(read_keys_->mutex);
    return {read_keys_->keys.begin(), read_keys_->keys.end()};
}

const nlohmann::json* BlockConfiguration::find(const std::string& key) const {
    const Tree& tree = *tree_;
    if (tree.value.empty()) {
        note_read(key);
        return nullptr;  // the shared empty tree: nothing to find or remember
    }
    // Records of read keys only grow, so a key this record noted when it was found here needs
    // neither the search nor the note again: a block built for every still from one
    // configuration finds each key with one lookup.
    const std::uint64_t record = read_keys_->id;
    {
        const std::lock_guard<std::mutex> lock(tree.mutex);
        const auto found = tree.found.find(key);
        if (found != tree.found.end() && found->second.noted_by == record) {
            return found->second.node;
        }
    }
    note_read(key);
    const json* node = search(tree.value, key);
    if (node != nullptr) {
        const std::lock_guard<std::mutex> lock(tree.mutex);
        tree.found.insert_or_assign(key, Tree::Found{node, record});
    }
    return node;
}

const nlohmann::json& BlockConfiguration::at(const std::string& key) const {
    const json* value = find(key);
    if (value == nullptr) {
        throw std::out_of_range("configuration key '" + key + "' is missing");
    }
    return *value;
}

bool BlockConfiguration::has(const std::string& key) const { return find(key) != nullptr; }

int BlockConfiguration::getType(const std::string& key) const {
    const json& value = at(key);
    if (value.is_number_integer()) {
        return TYPE_INT;
    }
    if (value.is_boolean()) {
        return TYPE_BOOL;
    }
    if (value.is_number()) {
        return TYPE_DOUBLE;
    }
    if (value.is_string()) {
        return TYPE_STRING;
    }
    if (value.is_array()) {
        return array_type(value);
    }
    if (value.is_object()) {
        return TYPE_SUBTREE;
    }
    return TYPE_OTHER;
}

int BlockConfiguration::getInt(const std::string& key) const { return to_int(at(key), key); }

bool BlockConfiguration::getBool(const std::string& key) const { return to_bool(at(key), key); }

float BlockConfiguration::getFloat(const std::string& key) const { return to_float(at(key), key); }

float BlockConfiguration::getFloat(const std::string& key, float default_value) const {
    const json* value = find(key);
    return value == nullptr ? default_value : to_float(*value, key);
}

double BlockConfiguration::getDouble(const std::string& key) const { return to_double(at(key), key); }

std::string BlockConfiguration::getString(const std::string& key) const { return to_text(at(key), key); }

std::string BlockConfiguration::getString(const std::string& key, const std::string& default_value) const {
    const json* value = find(key);
    return value == nullptr ? default_value : to_text(*value, key);
}

std::vector<int> BlockConfiguration::getIntVector(const std::string& key) const {
    return to_vector<int>(at(key), key, "a list of integers", to_int);
}

std::vector<bool> BlockConfiguration::getBoolVector(const std::string& key) const {
    return to_vector<bool>(at(key), key, "a list of bools", to_bool);
}

std::vector<float> BlockConfiguration::getFloatVector(const std::string& key) const {
    return to_vector<float>(at(key), key, "a list of numbers", to_float);
}

std::vector<double> BlockConfiguration::getDoubleVector(const std::string& key) const {
    return to_vector<double>(at(key), key, "a list of numbers", to_double);
}

std::vector<std::string> BlockConfiguration::getStringVector(const std::string& key) const {
    return to_vector<std::string>(at(key), key, "a list of strings", to_text);
}

BlockConfiguration BlockConfiguration::getSubtree(const std::string& key) const {
    const json& value = at(key);
    if (!value.is_object()) {
        throw wrong_kind(key, "a subtree");
    }
    return BlockConfiguration(value);
}

void BlockConfiguration::set(const std::string& key, const std::vector<double>& values) {
    json changed = tree_->value;
    changed[key] = values;
    tree_ = std::make_shared<const Tree>(std::move(changed));
}

BlockConfiguration BlockConfiguration::operator+(const BlockConfiguration& overrides) const {
    BlockConfiguration combined(*this);
    combined.read_keys_ = overrides.read_keys_;
    combined.tree_ = combined_tree(tree_, overrides.tree_);
    return combined;
}

std::unique_ptr<ConfigIterator> BlockConfiguration::iterate(const std::string& path) const {
    const json& node = path.empty() ? tree_->value : at(path);
    if (!node.is_object()) {
        throw wrong_kind(path, "a subtree");
    }
    std::vector<std::string> keys;
    keys.reserve(node.size());
    for (auto member = node.begin(); member != node.end(); ++member) {
        keys.push_back(member.key());
        if (path.empty()) {
            note_read(member.key());
        }
    }
    return std::make_unique<ConfigIterator>(std::move(keys));
}

}  // namespace Lumenta
