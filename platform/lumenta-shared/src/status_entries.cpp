// Status entries of one platform context: texts by group and name, changes since the last look.
#include "lumenta/status_entries.h"

namespace Lumenta {

// Keeps the latest text for each pair of group and name, and the pairs set since changes were last
// taken. A key set three times in between is handed out once, in the place of its first change and
// with its last text.
std::string StatusEntries::get(const std::string& group, const std::string& name) const {
    const auto found = texts_.find({group, name});
    return found == texts_.end() ? std::string() : found->second;
}

void StatusEntries::set(const std::string& group, const std::string& name, std::string text) {
    Key key{group, name};
    texts_[key] = std::move(text);
    if (changed_.insert(key).second) {
        changed_keys_.push_back(std::move(key));
    }
}

std::vector<StatusChange> StatusEntries::take_changes() {
    std::vector<StatusChange> changes;
    changes.reserve(changed_keys_.size());
    for (const auto& key : changed_keys_) {
        // at() finds each key, as only clear() removes texts and it empties this list too.
        changes.push_back({key.first, key.second, texts_.at(key)});
    }
    changed_keys_.clear();
    changed_.clear();
    return changes;
}

void StatusEntries::clear() {
    texts_.clear();
    changed_keys_.clear();
    changed_.clear();
}

}  // namespace Lumenta
