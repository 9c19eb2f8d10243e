// A labels file: the true white and any metadata of many images, one CSV row each.
#pragma once

#include <array>
#include <map>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "base/white_point_curve.h"

namespace host::images {

struct Label {
    std::array<double, 3> rgb{};       // [R/G, 1, B/G]
    std::optional<std::string> light;  // "5138K" when labelled by colour temperature
    nlohmann::ordered_json meta = nlohmann::ordered_json::object();
};

// What a labels file gives: the truth and the metadata, or (with a grey card giving the
// truth) only the metadata, every column after the file name.
enum class LabelUse { truth_and_metadata, metadata_only };

// A header row, then one row an image: the image's file name (without folders) first, then
// either "r_over_g" and "b_over_g" or "ct" (kelvin, turned into a white by `curve`), in any
// order; every other column goes into the image's "meta" under its header name, as a number
// when it reads as one, as text otherwise (an empty cell is left out). Cells may be quoted
// with double quotes. For LabelUse::metadata_only every column goes into "meta" (a "ct"
// column as meta.ct) and none is required.
class LabelsFile {
public:
    // Throws std::runtime_error naming `file`, and the row and column where one is wrong.
    static LabelsFile read(const std::string& file, const WhitePointCurve* curve,
                           LabelUse use = LabelUse::truth_and_metadata);

    // The label of an image file name, or null.
    const Label* find(const std::string& image_name) const;

    const std::string& file() const { return file_; }

private:
    std::string file_;
    std::map<std::string, Label> labels_;
};

}  // namespace host::images
