// Tests of a declared command line: values and their refusals, repeatable options, unknown words with a suggestion, the help.
#include "base/command_line.h"

#include <gtest/gtest.h>

#include <CLI/CLI.hpp>

#include <string>
#include <vector>

#include "base/usage_error.h"

namespace {

// Checks how a declared command line fills variables from words, refuses wrong ones and builds its
// help from the declarations. One helper declares a sample command bound to a Parsed; another
// parses words into a fresh Parsed and returns the refusal's text, which the table of wrong words
// is compared with. The last test calls the search for the nearest name directly.
struct Parsed {
    std::string operand;
    std::string out = "-";
    std::vector<std::string> by;
    int level = 0;
    bool strict = false;
};

// The options write through references to parsed, so it must outlive the returned line.
host::CommandLine example(Parsed& parsed) {
    host::CommandLine line("try", "FILE", "Tries things.", "Exit status: 0.\n");
    line.app().add_option("file", parsed.operand, "the file");
    host::add_text_option(line.app(), "--out", parsed.out, "FILE|-", "where it goes\nsecond line");
    host::add_texts_option(line.app(), "--by", parsed.by, "KEY", "a key (repeatable)");
    host::add_value_option(
        line.app(), "--level",
        [&parsed](const std::string& text) {
            // Thrown from inside the parse; the case with "3" below expects this text unchanged,
            // without the "try: " prefix that unknown arguments get.
            if (text != "1" && text != "2") {
                throw host::UsageError("--level expects 1 or 2, got \"" + text + "\"");
            }
            parsed.level = text == "1" ? 1 : 2;
        },
        "N", "the level");
    host::add_switch(line.app(), "--strict", parsed.strict, "be strict");
    return line;
}

// Gives "" both for accepted words and for a request for help, so a non-empty expectation also
// proves that the words were refused.
std::string usage_error(const std::vector<std::string>& words) {
    Parsed parsed;
    host::CommandLine line = example(parsed);
    try {
        line.parse(words);
    } catch (const host::UsageError& error) {
        return error.what();
    }
    return "";
}

TEST(CommandLineTest, TakesOperandsOptionsAndRepeatedOptionsInAnyOrder) {
    Parsed parsed;
    host::CommandLine line = example(parsed);
    // Options stand on both sides of the operand. The two --by values add up, while the second
    // --out replaces the first.
    ASSERT_TRUE(line.parse({"--by", "a", "in.jsonl", "--strict", "--by", "b", "--level", "2", "--out", "x", "--out", "y"}));
    EXPECT_EQ(parsed.operand, "in.jsonl");
    EXPECT_EQ(parsed.by, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(parsed.level, 2);
    EXPECT_TRUE(parsed.strict);
    EXPECT_EQ(parsed.out, "y");  // the last one counts
}

TEST(CommandLineTest, RefusesWhatNoOptionTakesWithTheNearestOption) {
    // An empty value counts as a missing one. "--stric" and "--ou" are one insertion from a
    // declared option and get a suggestion; "--bogus" is near none.
    const struct {
        std::vector<std::string> words;
        std::string message;
    } cases[] = {
        {{"in", "--bogus"}, "try: unknown argument \"--bogus\""},
        {{"in", "--stric"}, "try: unknown argument \"--stric\" (did you mean --strict?)"},
        {{"in", "--ou", "x"}, "try: unknown argument \"--ou\" (did you mean --out?)"},
        {{"a", "b"}, "try: unknown argument \"b\""},
        {{"in", "--out"}, "--out needs a value"},
        {{"in", "--out", ""}, "--out needs a value"},
        {{"in", "--by", ""}, "--by needs a value"},
        {{"in", "--level", "3"}, "--level expects 1 or 2, got \"3\""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(usage_error(c.words), c.message) << c.words.back();
    }
}

TEST(CommandLineTest, HelpComesFromTheDeclarations) {
    Parsed parsed;
    host::CommandLine line = example(parsed);
    // Help wins even over the unknown word before it, and is told by returning false, not by
    // throwing.
    EXPECT_FALSE(line.parse({"in", "--bogus", "-h"}));
    EXPECT_FALSE(line.parse({"--help"}));
    EXPECT_EQ(usage_error({"in", "--helpful"}), "try: unknown argument \"--helpful\"");
    EXPECT_EQ(line.usage(), "usage: lumenta-host try FILE [--out FILE|-] [--by KEY] [--level N] [--strict]");
    // Options keep their order of declaration, and the second line of a description is indented to
    // the column of the first.
    EXPECT_EQ(line.help(),
              "usage: lumenta-host try FILE [--out FILE|-] [--by KEY] [--level N] [--strict]\n"
              "\n"
              "Tries things.\n"
              "\n"
              "  --out FILE|-  where it goes\n"
              "                second line\n"
              "  --by KEY      a key (repeatable)\n"
              "  --level N     the level\n"
              "  --strict      be strict\n"
              "\n"
              "Exit status: 0.\n");
}

TEST(CommandLineTest, NearestNameAllowsTwoEditsOrAStart) {
    const std::vector<std::string> names = {"run", "report", "render", "score"};
    // "rnu" and "scroe" each need two replacements. "rep" is also two replacements from "run", yet
    // "report" is expected because it starts with the word.
    EXPECT_EQ(host::nearest_name("rnu", names), "run");
    EXPECT_EQ(host::nearest_name("rep", names), "report");
    EXPECT_EQ(host::nearest_name("scroe", names), "score");
    EXPECT_EQ(host::nearest_name("xyzzy", names), "");
}

}  // namespace
