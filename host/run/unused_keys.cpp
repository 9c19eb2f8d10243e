// Configuration keys a block was given but never read, with the nearest key it did read.
#include "run/unused_keys.h"

#include <algorithm>
#include <cstddef>
#include <set>

#include <nlohmann/json.hpp>

#include "base/edit_distance.h"

namespace host {

namespace {

// The read key nearest to `key`; empty when the block read none or when even the nearest
// differs in more than half of its characters, which would be no help. Dotted paths are left
// out: their first part stands for them.
std::string nearest_key(const std::string& key, const std::set<std::string>& read) {
    std::string nearest;
    std::size_t best = 0;
    for (const auto& candidate : read) {
        if (candidate.find('.') != std::string::npos) {
            continue;
        }
        const std::size_t distance = edit_distance(key, candidate);
        if (nearest.empty() || distance < best) {
            nearest = candidate;
            best = distance;
        }
    }
    return best * 2 <= std::max(key.size(), nearest.size()) ? nearest : std::string();
}

// The key that `error` says is missing, its first part when dotted; empty for other errors.
std::string missing_key_of(const std::string& error) {
    const std::string head = "configuration key '";
    const std::string tail = "' is missing";
    const std::size_t start = error.find(head);
    const std::size_t end = start == std::string::npos ? start : error.find(tail, start + head.size());
    if (end == std::string::npos) {
        return "";
    }
    const std::string key = error.substr(start + head.size(), end - start - head.size());
    return key.substr(0, key.find('.'));
}

}  // namespace

std::string with_missing_key_hint(const std::string& error, const Lumenta::BlockConfiguration& given) {
    const std::string missing = missing_key_of(error);
    if (missing.empty() || !given.tree().is_object()) {
        return error;
    }
    std::set<std::string> others;
    for (const auto& member : given.tree().items()) {
        if (member.key() == missing) {
            return error;  // present, so a member below it is missing
        }
        others.insert(member.key());
    }
    const std::string nearest = nearest_key(missing, others);
    return nearest.empty() ? error : error + "; the configuration has '" + nearest + "'";
}

std::vector<std::string> unused_key_messages(const std::string& block, const Lumenta::BlockConfiguration& given) {
    const std::set<std::string> read = given.read_keys();
    std::vector<std::string> messages;
    for (const auto& member : given.tree().items()) {
        if (read.count(member.key()) != 0) {
            continue;
        }
        std::string message = block + ": configuration key '" + member.key() + "' is not used";
        const std::string nearest = nearest_key(member.key(), read);
        if (!nearest.empty()) {
            message += " (did you mean '" + nearest + "'?)";
        }
        messages.push_back(std::move(message));
    }
    return messages;
}

}  // namespace host
