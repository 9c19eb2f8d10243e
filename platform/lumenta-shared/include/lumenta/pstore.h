// Persistent store: configuration trees kept under keys across restarts of the host.
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "lumenta/block_configuration.h"

namespace Lumenta {

// Per pipeline: each PlatformContext holds one store, which blocks reach through
// Block::pstore(). Entries are JSON objects under keys; keys may use only [A-Za-z0-9_.-] and
// may not start with a dot (std::invalid_argument otherwise).
//
// A folder store keeps each key as the file "<key>.json" in its directory. Writes are atomic
// and durable (a temporary file of a unique name beside the entry, fsync, rename, fsync of the
// directory), so several processes may share one folder: a reader sees a whole entry or none.
// Nobody removes another writer's temporary, except one left unmodified for
// util::stale_temporary_age, which the first write of an entry removes after writing.
// A snapshot store starts with the entries a folder held when it was taken and keeps its
// writes in memory, never touching the folder again.
//
// Only regular files (or links to them) are read, opened without blocking; an entry larger
// than max_entry_bytes is unreadable. A refused write and an entry that exists but cannot be
// read each log one level-2 line naming the entry and the reason, once per entry and reason.
class PStore {
public:
    // Three gains take under a hundred bytes; anything near the bound is not an entry of ours.
    static constexpr std::size_t max_entry_bytes = 4096;

    struct RefusedWrite {
        std::string key;
        std::string reason;
    };

    // A folder store at `directory` (created on the first write).
    explicit PStore(std::string directory);
    // A snapshot store of the "<key>.json" entries of `directory` as they are now; a missing
    // folder gives an empty store, an unreadable entry is left out. Copies share the snapshot
    // and are cheap.
    static PStore snapshot_of(const std::string& directory);

    // The tree last stored under `key`. Throws std::runtime_error when the entry is absent,
    // unreadable or not a JSON object.
    BlockConfiguration load(const std::string& key) const;
    // Stores `tree` under `key`. Throws std::system_error on an I/O failure, and the refusal
    // is kept for take_refused_writes().
    void store(const std::string& key, const BlockConfiguration& tree);
    // The store's directory, for messages (for a snapshot: the folder it was taken from).
    const std::string& get_path() const { return directory_; }
    bool is_snapshot() const { return snapshot_ != nullptr; }

    // Host side, for a snapshot store that is thrown away once its blocks are destroyed: from
    // now on writes are checked as before (the key) but not kept, since nobody reads them.
    void discard_further_writes() { discard_writes_ = true; }

    // Host side: the writes refused since the last call, oldest first.
    std::vector<RefusedWrite> take_refused_writes();

    // The store of the current PlatformContext.
    static PStore& process_store();
    // Makes the current context's store a folder store at `directory`.
    static void set_process_store_directory(const std::string& directory);

private:
    using Entries = std::map<std::string, std::string>;  // key, text of the entry

    std::string entry_path(const std::string& key) const;
    // The error of a missing entry: "persistent store: no entry <its path>".
    std::runtime_error no_entry(const std::string& key) const;
    std::string read_entry(const std::string& key) const;
    void write_entry(const std::string& key, const std::string& text);
    // The error of an entry that exists but cannot be read, reported.
    std::runtime_error unreadable(const std::string& key, const std::string& reason) const;
    // Logs `message` at level 2 unless it was reported for this entry before.
    void report(const std::string& key, const std::string& message) const;

    std::string directory_;
    std::shared_ptr<const Entries> snapshot_;  // null for a folder store
    Entries written_;                          // a snapshot store's own writes
    bool discard_writes_ = false;              // a snapshot store's writes are no longer kept
    std::vector<RefusedWrite> refused_;
    mutable std::set<std::pair<std::string, std::string>> reported_;
    std::set<std::string> cleaned_;  // entries whose stale temporaries were removed
};

}  // namespace Lumenta
