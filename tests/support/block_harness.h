// Test harness: drive a block as a black box through its ports, its log and its store.
#pragma once

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "lumenta/block.h"
#include "lumenta_algo_tools/log.h"

namespace lumenta_test {

// Delivers `value` to the in-port `port` of `block` and marks it triggered.
template <typename T>
void push(Lumenta::Block& block, const std::string& port, T value) {
    Lumenta::InPortProvider* in = block.get_inport(port);
    if (in == nullptr) {
        throw std::invalid_argument("no in-port " + port + " on " + block.get_name());
    }
    in->deliver(Lumenta::Datatype(Lumenta::DatatypeOf<T>::value), std::make_shared<const T>(std::move(value)));
}

// The value last written to the out-port `port`, or null when nothing was written yet.
template <typename T>
const T* output(Lumenta::Block& block, const std::string& port) {
    Lumenta::OutPortInternal* out = block.get_outport(port);
    if (out == nullptr) {
        throw std::invalid_argument("no out-port " + port + " on " + block.get_name());
    }
    return out->has_data() ? static_cast<const T*>(out->get_data()) : nullptr;
}

// Runs the block once as the host does (clearing the flag-true triggers afterwards).
inline bool run(Lumenta::Block& block) { return Lumenta::run_block_once(block); }

// Captures the log lines written while it lives.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    // Lines captured so far (and since the last call).
    std::vector<Lumenta::LogLine> take();
    // True when any line captured so far holds `text`; keeps the lines.
    bool contains(const std::string& text);

private:
    std::vector<Lumenta::LogLine> lines_;
};

// A fresh directory under the system's temporary directory, removed with its contents.
class TempDir {
public:
    TempDir();
    ~TempDir();
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// The whole content of the file at `path` ("" when it cannot be read).
std::string read_file(const std::filesystem::path& path);

// Points the process-wide persistent store at a fresh directory while it lives.
class ScopedPStore {
public:
    ScopedPStore();
    ~ScopedPStore();
    const std::filesystem::path& path() const { return dir_.path(); }

private:
    TempDir dir_;
};

}  // namespace lumenta_test
