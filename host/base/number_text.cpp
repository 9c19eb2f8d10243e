// Numbers written as text on a command line: the whole text is the number, nothing around it.
#include "base/number_text.h"

#include <charconv>
#include <cmath>
#include <system_error>

#include "base/usage_error.h"

namespace host {

namespace {

// from_chars skips no blanks and takes no leading '+', and it stops at the first character that
// does not fit. Comparing `stop` with the end therefore refuses "12x", where it stops at the 'x'.
// A number out of range for the type comes back as an error.
template <typename Number>
std::optional<Number> whole_text_as(const std::string& text) {
    Number value{};
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc() || stop != end) {
        return std::nullopt;
    }
    return value;
}

}  // namespace

std::optional<std::int64_t> integer_of(const std::string& text) { return whole_text_as<std::int64_t>(text); }

// For an unsigned type from_chars accepts no minus sign, so "-1" is refused rather than wrapped
// round.
std::optional<std::uint64_t> whole_number_of(const std::string& text) {
    return whole_text_as<std::uint64_t>(text);
}

std::uint64_t whole_number_option(const std::string& option, const std::string& text, const std::string& expected) {
    if (const std::optional<std::uint64_t> value = whole_number_of(text)) {
        return *value;
    }
    throw UsageError(option + " expects " + expected + ", got \"" + text + "\"");
}

std::optional<double> finite_number_of(const std::string& text) {
    const std::optional<double> value = whole_text_as<double>(text);
    // from_chars also reads "inf" and "nan" as doubles, so they have to be filtered out here.
    if (!value || !std::isfinite(*value)) {
        return std::nullopt;
    }
    return value;
}

}  // namespace host
