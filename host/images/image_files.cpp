// The image files that command-line arguments name: files as they are, folders by their images.
#include "images/image_files.h"

#include <algorithm>
#include <filesystem>
#include <stdexcept>

#include "images/image_reader.h"

namespace host::images {

namespace {

namespace fs = std::filesystem;

bool looks_like_image(const fs::path& path) { return recognise_format(path.string()) != ImageFormat::unknown; }

std::vector<std::string> folder_images(const fs::path& folder) {
    std::vector<std::string> files;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.front() != '.' && entry.is_regular_file() && looks_like_image(entry.path())) {
            files.push_back(entry.path().string());
        }
    }
    if (files.empty()) {
        throw std::runtime_error(folder.string() + ": a folder without images");
    }
    std::sort(files.begin(), files.end());
    return files;
}

}  // namespace

std::vector<std::string> image_files(const std::vector<std::string>& arguments) {
    std::vector<std::string> files;
    for (const std::string& argument : arguments) {
        std::error_code error;
        if (fs::is_directory(argument, error)) {
            const std::vector<std::string> found = folder_images(argument);
            files.insert(files.end(), found.begin(), found.end());
        } else if (fs::exists(argument, error)) {
            files.push_back(argument);
        } else {
            throw std::runtime_error(argument + ": no such file or folder");
        }
    }
    return files;
}

}  // namespace host::images
