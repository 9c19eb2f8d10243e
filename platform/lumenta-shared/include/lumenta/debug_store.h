// Debug-data store of one platform context: values by key, their changes and the registered blocks.
#pragma once

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "lumenta/debug_value.h"

namespace Lumenta {

// Per pipeline (part of a PlatformContext). The algorithm tools' debug_data() and
// DebugDataInternal act on the store of the current context; a host may use it directly.
class DebugStore {
public:
    // The switch behind DebugData::enabled; on by default.
    bool enabled() const { return enabled_; }
    void set_enabled(bool enabled) { enabled_ = enabled; }

    // Stores `value` under `key`, replacing an earlier value (also while disabled; the
    // writing side checks the switch).
    void set(const std::string& key, DebugValue value);
    // Null when `key` was never set.
    const DebugValue* find(const std::string& key) const;

    // Values set since the last call (key, last value), in order of first set.
    std::vector<std::pair<std::string, DebugValue>> take_changes();

    void add_registration(const std::string& block_name) { registered_.push_back(block_name); }
    // Names of the registered blocks, in registration order.
    const std::vector<std::string>& registered_blocks() const { return registered_; }

    // Forgets every value, change and registration; the switch stays.
    void clear();

private:
    bool enabled_ = true;
    std::map<std::string, DebugValue> values_;
    std::vector<std::string> changed_keys_;  // in order of first set since the last take_changes()
    std::set<std::string> changed_;
    std::vector<std::string> registered_;
};

}  // namespace Lumenta
