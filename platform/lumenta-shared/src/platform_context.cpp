// Platform contexts: the default one and the per-thread choice of the current one.
#include "lumenta/platform_context.h"

namespace Lumenta {

namespace {

thread_local PlatformContext* current_context = nullptr;

}  // namespace

PlatformContext::PlatformContext() : PlatformContext(PStore("./pstore")) {}

PlatformContext::PlatformContext(PStore store) : pstore_(std::move(store)) {}

PlatformContext& PlatformContext::current() {
    return current_context != nullptr ? *current_context : default_context();
}

PlatformContext& PlatformContext::default_context() {
    // Never destroyed: blocks and log lines of static objects may still reach it at exit.
    static PlatformContext* const context = new PlatformContext();
    return *context;
}

ContextScope::ContextScope(PlatformContext& context) : previous_(current_context) { current_context = &context; }

ContextScope::~ContextScope() { current_context = previous_; }

}  // namespace Lumenta
