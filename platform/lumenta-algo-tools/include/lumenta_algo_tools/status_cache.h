// Status entries: short texts that one block writes and others (or the host) read.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "lumenta/status_entries.h"

// A handle onto a status entry of the current Lumenta::PlatformContext (per pipeline), keyed
// by group and entry name; several handles
// may name the same entry. set() keeps at most `length` bytes (clipped at a UTF-8 character
// boundary); get() returns the current text ("" before any set()).
// Construction throws std::runtime_error for an empty name or group, a zero length, or
// while the host has switched status entries off.
class StatusCache {
public:
    StatusCache(const std::string& name, const std::string& group, std::size_t length);

    std::string get() const;
    void set(const std::string& text);

    const std::string& name() const { return name_; }
    const std::string& group() const { return group_; }

    // Host side; each acts on the entries of the current context.
    using Change = Lumenta::StatusChange;
    static void set_enabled(bool enabled);
    // Entries set since the last call, each once with its current text, in order of first set.
    static std::vector<Change> take_changes();
    // Forgets every entry (for tests and host restarts).
    static void clear_all();

private:
    std::string name_;
    std::string group_;
    std::size_t length_;
};
