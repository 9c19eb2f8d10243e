// A temporary folder the image tests write small text files into.
#pragma once

#include <fstream>
#include <string>

#include "block_harness.h"

namespace test_images {

class ScratchFolder {
public:
    // Writes `text` to the file `name` in the folder and returns its path.
    std::string write(const std::string& name, const std::string& text) const {
        const std::string file = (dir_.path() / name).string();
        std::ofstream(file) << text;
        return file;
    }

private:
    lumenta_test::TempDir dir_;
};

}  // namespace test_images
