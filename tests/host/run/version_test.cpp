// Tests of "lumenta-host --version": the host's version and the one the plug-in carries.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>

#include "../host_process.h"
#include "run/version.h"

namespace {

using host_test::HostFolder;

TEST(Version, PrintsTheHostsVersionAndThePlugInsOwn) {
    HostFolder folder;
    // The copy has a known short name in the folder, so the path printed in the second output line
    // can be written into the pattern.
    std::filesystem::copy_file(LUMENTA_PLUGIN_PATH, folder.path() / "copy.so");
    const auto result = folder.run("--version --plugin ./copy.so");
    ASSERT_EQ(result.exit_code, 0) << result.err;
    std::smatch match;
    // `regex_match` must cover the whole output, so a further line would fail here. `match` points
    // into `result.out`, which has to outlive it.
    ASSERT_TRUE(std::regex_match(result.out, match, std::regex("lumenta-host ([0-9]+\\.[0-9]+\\.[0-9]+)\n"
                                                               "\\./copy\\.so ([0-9]+\\.[0-9]+\\.[0-9]+)\n")))
        << result.out;
    EXPECT_EQ(match[1], host::host_version());
    EXPECT_EQ(match[2], host::host_version());  // built from the same sources
}

TEST(Version, ReportsAPlugInThatCannotBeLoaded) {
    HostFolder folder;
    const auto result = folder.run("--version --plugin ./nothing.so");
    EXPECT_EQ(result.exit_code, 1);
    // `rfind` from position 0 tests for a prefix: the host's own version is still printed although
    // the run fails.
    EXPECT_EQ(result.out.rfind("lumenta-host ", 0), 0u) << result.out;
    EXPECT_NE(result.err.find("cannot load plug-in ./nothing.so"), std::string::npos) << result.err;
}

TEST(Version, ALibraryThatIsNotLoadedHasAnUnknownVersion) {
    EXPECT_EQ(host::loaded_plugin_version("/nowhere/libnothing.so"), "unknown");
}

}  // namespace
