// Tests of the overlay template compiler: the grammar, number rules, escapes, failures and long templates.
#include "overlay/overlay_template.h"

#include <gtest/gtest.h>

#include <ostream>
#include <random>
#include <regex>
#include <stdexcept>
#include <string>

namespace algos::common {

// Found by argument-dependent lookup, so it sits in the items' namespace.
void PrintTo(const OverlayItem& item, std::ostream* os) {
    *os << "(" << static_cast<int>(item.type) << ", \"" << item.text << "\", " << item.precision << ", " << item.width
        << ")";
}

}  // namespace algos::common

namespace {

using algos::common::compile_overlay_template;
using algos::common::max_template_length;
using algos::common::OverlayItem;
using algos::common::OverlayItems;
using algos::common::OverlayType;

OverlayItem text(const std::string& t) { return {OverlayType::Text, t, 0, 0}; }
// Precision comes before width here, the reverse of the template notation: {gain:6.1} corresponds
// to value("gain", 1, 6). Without numbers the compiler yields precision 2 and width 0.
OverlayItem value(const std::string& key, int precision, int width) {
    return {OverlayType::Value, key, precision, width};
}
// Info items carry no name and no numbers; the type alone says what to build.
const OverlayItem exposure{OverlayType::ExposureInfo, "", 0, 0};
const OverlayItem iris{OverlayType::IrisInfo, "", 0, 0};
const OverlayItem tonemapping{OverlayType::TonemappingInfo, "", 0, 0};

// Starts from an empty list and answers each question about tone mapping with the same fixed
// value.
OverlayItems compile(const std::string& fmt, bool tonemapping_available = true) {
    OverlayItems items;
    compile_overlay_template(fmt, [&] { return tonemapping_available; }, items);
    return items;
}

struct CompileCase {
    const char* label;
    std::string fmt;
    // The answer given when the compiler asks whether a tone mapping placeholder can be used.
    bool tonemapping_available;
    OverlayItems expected;
};

// A text item stands before each placeholder and after the last, even if empty, so {gain:6.1}
// gives three items. An unavailable tone mapping placeholder vanishes but keeps the texts on both
// sides. Braces that do not fit the grammar stay as text. Without a colon, a point and digits
// belong to the name; with one, {k:12.34} means width 12 and precision 34, and {k:6.} keeps the
// default precision 2.
const CompileCase compile_cases[] = {
    {"empty template", "", true, {text("")}},
    {"width and precision", "{gain:6.1}", true, {text(""), value("gain", 1, 6), text("")}},
    {"info placeholders", "AE {exposure_info}|{iris_info}", true, {text("AE "), exposure, text("|"), iris, text("")}},
    {"point and digits belong to the name", "{gain.1}", true, {text(""), value("gain.1", 2, 0), text("")}},
    {"empty braces stay text", "{}", true, {text("{}")}},
    {"missing name stays text", "{:5}", true, {text("{:5}")}},
    {"letter width stays text", "{a:x}", true, {text("{a:x}")}},
    {"second colon stays text", "{a:1:2}", true, {text("{a:1:2}")}},
    {"lone braces stay text", "a{b}c}d{e", true, {text("a"), value("b", 2, 0), text("c}d{e")}},
    {"opening brace inside a name", "{{x}}", true, {text(""), value("{x", 2, 0), text("}")}},
    {"failed braces before a placeholder", "{{a:x}{b}", true, {text("{{a:x}"), value("b", 2, 0), text("")}},
    {"names are case-sensitive", "{EXPOSURE_INFO}", true, {text(""), value("EXPOSURE_INFO", 2, 0), text("")}},
    {"numbers on info placeholders are ignored", "{exposure_info:8.3}", true, {text(""), exposure, text("")}},
    {"default and partial numbers",
     "{k}{k:6}{k:.3}{k:6.}{k:}{k:12.34}",
     true,
     {text(""), value("k", 2, 0), text(""), value("k", 2, 6), text(""), value("k", 3, 0), text(""), value("k", 2, 6),
      text(""), value("k", 2, 0), text(""), value("k", 34, 12), text("")}},
    {"newline escape in text", "one\\ntwo", true, {text("one\ntwo")}},
    {"no newline escape in names", "{a\\nb}\\n", true, {text(""), value("a\\nb", 2, 0), text("\n")}},
    {"other backslashes stay", "a\\tb\\\\n", true, {text("a\\tb\\\n")}},
    {"tone mapping available", "a{tonemapping_info}b", true, {text("a"), tonemapping, text("b")}},
    {"tone mapping unavailable", "a{tonemapping_info}b", false, {text("a"), text("b")}},
};

TEST(OverlayTemplate, CompilesEachCase) {
    for (const CompileCase& c : compile_cases) {
        EXPECT_EQ(compile(c.fmt, c.tonemapping_available), c.expected) << c.label << ": " << c.fmt;
    }
}

TEST(OverlayTemplate, AsksForToneMappingAtEachPlaceholder) {
    int asked = 0;
    OverlayItems items;
    // Answers no the first time and yes the second. The first placeholder is dropped, leaving two
    // empty texts in a row, and the second is kept, so an earlier answer is not reused.
    compile_overlay_template("{tonemapping_info}{x}{tonemapping_info}", [&] { return ++asked == 2; }, items);
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(items, (OverlayItems{text(""), text(""), value("x", 2, 0), text(""), tonemapping, text("")}));
}

TEST(OverlayTemplate, NumberTooLargeForIntFailsWithStoiAndKeepsEarlierItems) {
    // The third template shows that numbers on an info placeholder, although ignored in the
    // result, are still converted and can fail.
    for (const std::string fmt : {"ab{k:99999999999}cd", "ab{k:.99999999999}cd", "ab{exposure_info:99999999999}cd"}) {
        OverlayItems items;
        try {
            compile_overlay_template(fmt, [] { return true; }, items);
            ADD_FAILURE() << fmt << " compiled";
        } catch (const std::out_of_range& error) {
            EXPECT_STREQ(error.what(), "stoi") << fmt;
        }
        // The text before the failing placeholder is already in the list and stays there, while
        // "cd" after it is not reached.
        EXPECT_EQ(items, OverlayItems{text("ab")}) << fmt;
    }
}

// The grammar read literally: every match of a whole-template regex iteration is a placeholder.
OverlayItems reference_compile(const std::string& fmt) {
    const auto unescape = [](std::string t) {
        // The search resumes at the line break just inserted, which cannot match again, so each
        // replacement moves the loop forward.
        for (std::size_t at = t.find("\\n"); at != std::string::npos; at = t.find("\\n", at)) {
            t.replace(at, 2, "\n");
        }
        return t;
    };
    // The name takes everything up to a colon or closing brace, opening braces and points
    // included. Width and precision are optional; being static, the expression is built once for
    // the thousands of calls below.
    static const std::regex re("\\{([^:}]+):?(\\d*)?\\.?(\\d+)?\\}");
    OverlayItems items;
    std::size_t p = 0;
    for (std::sregex_iterator it(fmt.begin(), fmt.end(), re), end; it != end; ++it) {
        const std::smatch& m = *it;
        // Adds the text between the end of the previous match and the start of this one, empty or
        // not, which gives the same alternation as the compiler.
        items.push_back(text(unescape(fmt.substr(p, static_cast<std::size_t>(m.position(0)) - p))));
        const std::string name = m[1];
        if (name == "exposure_info") {
            items.push_back(exposure);
        } else if (name == "iris_info") {
            items.push_back(iris);
        } else if (name == "tonemapping_info") {
            // Kept unconditionally, so results are comparable only with a compilation that reports
            // tone mapping as available.
            items.push_back(tonemapping);
        } else {
            // For {k:} no precision group matched and the width is empty, giving 2 and 0.
            items.push_back(value(name, m[3].matched ? std::stoi(m[3]) : 2, m.length(2) > 0 ? std::stoi(m[2]) : 0));
        }
        p = static_cast<std::size_t>(m.position(0) + m.length(0));
    }
    items.push_back(text(unescape(fmt.substr(p))));
    return items;
}

TEST(OverlayTemplate, MatchesWholeTemplateRegexSearchOnRandomTemplates) {
    // Repeated characters raise the share of braces, colons and points to 9 in 15, so short random
    // strings often come close to a placeholder.
    const std::string alphabet = "{{{}}::..09ab\\n";
    // A fixed seed repeats the same sequence of templates, so a mismatch can be reproduced.
    std::mt19937 random(12345);
    std::uniform_int_distribution<std::size_t> length(0, 24);
    std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
    for (int n = 0; n < 2000; ++n) {
        std::string fmt(length(random), ' ');
        for (char& c : fmt) {
            c = alphabet[pick(random)];
        }
        ASSERT_EQ(compile(fmt), reference_compile(fmt)) << fmt;
    }
}

// Each template has exactly the longest permitted length. Runs of opening braces offer a possible
// start at every position, and with ":x}" at the end each attempt fails only after reading the
// rest, which is costly for a backtracking search.
TEST(OverlayTemplate, CompilesPathologicalTemplatesOfTheLongestLength) {
    const std::size_t n = max_template_length;
    const std::string open_braces(n, '{');
    const std::string braces_before_bad_number = std::string(n - 3, '{') + ":x}";
    const std::string long_name = "{" + std::string(n - 2, 'a') + "}";
    const std::string braces_name = std::string(n - 1, '{') + "}";
    EXPECT_EQ(compile(open_braces), OverlayItems{text(open_braces)});
    EXPECT_EQ(compile(braces_before_bad_number), OverlayItems{text(braces_before_bad_number)});
    EXPECT_EQ(compile(long_name), (OverlayItems{text(""), value(std::string(n - 2, 'a'), 2, 0), text("")}));
    // The first brace opens the placeholder, and the other n - 2 opening braces form its name.
    EXPECT_EQ(compile(braces_name), (OverlayItems{text(""), value(std::string(n - 2, '{'), 2, 0), text("")}));
}

TEST(OverlayTemplate, RefusesTemplatesAboveTheLongestLength) {
    OverlayItems items;
    try {
        // One character over the limit is enough to be refused, and the check comes before
        // anything is added to the list.
        compile_overlay_template(std::string(max_template_length + 1, 'a'), [] { return true; }, items);
        ADD_FAILURE() << "an over-long template compiled";
    } catch (const std::invalid_argument& error) {
        // Both numbers are spelled out, so a change of max_template_length needs a change here
        // too.
        EXPECT_STREQ(error.what(), "overlay_fmt: template of 1025 characters exceeds the limit of 1024");
    }
    EXPECT_TRUE(items.empty());
}

}  // namespace
