// Test harness: log capture, temporary directories and a private persistent store.
#include "block_harness.h"

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include "lumenta/pstore.h"

namespace lumenta_test {

// Implements the scoped helpers the tests rely on: each changes process-wide logging or store
// state, or creates a folder, in its constructor and undoes that in its destructor. Lines left
// from earlier are thrown away before a capture begins.
LogCapture::LogCapture() {
    Lumenta::take_captured_lines();
    Lumenta::set_log_capture(true);
}

LogCapture::~LogCapture() { Lumenta::set_log_capture(false); }

std::vector<Lumenta::LogLine> LogCapture::take() {
    for (auto& line : Lumenta::take_captured_lines()) {
        lines_.push_back(std::move(line));
    }
    // Moving the vector out leaves the member empty, so the next call returns only newer lines.
    return std::move(lines_);
}

bool LogCapture::contains(const std::string& text) {
    for (auto& line : Lumenta::take_captured_lines()) {
        // Draining the sink into lines_ keeps these lines available for a later take.
        lines_.push_back(std::move(line));
    }
    for (const auto& line : lines_) {
        if (line.text.find(text) != std::string::npos) {
            return true;
        }
    }
    return false;
}

TempDir::TempDir() {
    static std::atomic<int> counter{0};
    path_ = std::filesystem::temp_directory_path() /
            ("lumenta-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    // A process id can recur, so remains of an earlier run may be here.
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
}

TempDir::~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

ScopedPStore::ScopedPStore() { Lumenta::PStore::set_process_store_directory(dir_.path().string()); }

// Runs before dir_ is destroyed, so the store stops pointing at the folder before its removal.
ScopedPStore::~ScopedPStore() { Lumenta::PStore::set_process_store_directory("./pstore"); }

}  // namespace lumenta_test
