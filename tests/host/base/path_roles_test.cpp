// Tests of the collision check: an output that is an input or another output, under any name, is refused naming both.
#include "base/path_roles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "block_harness.h"

namespace {

namespace fs = std::filesystem;

// Registers inputs and outputs in a PathRoles and lets refuse_colliding_paths judge them together.
// This helper turns the outcome into text, the message of the refusal or an empty string when the
// paths are accepted, so that one comparison covers both results.
std::string refusal(const host::base::PathRoles& roles, bool outputs_may_be_inside = false) {
    try {
        host::base::refuse_colliding_paths(roles, outputs_may_be_inside);
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    return "";
}

TEST(PathRoles, RefusesAnOutputThatIsAnInputOrAnotherOutputUnderAnyName) {
    lumenta_test::TempDir dir;
    const std::string base = dir.path().string() + "/";
    fs::create_directories(dir.path() / "sub");
    std::ofstream(dir.path() / "in.jsonl") << "x";
    fs::create_symlink("in.jsonl", dir.path() / "link.jsonl");
    // A hard link is a second name for the same file, and no tidying of the path reveals that; the
    // files themselves have to be compared. The page.html rows are the opposite case: that file
    // does not exist yet, so the two spellings can be matched by path alone.
    fs::create_hard_link(dir.path() / "in.jsonl", dir.path() / "hard.jsonl");
    const struct {
        std::string out;
        std::string second_out;
        std::string error;
    } cases[] = {
        {base + "in.jsonl", "", "-o " + base + "in.jsonl is the input file"},
        {base + "sub/../in.jsonl", "", "is the input file"},
        {base + "link.jsonl", "", "is the input file"},
        {base + "hard.jsonl", "", "is the input file"},
        {base + "page.html", base + "./page.html", "--report " + base + "./page.html is also the -o file"},
        {"-", "-", "--report - is also the -o file"},
        {base + "page.html", "-", ""},
        {base + "new.html", "", ""},
    };
    for (const auto& c : cases) {
        // Built anew for each row, so the outputs of one row cannot collide with those of another.
        host::base::PathRoles roles;
        roles.add_input(base + "in.jsonl", "the input file");
        // Standard input is registered under "-" as well, yet a single output "-" is accepted. Two
        // outputs "-" do collide, as both would write to the same stream.
        roles.add_input("-", "standard input");
        roles.add_output("-o", c.out);
        // Rows with an empty second path expect no complaint about it, so an empty output takes no
        // part in the check.
        roles.add_output("--report", c.second_out);
        const std::string error = refusal(roles);
        // Needs its own branch: an empty string is found in any text, so the search below would
        // pass even for an unexpected refusal.
        if (c.error.empty()) {
            EXPECT_EQ(error, "") << c.out;
        } else {
            EXPECT_NE(error.find(c.error), std::string::npos) << c.out << ": " << error;
        }
    }
}

TEST(PathRoles, NoInputMayLieInsideTheOwnedFolderAndOutputsOnlyWhenAllowed) {
    lumenta_test::TempDir dir;
    fs::create_directories(dir.path() / "out" / "set");
    std::ofstream(dir.path() / "out" / "set" / "pipeline.json") << "{}";
    host::base::PathRoles roles;
    roles.owned_folder = (dir.path() / "out").string();
    roles.owned_folder_noun = "the -o folder";
    roles.add_output("--report", (dir.path() / "out" / "report.html").string());
    EXPECT_NE(refusal(roles).find("is inside the -o folder"), std::string::npos);
    // The flag lifts the rule for outputs, so the same report path now passes.
    EXPECT_EQ(refusal(roles, true), "");
    // Added after the first two checks, so those judge the report alone. The flag does not help an
    // input: replacing the owned folder would take the input file with it.
    roles.add_input((dir.path() / "out" / "set" / "pipeline.json").string(), "the pipeline file");
    EXPECT_NE(refusal(roles, true).find("the pipeline file is inside the -o folder"), std::string::npos);
}

}  // namespace
