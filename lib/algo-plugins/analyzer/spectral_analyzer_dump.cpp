// White-balance statistics analyzer: the stat and names dump files under /tmp/.
#include "analyzer/spectral_analyzer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "lumenta_algo_tools/log.h"
#include "lumenta_util/atomic_file.h"

namespace algos::common {

namespace {

// The block name becomes one file-name component under /tmp/.
bool is_plain_file_name(const std::string& name) {
    return name.find('/') == std::string::npos && name != "." && name != "..";
}

// Six significant digits, as printf's %g of the value widened to double.
void append_number(std::string& out, float value) {
    if (std::isnan(value)) {
        out += "nan";
        return;
    }
    char text[32];
    std::snprintf(text, sizeof text, "%g", static_cast<double>(value));
    out += text;
}

// "label[" then each of the first `count` values (at most all there are) followed by ", ",
// then "]" and a line end.
template <typename T>
void append_list(std::string& out, const char* label, const std::vector<T>& values, std::size_t count) {
    out += label;
    out += '[';
    for (std::size_t i = 0; i < std::min(count, values.size()); ++i) {
        if constexpr (std::is_same_v<T, std::string>) {
            out += values[i];
        } else {
            append_number(out, values[i]);
        }
        out += ", ";
    }
    out += "]\n";
}

// Replaces the file at `path`. A failed rename is reported on the standard error stream with
// the prescribed text, the reason and the path; so is a temporary file that could not be
// created, since the rename of the missing file is what fails then, and the line says so. A
// write that failed part-way is a warning of the log like the block's others.
void write_file_atomically(const std::string& path, const std::string& content) {
    const util::ReplaceResult result = util::replace_file_atomically(path, content);
    if (result.replaced()) {
        return;
    }
    const char* reason = std::strerror(result.error);
    if (result.failure == util::ReplaceResult::cannot_write) {
        Lumenta::ilog(2) << "Error writing file: " << reason << ": " << path << std::endl;
        return;
    }
    const char* detail =
        result.failure == util::ReplaceResult::cannot_create ? " (no temporary file could be created)" : "";
    std::fprintf(stderr, "Error renaming file: %s: %s%s\n", reason, path.c_str(), detail);
}

}  // namespace

void SpectralAnalyzer::write_dump_files(const block_stat& stats) {
    const std::string& name = get_name();
    if (!is_plain_file_name(name)) {
        if (!dump_name_warned) {
            Lumenta::ilog(2) << "Statistics dump files disabled: block name \"" << name
                             << "\" is not a plain file name" << std::endl;
            dump_name_warned = true;
        }
        return;
    }
    write_stat_file("/tmp/" + name + "_stat", stats);
    if (wb_mode != last_names_mode) {
        write_names_file("/tmp/" + name + "_names");
        last_names_mode = wb_mode;
    }
}

void SpectralAnalyzer::write_stat_file(const std::string& path, const block_stat& stats) const {
    std::string content;
    content += "r_coord:    ";
    append_number(content, r_coord);
    content += "\nb_coord:    ";
    append_number(content, b_coord);
    content += "\ngw_r_coord: ";
    append_number(content, gw_r_coord);
    content += "\ngw_b_coord: ";
    append_number(content, gw_b_coord);
    content += "\nwidth:      " + std::to_string(stats.width);
    content += "\nheight:     " + std::to_string(stats.height);
    content += "\nwb_mode:    " + wb_mode;
    content += "\nshape_r:    " + std::to_string(shape_r);
    content += "\nshape_b:    " + std::to_string(shape_b) + "\n";
    const std::vector<float>& cells = map_cells();
    append_list(content, "wmap: ", cells, cells.size());
    if (imagetool_debug) {
        append_list(content, "wmap_count: ", wmap_count, shape_r * shape_b);
    }
    write_file_atomically(path, content);
}

void SpectralAnalyzer::write_names_file(const std::string& path) const {
    const std::size_t count = names.size();
    std::string content;
    append_list(content, "wb_r_light: ", wb_r_light, count);
    append_list(content, "wb_b_light: ", wb_b_light, count);
    append_list(content, "std: ", std_dev, count);
    append_list(content, "weight: ", weight, count);
    append_list(content, "names: ", names, count);
    write_file_atomically(path, content);
}

}  // namespace algos::common
