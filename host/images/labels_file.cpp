// A labels file: CSV rows of an image name, its true white and its metadata.
#include "images/labels_file.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <stdexcept>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/input_file.h"

namespace host::images {

namespace {

// Turns a CSV file into a map from image name to label. The header row is read first and fixes
// which column holds which quantity; each later row is cut into cells, checked against the
// header's width and made into one label by that column map. The white comes from ratio columns or
// from a colour temperature put through the curve, and other filled cells become metadata. A bad
// row ends the whole read with an error that names it, so no partly filled result is returned.
constexpr std::size_t max_columns = 256;
constexpr std::size_t max_rows = 1'000'000;

// The cells of one CSV line; a quoted cell may hold commas and doubled quotes.
std::vector<std::string> cells_of(const std::string& line, const std::string& where) {
    // Starting with one cell means that even an empty line gives one, so the code that skips the
    // first column can use begin() + 1.
    std::vector<std::string> cells(1);
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        // Has to come before the plain quote test, which would otherwise close the cell. For
        // example, "5"" lens",x gives the cells 5" lens and x.
        if (quoted && c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
            cells.back() += '"';
            ++i;
        } else if (c == '"') {
            quoted = !quoted;
        } else if (c == ',' && !quoted) {
            cells.emplace_back();
        } else if (c != '\r' || i + 1 != line.size()) {
            // Only a carriage return at the very end of the line is dropped, so files with CRLF
            // line ends give the same cells.
            cells.back() += c;
        }
    }
    // The caller splits lines before quotes are looked at, so a quoted cell that holds a line
    // break ends here too.
    if (quoted) {
        throw std::runtime_error(where + ": a quote is not closed");
    }
    if (cells.size() > max_columns) {
        throw std::runtime_error(where + ": more than " + std::to_string(max_columns) + " columns");
    }
    return cells;
}

// The whole cell must be used up: "12abc" stops after 2 of 5 characters and is no number. "nan"
// and "inf" do parse but are not finite. The catch covers both errors of std::stod, no number and
// out of range.
std::optional<double> number_of(const std::string& cell) {
    std::size_t used = 0;
    try {
        const double value = std::stod(cell, &used);
        if (used == cell.size() && std::isfinite(value)) {
            return value;
        }
    } catch (const std::logic_error&) {
    }
    return std::nullopt;
}

// An empty cell is refused here, while read_row leaves out an empty metadata cell.
double positive(const std::string& cell, const std::string& where) {
    const std::optional<double> value = number_of(cell);
    if (!value || !(*value > 0.0)) {
        throw std::runtime_error(where + ": expected a number above 0, got \"" + cell + "\"");
    }
    return *value;
}

// Where each labelled quantity sits in a row.
struct Columns {
    std::vector<std::string> names;
    std::optional<std::size_t> r_over_g;
    std::optional<std::size_t> b_over_g;
    std::optional<std::size_t> ct;
};

// The search skips the first column, which holds the image name, so a header that calls that
// column "ct" does not make it a label.
std::optional<std::size_t> column_of(const std::vector<std::string>& names, const char* name) {
    const auto it = std::find(names.begin() + 1, names.end(), name);
    return it == names.end() ? std::nullopt : std::optional<std::size_t>(std::size_t(it - names.begin()));
}

Columns read_header(const std::string& line, const std::string& file, const WhitePointCurve* curve, LabelUse use) {
    Columns columns;
    columns.names = cells_of(line, file + ": the header row");
    std::vector<std::string> sorted(columns.names.begin() + 1, columns.names.end());
    std::sort(sorted.begin(), sorted.end());
    // Sorting puts equal names side by side, where adjacent_find sees them. Two metadata columns
    // of one name would overwrite each other in a label's meta.
    if (std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end() ||
        std::find(sorted.begin(), sorted.end(), "scene") != sorted.end()) {
        throw std::runtime_error(file + ": the header row repeats a column or names one \"scene\" (the scene is "
                                        "the image's file name)");
    }
    // The positions stay unset, so read_row matches none of them and even a "ct" column goes into
    // the metadata.
    if (use == LabelUse::metadata_only) {
        return columns;
    }
    columns.r_over_g = column_of(columns.names, "r_over_g");
    columns.b_over_g = column_of(columns.names, "b_over_g");
    columns.ct = column_of(columns.names, "ct");
    const bool by_ratio = columns.r_over_g && columns.b_over_g;
    if (by_ratio == bool(columns.ct)) {
        throw std::runtime_error(file + ": the header row needs either \"r_over_g\" and \"b_over_g\" or \"ct\"");
    }
    // read_row uses the curve without testing it and relies on this check.
    if (columns.ct && curve == nullptr) {
        throw std::runtime_error(file + ": labels by colour temperature (\"ct\") need a white-point curve (--curve)");
    }
    return columns;
}

Label read_row(const std::vector<std::string>& cells, const Columns& columns, const WhitePointCurve* curve,
               const std::string& where) {
    Label label;
    for (std::size_t k = 1; k < cells.size(); ++k) {
        const std::string cell_where = where + ", column \"" + columns.names[k] + "\"";
        // An unset position equals no k, so a column the header lacks is never matched here.
        if (k == columns.r_over_g) {
            label.rgb[0] = positive(cells[k], cell_where);
        } else if (k == columns.b_over_g) {
            label.rgb[2] = positive(cells[k], cell_where);
        } else if (k == columns.ct) {
            const double kelvin = positive(cells[k], cell_where);
            label.rgb = curve->white_at(kelvin);
            // Rounded to whole kelvin: 5137.6 becomes "5138K".
            label.light = std::to_string(std::lround(kelvin)) + "K";
        } else if (!cells[k].empty()) {
            const std::optional<double> number = number_of(cells[k]);
            label.meta[columns.names[k]] = number ? nlohmann::ordered_json(*number) : nlohmann::ordered_json(cells[k]);
        }
    }
    // Green is the reference of both ratios. With metadata_only the array ends as 0, 1, 0, which
    // is not a white to be used.
    label.rgb[1] = 1.0;
    return label;
}

}  // namespace

