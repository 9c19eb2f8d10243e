// Shared set-up of the fuzz targets: a quiet log, a private scratch directory and the
// persistent store inside it, and the report of an outcome that counts as a finding.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>
#include <system_error>

#include <unistd.h>

#include "lumenta/pstore.h"
#include "lumenta_algo_tools/log.h"

namespace fuzz {

// A directory of this process, removed at exit; on a RAM disk when there is one, because
// the store syncs every entry it writes.
inline const std::filesystem::path& scratch_directory() {
    static const std::filesystem::path directory = [] {
        const std::filesystem::path ram_disk = "/dev/shm";
        std::error_code error;
        const std::filesystem::path base =
            std::filesystem::is_directory(ram_disk, error) ? ram_disk : std::filesystem::temp_directory_path();
        std::string pattern = (base / "lumenta-fuzz-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) {
            std::perror("mkdtemp");
            std::abort();
        }
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(scratch_directory(), ignored);
        });
        return std::filesystem::path(pattern);
    }();
    return directory;
}

// The persistent store's directory, emptied so that every input starts from the same store.
inline void reset_store() {
    const std::filesystem::path store = scratch_directory() / "pstore";
    std::error_code ignored;
    std::filesystem::remove_all(store, ignored);
}

// Log lines are formatted as usual but not printed; the fuzzer's own output stays readable.
inline void initialise() {
    Lumenta::set_log_threshold(0);
    Lumenta::PStore::set_process_store_directory((scratch_directory() / "pstore").string());
}

// An outcome no input may cause: reported, then the process stops so the fuzzer keeps the input.
[[noreturn]] inline void finding(const std::string& what) {
    std::fprintf(stderr, "FINDING: %s\n", what.c_str());
    std::abort();
}

// The current exception, when it is not of the standard family, is a finding.
[[noreturn]] inline void non_standard_exception(const char* during) {
    finding(std::string("an exception outside the standard family left ") + during);
}

}  // namespace fuzz
