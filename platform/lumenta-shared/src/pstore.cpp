// Persistent store: one JSON file per key in a directory, or an in-memory snapshot of one.
#include "lumenta/pstore.h"

#include <filesystem>
#include <stdexcept>
#include <string_view>
#include <system_error>

#include <unistd.h>

#include <nlohmann/json.hpp>

#include "lumenta/platform_context.h"
#include "lumenta_util/atomic_file.h"
#include "lumenta_util/regular_file.h"

namespace Lumenta {

namespace {

// Maps checked keys to JSON files in a directory or, once snapshot_ is set, to texts in memory. A
// load gets its text from read_entry and parses it into a configuration. A store serialises the
// tree, then either keeps the text in written_ or replaces the file atomically. A failed store is
// recorded in refused_, reported and rethrown; an unreadable entry is reported and thrown, while
// an absent one is only thrown. The set reported_ keeps the same message for the same key from
// being logged twice.
bool is_valid_key(const std::string& key) {
    // With the slash missing from the set below as well, a key names an entry directly in the
    // directory: "a.b" passes, "../a" fails at its first character.
    if (key.empty() || key.front() == '.') {
        return false;
    }
    for (const char c : key) {
        const bool allowed = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                             c == '_' || c == '.' || c == '-';
        if (!allowed) {
            return false;
        }
    }
    return true;
}

const char* step_of(util::ReplaceResult::Failure failure) {
    switch (failure) {
        case util::ReplaceResult::cannot_create:
            return "cannot create its temporary file";
        case util::ReplaceResult::cannot_write:
            return "cannot write its temporary file";
        case util::ReplaceResult::cannot_rename:
            return "cannot rename its temporary file over it";
        default:
            return "cannot flush the directory";
    }
}

void require_valid_key(const std::string& key) {
    if (!is_valid_key(key)) {
        throw std::invalid_argument("persistent store key '" + key +
                                    "' is refused: use only [A-Za-z0-9_.-] and do not start with a dot");
    }
}

// Appends the path of `key`'s entry in `directory`: "<directory>/<key>.json".
void append_entry_path(std::string& text, const std::string& directory, const std::string& key) {
    text.append(directory).append(1, '/').append(key).append(".json");
}

// The key of a "<key>.json" file name; "" for any other name.
std::string key_of_file_name(const std::string& name) {
    const std::string suffix = ".json";
    // The <= also drops a file named just ".json", whose key would be empty. For "awb.json", 8
    // characters long, the last 5 are compared from position 3, which leaves "awb".
    if (name.size() <= suffix.size() || name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0) {
        return "";
    }
    const std::string key = name.substr(0, name.size() - suffix.size());
    return is_valid_key(key) ? key : "";
}

// A snapshot store's text of `key`: its own write, else the snapshot's; null when neither has one.
const std::string* snapshot_text(const std::map<std::string, std::string>& written,
                                 const std::map<std::string, std::string>& snapshot, const std::string& key) {
    const auto own = written.find(key);
    if (own != written.end()) {
        return &own->second;
    }
    const auto found = snapshot.find(key);
    return found == snapshot.end() ? nullptr : &found->second;
}

}  // namespace

PStore::PStore(std::string directory) : directory_(std::move(directory)) {}

PStore PStore::snapshot_of(const std::string& directory) {
    auto entries = std::make_shared<Entries>();
    std::error_code error;
    // The error-code overloads do not throw: a directory that is missing or cannot be listed ends
    // the loop, and the snapshot holds what was read until then.
    for (std::filesystem::directory_iterator it(directory, error), end; !error && it != end; it.increment(error)) {
        const std::string key = key_of_file_name(it->path().filename().string());
        if (key.empty()) {
            continue;
        }
        util::FileRead entry = util::read_regular_file(it->path().string(), max_entry_bytes);
        // An entry that cannot be read is left out, so a later load of it reports no entry instead
        // of an unreadable one.
        if (entry.read()) {
            (*entries)[key] = std::move(entry.text);
        }
    }
    PStore store(directory);
    // Even an empty map makes this pointer non-null, and the pointer is what switches load and
    // store to memory.
    store.snapshot_ = std::move(entries);
    return store;
}

std::string PStore::entry_path(const std::string& key) const {
    require_valid_key(key);
    std::string path;
    append_entry_path(path, directory_, key);
    return path;
}

std::runtime_error PStore::no_entry(const std::string& key) const {
    // Made in one piece: a block's first look for an entry never written is common.
    static constexpr std::string_view prefix = "persistent store: no entry ";
    // For a malformed key this throws std::invalid_argument instead of returning the error. A
    // snapshot load relies on it, as its lookup does not check the key.
    require_valid_key(key);
    std::string message;
    message.reserve(prefix.size() + directory_.size() + key.size() + 6);  // "/" and ".json"
    message.append(prefix);
    append_entry_path(message, directory_, key);
    return std::runtime_error(message);
}

BlockConfiguration PStore::load(const std::string& key) const {
    if (snapshot_ && snapshot_text(written_, *snapshot_, key) == nullptr) {
        // Thrown here rather than deeper down: a block's first look for an entry that was
        // never written is common, and this way it unwinds the fewest frames.
        throw no_entry(key);
    }
    // With exceptions off, malformed text gives a discarded value, which is not an object either,
    // so syntax errors and a bare array or number end in the same message.
    nlohmann::json tree = nlohmann::json::parse(read_entry(key), nullptr, false);
    if (!tree.is_object()) {
        throw unreadable(key, "it does not hold a JSON object");
    }
    return BlockConfiguration(std::move(tree));
}

std::string PStore::read_entry(const std::string& key) const {
    if (snapshot_) {
        return *snapshot_text(written_, *snapshot_, key);  // load() has thrown when there is none
    }
    const std::string path = entry_path(key);
    util::FileRead entry = util::read_regular_file(path, max_entry_bytes);
    // ENOTDIR means that a part of the path is not a directory, so the entry cannot exist. Both
    // codes count as never written and, unlike the failures below, are not logged.
    if (entry.failure == util::FileRead::cannot_open && (entry.error == ENOENT || entry.error == ENOTDIR)) {
        throw no_entry(key);
    }
    if (!entry.read()) {
        throw unreadable(key, entry.failure == util::FileRead::too_large
                                  ? "larger than " + std::to_string(max_entry_bytes) + " bytes"
                                  : entry.reason());
    }
    // The text is a member of a local, which a plain return would copy.
    return std::move(entry.text);
}

void PStore::store(const std::string& key, const BlockConfiguration& tree) {
    try {
        // Stands inside the try so that a bad key is recorded and reported like a failed write,
        // and before the discard check so that a store that drops its writes still refuses it.
        require_valid_key(key);
        if (snapshot_ && discard_writes_) {
            return;
        }
        // dump throws on strings that are not valid UTF-8; nothing has been written by then.
        const std::string text = tree.tree().dump(4) + "\n";
        if (snapshot_) {
            written_[key] = text;
        } else {
            write_entry(key, text);
        }
    } catch (const std::exception& error) {
        refused_.push_back({key, error.what()});
        report(key, error.what());
        throw;
    }
}

void PStore::write_entry(const std::string& key, const std::string& text) {
    const std::string path = entry_path(key);
    std::error_code error;
    std::filesystem::create_directories(directory_, error);
    if (error) {
        throw std::system_error(error, "persistent store: entry '" + key + "' (" + path +
                                           ") not written: cannot create the directory");
    }
    const util::ReplaceResult result = util::replace_file_atomically(path, text, util::Durability::synced);
    if (result.failure == util::ReplaceResult::cannot_rename) {
        ::unlink(util::temporary_path_for(path).c_str());
    }
    // The result carries its own error number, so the unlink above cannot change the one reported.
    if (!result.replaced()) {
        throw std::system_error(result.error, std::generic_category(),
                                "persistent store: entry '" + key + "' (" + path + ") not written: " +
                                    step_of(result.failure));
    }
    // After the entry is written, and once per entry and store, so that leftovers of killed
    // writers delay no write.
    if (cleaned_.insert(key).second) {
        util::remove_stale_temporaries(path);
    }
}

std::runtime_error PStore::unreadable(const std::string& key, const std::string& reason) const {
    const std::string message = "persistent store: entry '" + key + "' (" + entry_path(key) + ") cannot be read: " + reason;
    report(key, message);
    return std::runtime_error(message);
}

void PStore::report(const std::string& key, const std::string& message) const {
    if (reported_.insert({key, message}).second) {
        PlatformContext::current().log_sink().write(2, message);
    }
}

// Empties the list, so a refusal is handed out once.
std::vector<PStore::RefusedWrite> PStore::take_refused_writes() { return std::exchange(refused_, {}); }

PStore& PStore::process_store() { return PlatformContext::current().pstore(); }

void PStore::set_process_store_directory(const std::string& directory) {
    // Assigns over the store of the calling thread's current context. References from
    // process_store() stay valid and see the new directory, while the old store's written, refused
    // and reported records are gone.
    PlatformContext::current().pstore() = PStore(directory);
}

}  // namespace Lumenta
