// Status entries of one platform context: short texts keyed by group and name, and their changes.
#pragma once

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace Lumenta {

struct StatusChange {
    std::string group;
    std::string name;
    std::string text;
};

// Per pipeline (part of a PlatformContext). The algorithm tools' StatusCache handles act on
// the entries of the current context; a host may use them directly.
class StatusEntries {
public:
    // While off, no new StatusCache handle can be made; on by default.
    bool enabled() const { return enabled_; }
    void set_enabled(bool enabled) { enabled_ = enabled; }

    // "" for an entry never set.
    std::string get(const std::string& group, const std::string& name) const;
    void set(const std::string& group, const std::string& name, std::string text);

    // Entries set since the last call, each once with its current text, in order of first set.
    std::vector<StatusChange> take_changes();
    // Forgets every entry and change; the switch stays.
    void clear();

private:
    using Key = std::pair<std::string, std::string>;  // group, name

    bool enabled_ = true;
    std::map<Key, std::string> texts_;
    std::vector<Key> changed_keys_;  // in order of first set since the last take_changes()
    std::set<Key> changed_;
};

}  // namespace Lumenta
