// Tests of the pipeline's platform context: current around every block call, refused store writes per block and operation.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "block_harness.h"
#include "lumenta/pipeline.h"
#include "lumenta/platform_context.h"
#include "lumenta/registry.h"
#include "lumenta_algo_tools/debug_data.h"
#include "lumenta_algo_tools/log.h"

namespace {

using Lumenta::BlockConfiguration;
using Lumenta::Datatype;
using Lumenta::DatatypeOf;
using Lumenta::PlatformContext;
namespace fs = std::filesystem;

// Notes which context was current in each of its operations, logs a line and, with "store",
// stores an entry in each.
class ContextProbe : public Lumenta::Block {
public:
    // "store" is read once here, so the block goes on storing after exercise() reconfigures it
    // with an empty configuration.
    ContextProbe(std::string name, const BlockConfiguration& config)
        : Block(std::move(name), config), store_(config.has("store")) {
        in_ = add_inport(std::make_unique<Lumenta::InPort<int>>("in", Datatype(DatatypeOf<int>::value), true));
        touch("create");
    }
    // The base part of the block still exists while this body runs, so touch() can use the name,
    // the debug data and the store.
    ~ContextProbe() override { touch("destroy"); }
    bool run() override {
        touch("run");
        return true;
    }
    void reconfigure(const BlockConfiguration&, const BlockConfiguration&) override { touch("reconfigure"); }

private:
    // Leaves up to three traces per operation: a debug value such as "p.run", one log line and a
    // store entry under the block's name. The entry's key is the same in each operation, so a
    // later store replaces the earlier one, and "destroy" is what remains at the end.
    void touch(const std::string& operation) {
        debug_data().set_value(get_name() + "." + operation, 1);
        Lumenta::ilog(3) << get_name() << " " << operation;
        if (store_) {
            // The exception must not leave touch(): it is also called from the destructor, where
            // an escaping exception would end the program.
            try {
                pstore().store(get_name(), BlockConfiguration(nlohmann::json{{"operation", operation}}));
            } catch (const std::exception&) {
                // The pipeline reports the refusal.
            }
        }
    }

