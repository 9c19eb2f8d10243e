// A pipeline built afresh for one still: the blocks of a recipe in a platform context of its
// own whose persistent store is the run's snapshot, after the replay of the prefix.
#include "run/stills/fresh_pipeline.h"

#include <stdexcept>

#include <nlohmann/json.hpp>

#include "run/pipeline_cycle.h"
#include "run/unused_keys.h"

namespace host {

PipelineRecipe recipe_of(const PipelineLayout& layout) {
    PipelineRecipe recipe;
    for (const auto& block : layout.blocks) {
        recipe.blocks.push_back({block.name, block.type, Lumenta::BlockConfiguration(block.config), block.locus});
    }
    recipe.connections = layout.connections;
    return recipe;
}

void build_recipe(const PipelineRecipe& recipe, Lumenta::Pipeline& pipeline) {
    for (const auto& block : recipe.blocks) {
        try {
            pipeline.add_block(block.name, block.type, block.config);
        } catch (...) {
            throw std::runtime_error("block \"" + block.name + "\" cannot be created: " +
                                     with_missing_key_hint(Lumenta::current_exception_text(), block.config));
        }
    }
    for (const auto& connection : recipe.connections) {
        try {
            pipeline.connect(connection.from_block, connection.out_port, connection.to_block, connection.in_port);
        } catch (...) {
            throw std::runtime_error(connection.where + ": " + Lumenta::current_exception_text());
        }
    }
}

Lumenta::PStore empty_store() { return Lumenta::PStore::snapshot_of(""); }

FreshPipeline::FreshPipeline(const FreshStart& start, const PipelineRecipe& recipe)
    : context_(start.store), pipeline_(start.registry, context_) {
    context_.debug_store().set_enabled(start.debug_data);
    context_.log_sink().set_threshold(start.log_level);
    context_.log_sink().set_capture(true);
    // The recorder reads the debug data, status entries and log lines of the current context.
    const Lumenta::ContextScope scope(context_);
    if (start.lines) {
        record_writes();
    }
    for (const auto& block : recipe.blocks) {
        loci_[block.name] = block.locus;
    }
    build_recipe(recipe, pipeline_);
    drop_stage(start);
    for (const auto& frame : start.prefix) {
        run(frame);
        drop_stage(start);
    }
    // Without lines only the out-ports of the runs to come are wanted: what the creation and
    // the prefix wrote would be forgotten at once, so it is not recorded.
    if (!start.lines) {
        record_writes();
    }
}

void FreshPipeline::record_writes() {
    pipeline_.set_write_observer(
        [this](const std::string& block, const Lumenta::OutPortInternal& port) { recorder_.record_write(block, port); });
}

void FreshPipeline::drop_stage(const FreshStart& start) {
    if (start.lines) {
        recorder_.take_line({});
    } else {
        recorder_.forget();
    }
}

FreshPipeline::~FreshPipeline() {
    // What the blocks store as they are destroyed dies with this pipeline's copy of the store.
    context_.pstore().discard_further_writes();
    pipeline_.destroy_blocks();
}

nlohmann::ordered_json FreshPipeline::run_line(const Frame& frame, std::size_t cycle) {
    const Lumenta::ContextScope scope(context_);
    run(frame);
    return cycle_line(cycle, &frame, recorder_, loci_);
}

void FreshPipeline::run(const Frame& frame) {
    reconfigure_blocks(frame, pipeline_, recorder_, loci_);
    deliver_and_run(frame, pipeline_, recorder_);
}

}  // namespace host
