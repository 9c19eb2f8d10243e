// Bounds on what an image header may ask for.
#include "images/image_bounds.h"

#include <stdexcept>

#include <sys/stat.h>

namespace host::images {

void check_image_size(const std::string& file, std::uint64_t width, std::uint64_t height) {
    const std::string size = std::to_string(width) + " x " + std::to_string(height);
    if (width == 0 || height == 0) {
        throw std::runtime_error(file + ": the image is empty (" + size + " pixels)");
    }
    // The sides are tested first, so the product is formed only from factors of at most 65535 and
    // cannot overflow 64 bits. Exactly 20000 x 10000 = 200,000,000 pixels still passes.
    if (width > max_image_side || height > max_image_side || width * height > max_image_pixels) {
        throw std::runtime_error(file + ": " + size + " pixels is beyond the bound of " +
                                 std::to_string(max_image_side) + " a side and " +
                                 std::to_string(max_image_pixels / 1'000'000) + " megapixels");
    }
}

// Does not bound the sides itself, so check_image_size has to run before it.
void check_declared_size(const std::string& file, std::uint64_t width, std::uint64_t height,
                         std::uint64_t bits_per_pixel, std::uint64_t expansion) {
    // The keyword struct is needed here because a function is named stat as well.
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0) {
        return;  // the reader reports what it cannot open
    }
    const auto file_bytes = static_cast<std::uint64_t>(info.st_size);
    // Both products stay far below 2^64: sides of at most 65535 are checked first.
    const std::uint64_t data_bytes = (width * height * bits_per_pixel + 7) / 8;
    // The whole file length counts, headers included, so the test leans towards accepting. At 16
    // bits, 4000 x 3000 pixels need 24,000,000 bytes: with an expansion of 1032, a file of 23,256
    // bytes passes and one of 23,255 is refused.
    if (data_bytes > file_bytes * expansion) {
        throw std::runtime_error(file + ": declares " + std::to_string(width) + " x " + std::to_string(height) +
                                 " pixels (" + std::to_string(data_bytes) + " bytes of data) in a file of " +
                                 std::to_string(file_bytes) + " bytes; its compression expands at most " +
                                 std::to_string(expansion) + " times: truncated or forged");
    }
}

}  // namespace host::images
