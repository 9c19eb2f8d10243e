// White-balance statistics analyzer: the stat and names dump files under /tmp/.
#include "spectral_analyzer.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <string>
#include <type_traits>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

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

bool write_all(int fd, const std::string& content) {
    std::size_t done = 0;
    while (done < content.size()) {
        const ssize_t written = ::write(fd, content.data() + done, content.size() - done);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(written);
    }
    return true;
}

// Writes `content` to path + ".tmp" and renames that over `path`, so that a reader sees either
// the old or the new complete file. A stale temporary file, or a link planted at its path, is
// removed and never followed; a file that could not be written completely replaces nothing.
void write_file_atomically(const std::string& path, const std::string& content) {
    const std::string temporary = path + ".tmp";
    ::unlink(temporary.c_str());
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
        std::perror("Error renaming file");
        return;
    }
    const bool written = write_all(fd, content);
    if (::close(fd) != 0 || !written) {
        std::perror("Error writing file");
        ::unlink(temporary.c_str());
        return;
    }
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        std::perror("Error renaming file");
    }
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
    append_list(content, "wmap: ", wmap, wmap.size());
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