    bool store_;
    Lumenta::InPort<int>* in_;
};

// A registry with the probe.
struct ProbeRegistry : Lumenta::Registry {
    ProbeRegistry() { register_block<ContextProbe>("ContextProbe"); }
};

// Runs every operation of one block through `pipeline`.
void exercise(Lumenta::Pipeline& pipeline, const std::string& name, bool store) {
    // The block type is picked by its registered name; the configuration is either {"store": true}
    // or an empty object.
    pipeline.add_block(name, "ContextProbe",
                       BlockConfiguration(store ? nlohmann::json{{"store", true}} : nlohmann::json::object()));
    pipeline.reconfigure(name, BlockConfiguration());
    // The delivered value is what makes run_pending() run the block; without it there would be no
    // "run" trace.
    pipeline.deliver(name, "in", Datatype(DatatypeOf<int>::value), std::make_shared<const int>(1));
    pipeline.run_pending();
    // Destroying the blocks here lets the caller check the "destroy" traces while the pipeline
    // itself still exists.
    pipeline.destroy_blocks();
}

TEST(PipelineContext, EveryBlockOperationSeesThePipelinesContextAndNothingLeaks) {
    const ProbeRegistry registry;
    PlatformContext context;
    // Capture has to be on before the pipeline adds the block, or the line logged at creation
    // would be missing from the count of four.
    context.log_sink().set_capture(true);
    // Outside a pipeline call this is the default context's data. Emptying it first means that a
    // "p.create" found below can only come from this test.
    DebugDataInternal::get_instance().clear();
    {
        // The inner braces end the pipeline before the checks, so they also cover what its
        // destructor does.
        Lumenta::Pipeline pipeline(registry, context);
        exercise(pipeline, "p", false);
    }
    std::vector<std::string> keys;
    for (const auto& [key, value] : context.debug_store().take_changes()) {
        keys.push_back(key);
    }
    // The keys are expected in the order they were set; sorted by name, "p.destroy" would come
    // second.
    EXPECT_EQ(keys, (std::vector<std::string>{"p.create", "p.reconfigure", "p.run", "p.destroy"}));
    EXPECT_EQ(context.log_sink().take_captured_lines().size(), 4u);
    EXPECT_FALSE(DebugDataInternal::get_instance().has("p.create")) << "the default context was written";
    EXPECT_EQ(&PlatformContext::current(), &PlatformContext::default_context());
}

TEST(PipelineContext, ScopesNestAndRestoreThePreviousContext) {
    PlatformContext outer;
    PlatformContext inner;
    {
        const Lumenta::ContextScope outer_scope(outer);
        {
            const Lumenta::ContextScope inner_scope(inner);
            EXPECT_EQ(&PlatformContext::current(), &inner);
        }
        EXPECT_EQ(&PlatformContext::current(), &outer);
        // The static flag acts on the context that is current at this moment, which is outer; the
        // checks below show that inner and the default context keep theirs.
        DebugData::enabled = false;
    }
    EXPECT_FALSE(outer.debug_store().enabled());
    EXPECT_TRUE(inner.debug_store().enabled());
    EXPECT_TRUE(DebugData::enabled);
    EXPECT_EQ(&PlatformContext::current(), &PlatformContext::default_context());
}

// A store that refuses every write: each refusal is an error of the block and the operation
// that made it.
TEST(PipelineContext, RefusedStoreWritesArePerBlockAndOperation) {
    lumenta_test::TempDir dir;
    // The temporary stream closes at the end of the statement, so the file is there before the
    // store gets its path. A regular file where a folder is needed makes the writes fail.
    std::ofstream(dir.path() / "file") << "not a directory";
    const ProbeRegistry registry;
    PlatformContext context(Lumenta::PStore((dir.path() / "file").string()));
    Lumenta::Pipeline pipeline(registry, context);
    exercise(pipeline, "p", true);
    const auto refused = pipeline.take_refused_writes();
    std::vector<std::string> operations;
    for (const auto& write : refused) {
        EXPECT_EQ(write.block, "p");
        // The entry is named after the block because touch() stores under get_name().
        EXPECT_NE(write.message.find("entry 'p'"), std::string::npos) << write.message;
        operations.push_back(write.operation);
    }
    EXPECT_EQ(operations, (std::vector<std::string>{"create", "reconfigure", "run", "destroy"}));
    // Taking the refusals also removes them, so a second call finds none.
    EXPECT_TRUE(pipeline.take_refused_writes().empty());
}

// Pipelines on threads at once, each with a snapshot store of one folder: each sees only its
// own values and writes, and the folder stays as it was.
TEST(PipelineContext, PipelinesOnThreadsKeepTheirStateApart) {
    lumenta_test::TempDir dir;
    const Lumenta::PStore snapshot = Lumenta::PStore::snapshot_of(dir.path().string());
    const ProbeRegistry registry;
    constexpr int count = 4;
    std::vector<std::unique_ptr<PlatformContext>> contexts;
    for (int i = 0; i < count; ++i) {
        // The contexts are built from one snapshot but must not share later writes. They are held
        // by pointer, so their addresses stay fixed while the vector grows.
        contexts.push_back(std::make_unique<PlatformContext>(snapshot));
    }
    std::vector<std::thread> threads;
    for (int i = 0; i < count; ++i) {
        // The index is captured by value because the loop changes it while threads run; what is
        // captured by reference outlives the threads, which are joined below.
        threads.emplace_back([&, i] {
            for (int round = 0; round < 50; ++round) {
                // A new pipeline each round reuses the thread's context, so values from earlier
                // rounds are overwritten.
                Lumenta::Pipeline pipeline(registry, *contexts[i]);
                exercise(pipeline, "p" + std::to_string(i), true);
            }
        });
    }
    // The contexts may be read from this thread only once their writers have ended.
    for (auto& thread : threads) {
        thread.join();
    }
    for (int i = 0; i < count; ++i) {
        const std::string name = "p" + std::to_string(i);
        std::size_t own = 0;
        for (const auto& [key, value] : contexts[i]->debug_store().take_changes()) {
            // Searching backwards from position 0 can match only at the start, which makes this a
            // prefix test.
            EXPECT_EQ(key.rfind(name + ".", 0), 0u) << key;
            ++own;
        }
        // 50 rounds of four operations set values 200 times, but under four keys, so four changes
        // remain.
        EXPECT_EQ(own, 4u);
        EXPECT_EQ(contexts[i]->pstore().load(name).getString("operation"), "destroy");
        // Asks for the next thread's entry, wrapping round: context 3 looks for "p0", which only
        // context 0 stored.
        EXPECT_THROW(contexts[i]->pstore().load("p" + std::to_string((i + 1) % count)), std::runtime_error);
    }
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

}  // namespace
