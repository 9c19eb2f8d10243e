// Tests of a command's words: taken in order, values of options, help asked anywhere.
#include "base/command_words.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using host::CommandWords;

// Checks the word list that a command reads from: words leave from the front, and the value of an
// option is the word after it. A missing or empty value throws an error naming the option, while
// the question for help also counts words already taken.
TEST(CommandWordsTest, TakesWordsInOrderAndTheValueAfterAnOption) {
    CommandWords words({"run", "--out", "lines.jsonl", "--strict"});
    EXPECT_EQ(words.take(), "run");
    const std::string option = words.take();
    EXPECT_EQ(words.value_of(option), "lines.jsonl");
    EXPECT_EQ(words.take(), "--strict");
    EXPECT_TRUE(words.empty());
}

TEST(CommandWordsTest, AMissingOrEmptyValueIsWrongUsageNamingTheOption) {
    for (const std::vector<std::string>& given : {std::vector<std::string>{"--out"}, {"--out", ""}}) {
        CommandWords words(given);
        // Removes the option itself, so value_of meets no word in the first case and an empty one
        // in the second.
        words.take();
        try {
            words.value_of("--out");
            FAIL() << "no usage error";
        } catch (const host::UsageError& error) {
            EXPECT_STREQ(error.what(), "--out needs a value");
        }
    }
}

TEST(CommandWordsTest, AsksForHelpWhereverHelpStands) {
    EXPECT_TRUE(CommandWords({"a.jsonl", "--by", "x", "-h"}).asks_for_help());
    CommandWords taken({"--help", "b"});
    taken.take();
    EXPECT_TRUE(taken.asks_for_help());
    EXPECT_FALSE(CommandWords({"--helpful", "h", "--", "-H"}).asks_for_help());
}

}  // namespace
