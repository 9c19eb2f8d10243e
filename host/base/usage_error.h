// The error of a command line used wrongly.
#pragma once

#include <stdexcept>

namespace host {

// Wrong usage of a command; main prints it with the usage hint and exits with status 2.
struct UsageError : std::invalid_argument {
    using std::invalid_argument::invalid_argument;
};

}  // namespace host
