// A fresh, empty folder under the system's temporary directory, removed with all it holds at the end.
#pragma once

#include <filesystem>
#include <string>

namespace host {

class TemporaryFolder {
public:
    // Creates "<temporary directory>/<prefix>XXXXXX". Throws std::runtime_error when it cannot.
    explicit TemporaryFolder(const std::string& prefix);
    ~TemporaryFolder();
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

}  // namespace host