LabelsFile LabelsFile::read(const std::string& file, const WhitePointCurve* curve, LabelUse use) {
    base::refuse_irregular_input(file);
    std::ifstream in(file);
    if (!in) {
        throw std::runtime_error(file + ": cannot be opened");
    }
    std::string line;
    if (!std::getline(in, line)) {
        throw std::runtime_error(file + ": empty; a header row is needed");
    }
    const Columns columns = read_header(line, file, curve, use);
    LabelsFile labels;
    labels.file_ = file;
    // The header is row 1, and blank lines are counted though skipped, so the number in a message
    // is the line's number in the file.
    for (std::size_t row = 2; std::getline(in, line); ++row) {
        const std::string where = file + ": row " + std::to_string(row);
        if (line.empty() || line == "\r") {
            continue;
        }
        if (row > max_rows) {
            throw std::runtime_error(file + ": more than " + std::to_string(max_rows) + " rows");
        }
        const std::vector<std::string> cells = cells_of(line, where);
        // read_row indexes the column names by cell, so the two lengths must agree before it is
        // called.
        if (cells.size() != columns.names.size()) {
            throw std::runtime_error(where + ": " + std::to_string(cells.size()) + " cells, the header has " +
                                     std::to_string(columns.names.size()));
        }
        // emplace keeps the first entry and returns false for a name already there. The row is
        // read before that, so a bad cell is reported ahead of a repeated name.
        if (!labels.labels_.emplace(cells[0], read_row(cells, columns, curve, where)).second) {
            throw std::runtime_error(where + ": a second row for \"" + cells[0] + "\"");
        }
    }
    return labels;
}

// The pointer leads into the map, so it must not be used after this object is gone.
const Label* LabelsFile::find(const std::string& image_name) const {
    const auto it = labels_.find(image_name);
    return it == labels_.end() ? nullptr : &it->second;
}

}  // namespace host::images
