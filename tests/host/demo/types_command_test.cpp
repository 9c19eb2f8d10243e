// Tests of "lumenta-host types --ports" and of the block reference that it keeps up to date.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>

#include "../host_process.h"
#include "run/documented_values.h"

namespace {

using host_test::HostFolder;

// The lines of `types --ports` per type: the type's name and its port lines.
std::map<std::string, std::string> port_sections(const std::string& text) {
    std::map<std::string, std::string> sections;
    std::istringstream in(text);
    std::string type;
    for (std::string line; std::getline(in, line);) {
        // A line without the two-space indent names a type; the indented lines after it are its
        // ports.
        if (line.rfind("  ", 0) != 0) {
            type = line;
        }
        // The type's own line goes into its section as well, so a section is the exact text
        // printed for that type and can be searched for in the reference as it is.
        sections[type] += line + "\n";
    }
    return sections;
}

TEST(TypesCommand, ListsThePortsOfRealInstancesWithDirectionAndDataType) {
    HostFolder folder;
    const auto result = folder.run("types --ports");
    ASSERT_EQ(result.exit_code, 0) << result.err;
    EXPECT_EQ(result.err, "");
    const auto sections = port_sections(result.out);
    ASSERT_EQ(sections.size(), 4u) << result.out;
    const std::string& awb = sections.at("AWB");
    // The leading newline and the spaces tie the match to a whole line, so the column widths are
    // checked along with the direction and data type.
    EXPECT_NE(awb.find("\n  in   stat_in                /prefix/well-known.aua10iuuu(iiuu)/block_stat\n"), std::string::npos)
        << awb;
    EXPECT_NE(awb.find("\n  out  awb_gains              /prefix/well-known.fff/awb_gains\n"), std::string::npos) << awb;
    EXPECT_NE(sections.at("SensorOutputAdapter").find("  out  sensor_exposure_long_out "), std::string::npos);
    // A type without ports still gets a line that says so, rather than an empty section.
    EXPECT_EQ(sections.at("RuntimeFileWriter"), "RuntimeFileWriter\n  (no ports)\n");
    // The instances leave nothing behind: no store folder, no runtime file.
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "pstore"));
}

TEST(TypesCommand, TheBlockReferenceShowsExactlyThePortsOfEachType) {
    HostFolder folder;
    // With --all the reference is checked for the scene plug-in's types too, not just the common
    // ones.
    const auto result = folder.run("types --all --ports");
    ASSERT_EQ(result.exit_code, 0) << result.err;
    const std::string reference = host_test::read_file(LUMENTA_SOURCE_DIR "/docs/blocks.md");
    for (const auto& [type, section] : port_sections(result.out)) {
        EXPECT_NE(reference.find("## " + type + "\n"), std::string::npos) << type;
        // The section is searched for together with the opening and closing fence, so a port that
        // the reference has too many fails just like one that it lacks.
        EXPECT_NE(reference.find("```text\n" + section + "```\n"), std::string::npos)
            << "docs/blocks.md lacks the ports of " << type << " as they are:\n" << section;
    }
}

TEST(TypesCommand, TheBlockReferenceListsTheModeNamesTheHostChecks) {
    const std::string reference = host_test::read_file(LUMENTA_SOURCE_DIR "/docs/blocks.md");
    const host::DocumentedValues* modes = host::documented_values("AWB", "ZENTA_WhiteBalance");
    // Asserted, not expected, because the pointer is used right after.
    ASSERT_NE(modes, nullptr);
    EXPECT_EQ(modes->values.size(), 9u);
    for (const auto& name : modes->values) {
        // Each name must stand in backticks in the first column of a table row; a mention in
        // running text does not count.
        EXPECT_NE(reference.find("\n| `" + name + "` | "), std::string::npos) << name;
    }
    // Null is the answer for a port that has no documented list of values.
    EXPECT_EQ(host::documented_values("AWB", "ZENTA_RedBalance"), nullptr);
}

}  // namespace
