// Runs the lumenta-host program in a scratch folder and reads back what it wrote.
#pragma once

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <nlohmann/json.hpp>

#include "block_harness.h"

namespace host_test {

struct HostResult {
    int exit_code = -1;
    std::string out;  // standard output
    std::string err;  // standard error
};

using lumenta_test::read_file;

// Each non-empty line of `text` as JSON.
inline std::vector<nlohmann::json> json_lines(const std::string& text) {
    std::vector<nlohmann::json> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty()) {
            lines.push_back(nlohmann::json::parse(line));
        }
    }
    return lines;
}

// A test that starts the host is an end-to-end test: CTest gives each test its kind, and a test
// labelled "unit" that starts the host stops here (its suite belongs under E2E in tests/CMakeLists.txt).
inline void expect_end_to_end_test() {
    const char* kind = std::getenv("LUMENTA_TEST_KIND");
    if (kind != nullptr && std::string(kind) == "unit") {
        throw std::logic_error("this test starts lumenta-host but is labelled unit: list its suite under E2E in "
                               "tests/CMakeLists.txt");
    }
}

// A scratch folder to write pipeline and frame files into and to run the host in.
class HostFolder {
public:
    const std::filesystem::path& path() const { return dir_.path(); }

    std::filesystem::path write(const std::string& name, const std::string& text) const {
        const auto file = path() / name;
        std::ofstream(file) << text;
        return file;
    }
    std::filesystem::path write_json(const std::string& name, const nlohmann::json& value) const {
        return write(name, value.dump(2));
    }
    std::filesystem::path write_lines(const std::string& name, const std::vector<nlohmann::json>& lines) const {
        std::string text;
        for (const auto& line : lines) {
            text += line.dump() + "\n";
        }
        return write(name, text);
    }

    // Runs `lumenta-host <arguments>` in the folder; `arguments` is shell text.
    HostResult run(const std::string& arguments) const {
        expect_end_to_end_test();
        const std::string command = "cd '" + path().string() + "' && '" LUMENTA_HOST_PATH "' " + arguments +
                                    " > host.stdout 2> host.stderr";
        const int status = std::system(command.c_str());
        HostResult result;
        result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        result.out = read_file(path() / "host.stdout");
        result.err = read_file(path() / "host.stderr");
        return result;
    }

private:
    lumenta_test::TempDir dir_;
};

// Starts the host in `folder` without waiting for it; returns its process id. Its output goes
// to host.stdout and host.stderr in the folder, or is thrown away.
inline pid_t start_host(const HostFolder& folder, const std::vector<std::string>& arguments,
                        bool keep_output = false) {
    expect_end_to_end_test();
    std::vector<std::string> words{LUMENTA_HOST_PATH};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::chdir(folder.path().c_str()) != 0) {
            ::_exit(127);
        }
        const int out_fd = ::open(keep_output ? "host.stdout" : "/dev/null", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err_fd = ::open(keep_output ? "host.stderr" : "/dev/null", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out_fd < 0 || err_fd < 0) {
            ::_exit(127);
        }
        ::dup2(out_fd, STDOUT_FILENO);
        ::dup2(err_fd, STDERR_FILENO);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    return pid;
}

// A configuration of the "AWB" block with the light sources every configuration needs.
inline nlohmann::json awb_config() {
    return {{"indoor",
             {{"std", {0.02, 0.02}},
              {"weight", {1.0, 1.0}},
              {"wb_r", {0.45, 0.40}},
              {"wb_b", {0.20, 0.24}},
              {"illuminants", {"A", "3000K"}}}},
            {"outdoor",
             {{"std", {0.02, 0.02, 0.02, 0.02, 0.02}},
              {"weight", {1.0, 1.0, 1.0, 1.0, 1.0}},
              {"wb_r", {0.33, 0.31, 0.40, 0.36, 0.35}},
              {"wb_b", {0.30, 0.33, 0.24, 0.28, 0.29}},
              {"illuminants", {"D55", "D65", "3000K", "F11", "F12"}}}},
            {"wmap_delta", 0.01},
            {"noise_compensation_factor", 0.0},
            {"max_runs_per_second", 1e39},
            {"wb_stat_to_file", 0},
            {"average_weight_map", {0.0, 100.0}},
            {"half_time_map", {0.0, 0.0}}};
}

inline nlohmann::json block(const std::string& name, const std::string& type, nlohmann::json config) {
    return {{"name", name}, {"type", type}, {"config", std::move(config)}};
}

}  // namespace host_test
