// The platform state one pipeline sees, and the scope that makes it current for a thread.
#pragma once

#include <chrono>
#include <functional>
#include <utility>

#include "lumenta/debug_store.h"
#include "lumenta/log_sink.h"
#include "lumenta/pstore.h"
#include "lumenta/status_entries.h"

namespace Lumenta {

// Per-pipeline state of the platform: the debug-data store with its enabled switch, the
// status entries, the log sink, the persistent store and the steady-clock source. Blocks
// reach it through the usual calls (debug_data(), DebugData::enabled, StatusCache, logger
// and ilog, SteadyClock, Block::pstore()), which act on the context current for the calling
// thread: the one of the innermost ContextScope, or the default context outside any scope.
//
// Per process, shared by all contexts: the registry and the loaded plug-ins, and the
// plug-in's own message pacing counters.
//
// A context is used by one thread at a time; different contexts may be used on different
// threads at once. Making one is cheap (no file access; a snapshot store is shared, not
// copied), so a fresh context per run or per still is fine.
class PlatformContext {
public:
    using ClockSource = std::function<std::chrono::steady_clock::time_point()>;

    // Empty debug data and status entries (both enabled), log threshold 4 without capture,
    // the real clock, and the folder store "./pstore".
    PlatformContext();
    // The same with `store` as the persistent store (a folder or a snapshot, see PStore).
    explicit PlatformContext(PStore store);
    PlatformContext(const PlatformContext&) = delete;
    PlatformContext& operator=(const PlatformContext&) = delete;

    DebugStore& debug_store() { return debug_store_; }
    StatusEntries& status_entries() { return status_entries_; }
    LogSink& log_sink() { return log_sink_; }
    PStore& pstore() { return pstore_; }

    // An empty source stands for std::chrono::steady_clock::now().
    const ClockSource& clock_source() const { return clock_source_; }
    void set_clock_source(ClockSource source) { clock_source_ = std::move(source); }

    // The context of the calling thread's innermost ContextScope, else default_context().
    static PlatformContext& current();
    // The context that serves outside any scope (tests and single-pipeline hosts). It lives
    // until the process ends.
    static PlatformContext& default_context();

private:
    DebugStore debug_store_;
    StatusEntries status_entries_;
    LogSink log_sink_;
    PStore pstore_;
    ClockSource clock_source_;
};

// Makes `context` current for the calling thread until the scope ends; scopes nest, and the
// previous context is current again afterwards. `context` must outlive the scope.
class ContextScope {
public:
    explicit ContextScope(PlatformContext& context);
    ~ContextScope();
    ContextScope(const ContextScope&) = delete;
    ContextScope& operator=(const ContextScope&) = delete;

private:
    PlatformContext* previous_;
};

}  // namespace Lumenta
