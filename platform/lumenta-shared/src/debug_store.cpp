// Debug-data store of one platform context: values, changes since the last look, registrations.
#include "lumenta/debug_store.h"

#include <utility>

namespace Lumenta {

// A key is listed as changed only once, at its first set, while its value is overwritten. Setting
// a=1, b=2, a=3 makes take_changes() return (a, 3), (b, 2).
void DebugStore::set(const std::string& key, DebugValue value) {
    values_[key] = std::move(value);
    if (changed_.insert(key).second) {
        changed_keys_.push_back(key);
    }
}

const DebugValue* DebugStore::find(const std::string& key) const {
    const auto found = values_.find(key);
    return found == values_.end() ? nullptr : &found->second;
}

std::vector<std::pair<std::string, DebugValue>> DebugStore::take_changes() {
    std::vector<std::pair<std::string, DebugValue>> changes;
    changes.reserve(changed_keys_.size());
    for (const auto& key : changed_keys_) {
        // at() finds each key, because set() stores the value before listing the key and clear()
        // empties both together.
        changes.emplace_back(key, values_.at(key));
    }
    changed_keys_.clear();
    changed_.clear();
    return changes;
}

void DebugStore::clear() {
    values_.clear();
    changed_keys_.clear();
    changed_.clear();
    registered_.clear();
}

}  // namespace Lumenta
