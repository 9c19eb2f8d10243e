// Numbers written as text on a command line: the whole text is the number, nothing around it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace host {

// A decimal integer with an optional leading '-'; none for anything else or out of range.
std::optional<std::int64_t> integer_of(const std::string& text);

// Decimal digits only; none for anything else or out of range.
std::optional<std::uint64_t> whole_number_of(const std::string& text);

// A finite decimal number ("2", "-0.5", "1e3"); none for anything else, infinities and NaN.
std::optional<double> finite_number_of(const std::string& text);

// The whole number of an option's value. Throws UsageError "OPTION expects EXPECTED, got
// \"TEXT\"" for anything else.
std::uint64_t whole_number_option(const std::string& option, const std::string& text,
                                  const std::string& expected = "a whole number");

}  // namespace host
