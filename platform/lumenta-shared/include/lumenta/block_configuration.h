// Key/value configuration tree of a block, backed by a JSON object.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <unordered_set>
#include <variant>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace Lumenta {

// Walks the member names of one object of a configuration tree, in stored order.
class ConfigIterator {
public:
    explicit ConfigIterator(std::vector<std::string> keys);
    bool at_end() const;
    void next();
    const std::string& key() const;

private:
    std::vector<std::string> keys_;
    std::size_t position_ = 0;
};

// A configuration tree. Lookups by key: a key is first looked up as a literal member of the
// root; when there is none and it holds dots, it is resolved as a path into nested objects
// ("indoor.std" -> member "std" of member "indoor").
//
// Getters are strict about kinds, except that the float and double getters accept integers.
// A number beyond the range of float reads as +/-infinity through getFloat and getFloatVector.
// Every list getter accepts an empty array. A missing key throws std::out_of_range, a wrong
// kind or an out-of-range integer std::invalid_argument; both texts name the key.
//
// The tree records the root keys a block looks up (through any getter, has, getType, or an
// iteration of the root), whether they are present or not, so that a host can tell a block's
// known keys from the ones it never read. Copies share the record; a subtree has its own.
//
// Copies share the tree as well, which never changes once made (set() gives the changed
// configuration a tree of its own), so copying a configuration costs no tree.
class BlockConfiguration {
public:
    // One entry of an initialiser list: a key with a bool, a double or a string.
    struct KeyValue {
        KeyValue(std::string key, bool value);
        KeyValue(std::string key, double value);
        KeyValue(std::string key, std::string value);
        KeyValue(std::string key, const char* value);
        std::string key;
        std::variant<bool, double, std::string> value;
    };

    // getType codes.
    enum Type : int {
        TYPE_INT = 0,
        TYPE_BOOL = 1,
        TYPE_DOUBLE = 2,
        TYPE_STRING = 3,
        TYPE_INT_LIST = 4,
        TYPE_DOUBLE_LIST = 5,
        TYPE_STRING_LIST = 6,
        TYPE_BOOL_LIST = 7,
        TYPE_SUBTREE = 8,
        TYPE_OTHER = 9,
    };

    BlockConfiguration();
    BlockConfiguration(std::initializer_list<KeyValue> entries);
    // Copies share the tree and the record of read keys; there is no move, so that no
    // configuration is ever left without a tree.
    BlockConfiguration(const BlockConfiguration& other) = default;
    BlockConfiguration& operator=(const BlockConfiguration& other) = default;
    // Throws std::invalid_argument when `tree` is not a JSON object.
    explicit BlockConfiguration(nlohmann::json tree);

    bool has(const std::string& key) const;
    int getType(const std::string& key) const;

    int getInt(const std::string& key) const;
    bool getBool(const std::string& key) const;
    float getFloat(const std::string& key) const;
    float getFloat(const std::string& key, float default_value) const;  // default only when missing
    double getDouble(const std::string& key) const;
    std::string getString(const std::string& key) const;
    std::string getString(const std::string& key, const std::string& default_value) const;
    std::vector<int> getIntVector(const std::string& key) const;
    std::vector<bool> getBoolVector(const std::string& key) const;
    std::vector<float> getFloatVector(const std::string& key) const;
    std::vector<double> getDoubleVector(const std::string& key) const;
    std::vector<std::string> getStringVector(const std::string& key) const;
    BlockConfiguration getSubtree(const std::string& key) const;

    // Sets a root member to a list of doubles (replacing any earlier value).
    void set(const std::string& key, const std::vector<double>& values);

    // Defaults + overrides: the members of *this that `overrides` lacks are added to it;
    // for a member present in both, the one of `overrides` counts. The result shares the
    // record of read keys of `overrides`, the configuration a block was given. The last
    // combined tree is kept per thread, so combining the same two configurations again (a
    // block built afresh for every still) shares that tree.
    BlockConfiguration operator+(const BlockConfiguration& overrides) const;

    // Member names of the object at `path` ("" for the root), in stored order.
    std::unique_ptr<ConfigIterator> iterate(const std::string& path) const;

    // The whole tree; callers that read it include <nlohmann/json.hpp>.
    const nlohmann::json& tree() const;

    // The root keys looked up so far through this tree or its copies; a dotted key counts with
    // its first part too ("indoor.std": "indoor.std" and "indoor").
    std::set<std::string> read_keys() const;

    // The tree and the nodes found in it so far; opaque outside the getters.
    struct Tree;

private:
    struct ReadKeys {
        ReadKeys();
        // Never given to another record, unlike an address: a tree remembers by it which
        // record has noted a key already.
        const std::uint64_t id;
        std::mutex mutex;  // copies of one configuration may be read on several threads
        std::unordered_set<std::string> keys;  // hashed: a block looks up every key it reads
    };

    void note_read(const std::string& key) const;
    const nlohmann::json* find(const std::string& key) const;
    const nlohmann::json& at(const std::string& key) const;

    std::shared_ptr<const Tree> tree_;
    std::shared_ptr<ReadKeys> read_keys_ = std::make_shared<ReadKeys>();
};

}  // namespace Lumenta
