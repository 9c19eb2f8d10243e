// Tests of the parsing of the host's JSON texts: every refusal is a std::invalid_argument.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/json_input.h"

namespace {

// Pairs malformed texts with the part of the message they must produce, runs them through
// host::parse_json, and then checks how host::shown prints values for people. Errors are matched
// by substring, so the wording around them may change, while the position, the offending number or
// the depth limit must stay.
struct RefusedText {
    std::string text;
    std::string error;
};

TEST(ParseJson, RefusesEveryMalformedTextAsInvalidArgumentWithoutTheLibraryTag) {
    // Columns count from 1: in {"a": } the stray brace is the seventh character. The NUL rows pass
    // an explicit length because a std::string built from a bare literal would end at the first
    // NUL. In the two-line row, two spaces, a quote and x fill columns 1 to 4, so the NUL stands
    // at 5.
    const std::vector<RefusedText> cases = {
        {"{\"a\": }", "parse error at line 1, column 7"},
        {"[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[["
         "]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]",
         "nested deeper than 100 levels"},
        // Numbers beyond the range of a double.
        {"1e400", "number overflow parsing '1e400'"},
        {"{\"sleep_ms\": -1e999}", "number overflow parsing '-1e999'"},
        {"[0, 1e99999]", "number overflow parsing '1e99999'"},
        // A NUL byte would end the text for the parser; it is refused where it stands.
        {std::string("{}\0{{{{ garbage", 15), "parse error at line 1, column 3: a NUL byte"},
        {std::string("{\"a\":\n  \"x\0y\"}", 13), "parse error at line 2, column 5: a NUL byte"},
        {std::string("\0", 1), "parse error at line 1, column 1: a NUL byte"},
    };
    for (const auto& c : cases) {
        try {
            host::parse_json(c.text);
            ADD_FAILURE() << c.text << " was accepted";
        } catch (const std::invalid_argument& error) {
            const std::string text = error.what();
            EXPECT_NE(text.find(c.error), std::string::npos) << c.text << ": " << text;
            // The parser library starts its own messages with this tag, so finding it would mean
            // its text was passed on unedited.
            EXPECT_EQ(text.find("[json.exception"), std::string::npos) << c.text << ": " << text;
        } catch (const std::exception& error) {
            ADD_FAILURE() << c.text << " was refused with another kind of exception: " << error.what();
        }
    }
}

TEST(ShownJson, ShowsValuesCompactlyAndShortensLongOnes) {
    EXPECT_EQ(host::shown(nlohmann::json::parse(R"({"a": [1, 2.5, "x"]})")), R"({"a":[1,2.5,"x"]})");
    // A lone 0xff byte is not valid UTF-8; the expected text holds the three bytes of U+FFFD, the
    // replacement character, in its place.
    EXPECT_EQ(host::shown(nlohmann::json(std::string("t\xff"))), "\"t\xef\xbf\xbd\"");
    const std::string shown = host::shown(nlohmann::json(std::string(1000, 'a')));
    // The cut text is 60 bytes: the opening quote, 56 letters and three dots. The closing quote is
    // lost with the tail.
    EXPECT_EQ(shown, "\"" + std::string(56, 'a') + "...");
}

}  // namespace
