// Reading calibrate's inputs: labelled frame lines and CSV rows, and the refusals naming the line.
#include <gtest/gtest.h>

#include <stdexcept>

#include "../host_process.h"
#include "calibrate/shot_files.h"

namespace {

using host::calibrate::read_shots;
using host_test::HostFolder;

// Checks that labelled shots are read alike from JSON lines and from CSV, and that bad input is
// refused with its place. Each test writes a small file, passes its path and the name of the
// temperature key to read_shots(), and looks at the shots or at the error text. Both formats end
// in the same form: a temperature in kelvin, ratios to G, and a "file:line" origin.
TEST(ShotFiles, FrameLinesGiveTheTruthAndTheTemperatureOfTheKeyGiven) {
    HostFolder folder;
    const auto file = folder.write("shots.jsonl",
                                   "{\"in\":{\"awb.ZENTA_WhiteBalance\":\"auto_outdoor\"}}\n"
                                   "{\"truth\":{\"rgb\":[0.8,1,0.4]},\"meta\":{\"true_ct\":3000,\"ct\":1}}\n"
                                   "\n"
                                   "{\"truth\":{\"light\":\"x\",\"rgb\":[1.0,2.0,1.4]},\"meta\":{\"true_ct\":\"D65\"}}\n");
    const auto shots = read_shots(file.string(), "true_ct");
    ASSERT_EQ(shots.size(), 2u);
    EXPECT_EQ(shots[0].kelvin, 3000.0);
    EXPECT_EQ(shots[0].r_over_g, 0.8);
    EXPECT_EQ(shots[0].b_over_g, 0.4);
    EXPECT_EQ(shots[0].where, file.string() + ":2");
    // A temperature may also be the name of a light: "D65" reads as 6500 K.
    EXPECT_EQ(shots[1].kelvin, 6500.0);
    EXPECT_EQ(shots[1].r_over_g, 0.5);  // divided by G
    EXPECT_EQ(shots[1].b_over_g, 0.7);
    EXPECT_EQ(shots[1].where, file.string() + ":4");
}

TEST(ShotFiles, CsvColumnsMayComeInAnyOrder) {
    HostFolder folder;
    // Also covers an upper-case extension, spaces around cells, an extra column and a blank line,
    // which is skipped but counted.
    const auto file = folder.write("shots.CSV", "r_over_g, ct ,note,b_over_g\n0.8,3000,a,0.4\n\n0.5, 6500,b,0.7\n");
    const auto shots = read_shots(file.string(), "ct");
    ASSERT_EQ(shots.size(), 2u);
    EXPECT_EQ(shots[1].kelvin, 6500.0);
    EXPECT_EQ(shots[1].r_over_g, 0.5);
    EXPECT_EQ(shots[1].b_over_g, 0.7);
    EXPECT_EQ(shots[1].where, file.string() + ":4");
}

TEST(ShotFiles, RefusalsNameTheFileTheLineAndWhatIsWrong) {
    HostFolder folder;
    // Most rows spoil a single thing. In e.jsonl the first line is valid, so the number 2 shows
    // that lines are really counted. The 1e-300 of k.csv is above 0 and passes as a number, but
    // fails the range of 1000 K to 100000 K; l.jsonl fails at the upper end.
    const struct {
        const char* name;
        const char* text;
        const char* message;
    } cases[] = {
        {"a.jsonl", "{\"truth\":{\"light\":\"D65\"},\"meta\":{\"ct\":6500}}\n", "a.jsonl:1: the truth needs \"rgb\""},
        {"b.jsonl", "{\"truth\":{\"rgb\":[0.5,1,0.7]},\"meta\":{\"lux\":3}}\n", "b.jsonl:1: meta.ct must give"},
        {"c.jsonl", "{\"truth\":{\"rgb\":[0.5,1,0.7]},\"meta\":{\"ct\":\"warm\"}}\n", "c.jsonl:1: meta.ct must give"},
        {"d.jsonl", "{\"truth\":{\"rgb\":[0.5,0,0.7]},\"meta\":{\"ct\":6500}}\n", "d.jsonl:1: the truth needs"},
        {"e.jsonl", "{\"in\":{}}\n{not json\n", "e.jsonl:2: "},
        {"f.jsonl", "{\"in\":{}}\n", "f.jsonl: no shot (no line with a \"truth\")"},
        {"g.csv", "ct,r_over_g\n3000,0.8\n", "g.csv: the header row needs the columns ct, r_over_g and b_over_g"},
        {"h.csv", "ct,r_over_g,b_over_g\n3000,0.8,-1\n", "h.csv:2, column b_over_g: expected a number above 0, got \"-1\""},
        {"i.csv", "ct,r_over_g,b_over_g\n3000,0.8\n", "i.csv:2: 2 cells, the header has 3"},
        {"j.csv", "ct,r_over_g,b_over_g\n", "j.csv: no shot (no row after the header)"},
        {"k.csv", "ct,r_over_g,b_over_g\n1e-300,0.5,0.7\n", "k.csv:2: 1e-300 K is no light's colour temperature"},
        {"l.jsonl", "{\"truth\":{\"rgb\":[0.5,1,0.7]},\"meta\":{\"ct\":1e9}}\n",
         "l.jsonl:1: 1000000000.0 K is no light's colour temperature (1000 K to 100000 K)"},
    };
    for (const auto& c : cases) {
        const auto file = folder.write(c.name, c.text);
        try {
            read_shots(file.string(), "ct");
            ADD_FAILURE() << c.name << " was accepted";
        } catch (const std::runtime_error& error) {
            // The message is searched for and not compared whole, because the folder's path stands
            // before the file name.
            EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
        }
    }
    EXPECT_THROW(read_shots((folder.path() / "missing.csv").string(), "ct"), std::runtime_error);
}

}  // namespace
