// Status entry handles onto the current context's entries, clipped to their length.
#include "lumenta_algo_tools/status_cache.h"

#include <stdexcept>

#include "lumenta/platform_context.h"

namespace {

Lumenta::StatusEntries& entries() { return Lumenta::PlatformContext::current().status_entries(); }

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
    if (!entries().enabled()) {
        throw std::runtime_error("status entries are switched off; cannot create '" + group + "/" + name + "'");
    }
}

std::string StatusCache::get() const { return entries().get(group_, name_); }

void StatusCache::set(const std::string& text) { entries().set(group_, name_, clip_utf8(text, length_)); }

void StatusCache::set_enabled(bool enabled) { entries().set_enabled(enabled); }

std::vector<StatusCache::Change> StatusCache::take_changes() { return entries().take_changes(); }

void StatusCache::clear_all() { entries().clear(); }
