// Status entries: process-wide texts keyed by group and name, clipped to their length.
#include "lumenta_algo_tools/status_cache.h"

#include <map>
#include <set>
#include <stdexcept>
#include <utility>

namespace {

using EntryKey = std::pair<std::string, std::string>;  // group, name

struct StatusState {
    bool enabled = true;
    std::map<EntryKey, std::string> texts;
    std::vector<EntryKey> changed_keys;  // in order of first set since the last take_changes()
    std::set<EntryKey> changed;
};

StatusState& status_state() {
    static StatusState state;
    return state;
}

// The longest prefix of `text` of at most `length` bytes that does not split a UTF-8 character.
std::string clip_utf8(const std::string& text, std::size_t length) {
    if (text.size() <= length) {
        return text;
    }
    std::size_t cut = length;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) {
        --cut;
    }
    return text.substr(0, cut);
}

}  // namespace

StatusCache::StatusCache(const std::string& name, const std::string& group, std::size_t length)
    : name_(name), group_(group), length_(length) {
    if (name.empty() || group.empty() || length == 0) {
        throw std::runtime_error("status entry needs a name, a group and a length above 0 (name '" + name +
                                 "', group '" + group + "', length " + std::to_string(length) + ")");
    }
    if (!status_state().enabled) {
        throw std::runtime_error("status entries are switched off; cannot create '" + group + "/" + name + "'");
    }
}

std::string StatusCache::get() const {
    const auto& texts = status_state().texts;
    const auto found = texts.find({group_, name_});
    return found == texts.end() ? std::string() : found->second;
}

void StatusCache::set(const std::string& text) {
    StatusState& state = status_state();
    EntryKey key{group_, name_};
    state.texts[key] = clip_utf8(text, length_);
    if (state.changed.insert(key).second) {
        state.changed_keys.push_back(std::move(key));
    }
}

void StatusCache::set_enabled(bool enabled) { status_state().enabled = enabled; }

std::vector<StatusCache::Change> StatusCache::take_changes() {
    StatusState& state = status_state();
    std::vector<Change> changes;
    changes.reserve(state.changed_keys.size());
    for (const auto& key : state.changed_keys) {
        changes.push_back({key.first, key.second, state.texts.at(key)});
    }
    state.changed_keys.clear();
    state.changed.clear();
    return changes;
}

void StatusCache::clear_all() {
    StatusState& state = status_state();
    state.texts.clear();
    state.changed_keys.clear();
    state.changed.clear();
}
