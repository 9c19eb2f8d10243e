// The files a run reads and writes, checked before the first block is built so that no output destroys another file of the run.
#include "run/path_collisions.h"

namespace host {

namespace {

namespace fs = std::filesystem;

// Gathers the paths a run reads and those it writes into one base::PathRoles, each with words that
// name its role in messages. Most come from the options, the rest from the plug-in list and from
// the configuration of blocks that write files. Paths are only collected here: nothing is opened
// or compared.
void add_block_files(const PipelineLayout& layout, std::vector<base::PathRole>& outputs) {
    for (const auto& block : layout.blocks) {
        const auto file_name = block.config.find("file_name");
        // The end check must come before is_string(), which reads through the iterator. A
        // file_name that is no string names no path and is passed over.
        if (block.type == "RuntimeFileWriter" && file_name != block.config.end() && file_name->is_string()) {
            const std::string path = file_name->get<std::string>();
            outputs.push_back({path, "the file_name " + path + " of block \"" + block.name + "\"",
                               "the file_name of block \"" + block.name + "\""});
        }
    }
}

}  // namespace

base::PathRoles run_paths(const RunOptions& options, const PipelineLayout& layout, const std::vector<fs::path>& plugins,
                          const std::string& store_folder) {
    base::PathRoles paths;
    paths.add_input(options.pipeline_file.string(), "the pipeline file");
    // "-" stands for standard input, which has no path that an output could overwrite.
    if (options.frames != "-") {
        paths.add_input(options.frames, "the frames file");
    }
    for (const auto& plugin : plugins) {
        paths.add_input(plugin.string(), "the plug-in " + plugin.string());
    }
    paths.add_output("--out", options.out);
    paths.add_output("--record", options.record);
    paths.add_output("--report", options.report);
    add_block_files(layout, paths.outputs);
    paths.owned_folder = store_folder;
    return paths;
}

}  // namespace host
