// Bounds on what an image header may ask for.
#include "images/image_bounds.h"

#include <stdexcept>

namespace host::images {

void check_image_size(const std::string& file, std::uint64_t width, std::uint64_t height) {
    const std::string size = std::to_string(width) + " x " + std::to_string(height);
    if (width == 0 || height == 0) {
        throw std::runtime_error(file + ": the image is empty (" + size + " pixels)");
    }
    if (width > max_image_side || height > max_image_side || width * height > max_image_pixels) {
        throw std::runtime_error(file + ": " + size + " pixels is beyond the bound of " +
                                 std::to_string(max_image_side) + " a side and " +
                                 std::to_string(max_image_pixels / 1'000'000) + " megapixels");
    }
}

}  // namespace host::images
