// Plug-in loading failures: the loader's message reaches the caller.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>

#include <sys/stat.h>
#include <stdexcept>

#include "block_harness.h"
#include "lumenta/plugin_library.h"

namespace {

// Tries to load the library into a new registry and returns the error text. A failed load must
// also have registered no block types.
std::string load_error(const std::string& path) {
    Lumenta::Registry registry;
    try {
        Lumenta::PluginLibrary library(path, registry);
    } catch (const std::runtime_error& e) {
        EXPECT_TRUE(registry.type_names().empty());
        return e.what();
    }
    // FAIL() would need a function returning void. The empty text returned next contains none of
    // the expected parts, so the caller's check fails as well.
    ADD_FAILURE() << path << " loaded";
    return "";
}

TEST(PluginLibrary, AMissingFileIsARuntimeErrorNamingIt) {
    lumenta_test::TempDir dir;
    const std::string path = (dir.path() / "libmissing.so").string();
    const std::string text = load_error(path);
    EXPECT_NE(text.find(path), std::string::npos) << text;
    EXPECT_NE(text.find("No such file"), std::string::npos) << text;
}

TEST(PluginLibrary, AFileThatIsNoSharedLibraryIsRefused) {
    lumenta_test::TempDir dir;
    const auto path = dir.path() / "libtext.so";
    // The stream is a temporary and closes at once, so the text is in the file before it is
    // loaded.
    std::ofstream(path) << "not a library";
    EXPECT_NE(load_error(path.string()).find(path.string()), std::string::npos);
}

TEST(PluginLibrary, ALibraryWithoutTheEntryPointIsRefused) {
    // The C maths library is a real shared library that the loader finds by name, so loading gets
    // as far as looking up the entry point.
    EXPECT_NE(load_error("libm.so.6").find("lib_register_cpp"), std::string::npos);
}

// The loader would block for ever opening a FIFO; a directory it would refuse only after opening.
TEST(PluginLibrary, RefusesAFifoAtOnce) {
    lumenta_test::TempDir dir;
    const auto fifo = dir.path() / "libfifo.so";
    // No process opens the FIFO for writing, so opening it to read in blocking mode would wait.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const auto& path : {fifo, dir.path()}) {
        const auto started = std::chrono::steady_clock::now();
        const std::string text = load_error(path.string());
        // Bounds the time of a refusal; a load that blocked would hang before reaching this line.
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(1));
        EXPECT_NE(text.find(path.string() + ": not a regular file"), std::string::npos) << text;
    }
}

}  // namespace
