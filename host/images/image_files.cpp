// The image files that command-line arguments name: files as they are, folders by their images.
#include "images/image_files.h"

#include <algorithm>
#include <filesystem>
#include <stdexcept>

#include "images/image_reader.h"

namespace host::images {

namespace {

namespace fs = std::filesystem;

// The images of a folder; those of a non-linear format are left out (a camera writes a JPEG
// beside each raw file), and told of when they are all there is.
std::vector<std::string> folder_images(const fs::path& folder) {
    std::vector<std::string> files;
    std::size_t non_linear = 0;
    std::string non_linear_name;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.front() == '.' || !entry.is_regular_file()) {
            continue;
        }
        const ImageFormat format = recognise_format(entry.path().string());
        if (format == ImageFormat::non_linear) {
            ++non_linear;
            non_linear_name = non_linear_format_name(entry.path().string());
        } else if (format != ImageFormat::unknown) {
            files.push_back(entry.path().string());
        }
    }
    if (files.empty() && non_linear > 0) {
        throw std::runtime_error(folder.string() + ": a folder without images that can be read: " +
                                 std::to_string(non_linear) + " of a non-linear format left out; " +
                                 non_linear_reason(non_linear_name));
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
