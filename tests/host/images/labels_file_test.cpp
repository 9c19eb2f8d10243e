// Tests of labels files: ratios, temperatures through a curve, metadata, refusals.
#include "images/labels_file.h"

#include <gtest/gtest.h>

#include <string>

#include <nlohmann/json.hpp>

#include "scratch_folder.h"

namespace {

using host::images::LabelsFile;
using host::WhitePointCurve;

class LabelsFileTest : public ::testing::Test {
protected:
    // Returns what the readers take as their file argument. The loop over refusals writes one name
    // again and again, so new text has to replace the old.
    std::string write(const std::string& name, const std::string& text) const { return folder_.write(name, text); }
    // Red falls and blue rises with temperature. The uneven steps of 1000 and 3000 mean that a
    // value between points depends on the right pair of neighbours.
    WhitePointCurve curve() const {
        return host::read_white_point_curve(write("curve.json", R"({"ct": [2000, 3000, 6000], "r_over_g": [1.0, 0.8, 0.5],
                                                        "b_over_g": [0.3, 0.4, 0.7]})"));
    }

    test_images::ScratchFolder folder_;
};

TEST_F(LabelsFileTest, ReadsRatiosOrTemperaturesAndMetaColumns) {
    const WhitePointCurve c = curve();
    // The text has its columns out of order, CRLF line ends, and a quoted cell with a comma and
    // doubled quotes. No curve is passed because ratios need none.
    const LabelsFile ratios = LabelsFile::read(
        write("ratios.csv", "name,b_over_g,note,r_over_g\r\na.dng,0.6,\"say \"\"hi\"\", then\",0.7\r\nb.png,0.5,,0.9\r\n"),
        nullptr);
    const auto* a = ratios.find("a.dng");
    ASSERT_NE(a, nullptr);
    // Green is the reference at 1, so the two ratios are the red and blue values themselves.
    EXPECT_EQ(a->rgb, (std::array<double, 3>{0.7, 1.0, 0.6}));
    EXPECT_FALSE(a->light.has_value());
    EXPECT_EQ(a->meta, nlohmann::ordered_json({{"note", "say \"hi\", then"}}));
    // The empty note cell is left out of the metadata and not stored as an empty text.
    EXPECT_EQ(ratios.find("b.png")->meta, nlohmann::ordered_json::object());
    EXPECT_EQ(ratios.find("c.dng"), nullptr);

    const LabelsFile temperatures = LabelsFile::read(write("ct.csv", "file,ct,lux\nx.dng,2500.4,120\n"), &c);
    const auto* x = temperatures.find("x.dng");
    ASSERT_NE(x, nullptr);
    // The name of the light is rounded, but the interpolation uses the exact 2500.4: from 1.0 at
    // 2000 to 0.8 at 3000 it gives 1.0 - 0.2 x 0.5004 = 0.89992.
    EXPECT_EQ(x->light, "2500K");
    EXPECT_NEAR(x->rgb[0], 0.9 - 0.2 * 0.4 / 1000.0, 1e-12);
    EXPECT_EQ(x->meta, nlohmann::ordered_json({{"lux", 120.0}}));
}

TEST_F(LabelsFileTest, RefusesNamingFileRowAndColumn) {
    const WhitePointCurve c = curve();
    // Rows are counted from the header as 1, blank lines included, so the second a.dng after an
    // empty line is on row 4.
    const std::pair<const char*, const char*> cases[] = {
        {"", "empty; a header row is needed"},
        {"file,r_over_g\n", "needs either \"r_over_g\" and \"b_over_g\" or \"ct\""},
        {"file,r_over_g,b_over_g,ct\n", "needs either"},
        {"file,ct,lux,lux\n", "repeats a column"},
        {"file,ct,scene\n", "names one \"scene\""},
        {"file,ct\na.dng,warm\n", "row 2, column \"ct\": expected a number above 0, got \"warm\""},
        {"file,ct\na.dng,-5\n", "row 2, column \"ct\": expected a number above 0"},
        {"file,ct\na.dng,3000,x\n", "row 2: 3 cells, the header has 2"},
        {"file,ct\na.dng,3000\n\na.dng,4000\n", "row 4: a second row for \"a.dng\""},
        {"file,ct\n\"a.dng,3000\n", "row 2: a quote is not closed"},
    };
    for (const auto& [text, message] : cases) {
        const std::string file = write("labels.csv", text);
        try {
            // The curve is passed in each case, so that a file with ct is refused for its own
            // error and not for lacking a curve.
            LabelsFile::read(file, &c);
            ADD_FAILURE() << "accepted: " << text;
        } catch (const std::runtime_error& error) {
            EXPECT_EQ(std::string(error.what()).rfind(file + ": ", 0), 0u) << error.what();
            EXPECT_NE(std::string(error.what()).find(message), std::string::npos) << error.what();
        }
    }
    // The same kind of header without a curve must throw even with no data rows, since
    // temperatures could not be turned into ratios.
    EXPECT_THROW(LabelsFile::read(write("ct.csv", "file,ct\n"), nullptr), std::runtime_error);
}

}  // namespace
