// The error of an image file that cannot be read.
#include "images/image_error.h"

#include <stdexcept>

namespace host::images {

void refuse_image(const std::string& file, const std::string& what) { throw std::runtime_error(file + ": " + what); }

}  // namespace host::images
