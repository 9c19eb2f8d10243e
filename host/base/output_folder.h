// A folder a command writes whole: filled under a temporary name beside it and swapped in at the end.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace host::base {

class OutputFolder {
public:
    // Refuses with std::runtime_error a `folder` that exists and is neither an empty folder nor
    // one holding one of `own_files` (an earlier output of the same command), so that no
    // unrelated folder is ever replaced. Removes the temporaries of `folder` that killed
    // commands left (util::remove_stale_temporaries) and creates this one's.
    OutputFolder(const std::filesystem::path& folder, const std::vector<std::string>& own_files);
    // Removes the temporary folder and what it holds unless commit() swapped it in.
    ~OutputFolder();
    OutputFolder(const OutputFolder&) = delete;
    OutputFolder& operator=(const OutputFolder&) = delete;

    // Where the files go until commit().
    const std::filesystem::path& path() const { return temporary_; }
    // The folder as given, where the files are after commit().
    const std::filesystem::path& folder() const { return folder_; }
    // Puts the temporary folder in the place of the folder in one rename (an exchange when the
    // folder exists), then removes the old folder. Throws std::runtime_error when it cannot.
    void commit();

private:
    std::filesystem::path folder_;
    std::filesystem::path temporary_;  // empty once committed
};

}  // namespace host::base
