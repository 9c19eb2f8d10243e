// Persistent store: configuration trees kept under keys across restarts of the host.
#pragma once

#include <string>

#include "lumenta/block_configuration.h"

namespace Lumenta {

// A directory; each key is one file "<key>.json" holding the stored tree as a JSON object.
// Keys may use only [A-Za-z0-9_.-] and may not start with a dot (std::invalid_argument
// otherwise). Writes are atomic and durable: temporary file in the same directory, flush
// and fsync, rename, fsync of the directory.
class PStore {
public:
    explicit PStore(std::string directory);

    // The tree last stored under `key`. Throws std::runtime_error when the entry is absent,
    // unreadable or not a JSON object.
    BlockConfiguration load(const std::string& key) const;
    // Stores `tree` under `key`, creating the directory when needed. Throws
    // std::system_error on an I/O failure.
    void store(const std::string& key, const BlockConfiguration& tree);
    // The store's directory, for messages.
    const std::string& get_path() const { return directory_; }

    // The process-wide store that blocks reach through Block::pstore(). Its directory is
    // "./pstore" until the host chooses another one.
    static PStore& process_store();
    static void set_process_store_directory(const std::string& directory);

private:
    std::string entry_path(const std::string& key) const;

    std::string directory_;
};

}  // namespace Lumenta
