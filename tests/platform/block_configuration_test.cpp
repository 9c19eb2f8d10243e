// Configuration trees: dotted keys, type codes, strict getters, infinity rule, merge, iteration.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "lumenta/block_configuration.h"

namespace {

using Lumenta::BlockConfiguration;
using json = nlohmann::json;

// Malformed text makes json::parse throw, so a slip in a raw literal stops the test at this call
// instead of reaching an assertion on a half-built tree.
BlockConfiguration parse(const char* text) { return BlockConfiguration(json::parse(text)); }

constexpr float inf = std::numeric_limits<float>::infinity();

// The exception text of `call`, which must throw E.
template <typename E, typename F>
std::string thrown_text(F call) {
    try {
        // The catch below takes E and types derived from it. An exception of another type leaves
        // the function, and gtest reports it as a failure of the running test.
        call();
    } catch (const E& e) {
        return e.what();
    }
    // Reached when the call returned normally. ADD_FAILURE marks the test failed without leaving
    // the function, so a string must still be returned.
    ADD_FAILURE() << "no exception of the expected kind";
    return "";
}

TEST(BlockConfiguration, DottedKeyTriesTheLiteralMemberFirstThenThePath) {
    // The tree holds "a.b" both as a literal member (5) and as a path (6), so the value read tells
    // which of the two was tried first.
    const auto config = parse(R"({"a.b": 5, "a": {"b": 6, "c": {"d": [1, 2]}}, "indoor": {"std": [0.5]}})");
    EXPECT_EQ(config.getInt("a.b"), 5);
    // No root member is called "a.c.d", so the lookup walks a, then c, then d.
    EXPECT_EQ(config.getIntVector("a.c.d"), (std::vector<int>{1, 2}));
    EXPECT_EQ(config.getFloatVector("indoor.std"), (std::vector<float>{0.5f}));
    EXPECT_TRUE(config.has("a.c"));
    EXPECT_FALSE(config.has("a.x"));
    EXPECT_FALSE(config.has("a.c.d.e"));  // a path through a list
    // "b" exists inside "a" but not at the root; a key without a dot is not searched for deeper
    // down.
    EXPECT_FALSE(config.has("b"));
    // The parent "indoor" exists and just its last part is missing. That counts as a missing key
    // (out_of_range), not as a value of the wrong kind (invalid_argument).
    EXPECT_THROW(config.getInt("indoor.weight"), std::out_of_range);
}

// Root members ordered between a key's first part and the key itself ("a-x", "a.a", "a.b0"
// around "a.b") are neither taken for the key nor hide its literal member or its path.
TEST(BlockConfiguration, DottedKeyAmongMembersThatShareItsFirstPart) {
    // The tree sorts names by byte, and '-' < '.' < '0', so the order is a, a-x, a.a, a.b, a.b0,
    // a0. "a-x" and "a.a" therefore lie between "a" and "a.b", and a search that stops at the
    // neighbour of "a" would miss the literal member.
    const auto literal = parse(R"({"a": {"b": 6}, "a-x": 1, "a.a": 2, "a.b": 5, "a.b0": 3, "a0": 4})");
    EXPECT_EQ(literal.getInt("a.b"), 5);
    EXPECT_EQ(literal.getInt("a.a"), 2);
    EXPECT_FALSE(literal.has("a.c"));
    // The same neighbours without the literal "a.b": the search passes the place where it would
    // stand, next to "a.b0", and must go back to "a" and walk the path to 6.
    const auto path = parse(R"({"a": {"b": 6, "c": {"d": 7}}, "a-x": 1, "a.a": 2, "a.b0": 3, "a0": 4})");
    EXPECT_EQ(path.getInt("a.b"), 6);
    EXPECT_EQ(path.getInt("a.c.d"), 7);
    EXPECT_FALSE(path.has("a.x"));
    // With no member "a" there is no path to walk. "a0" does hold a "b", so taking a name that
    // merely begins with "a" as the first part would wrongly find 4 for "a.b".
    const auto no_first_part = parse(R"({"a-x": 1, "a.a": 2, "a0": {"b": 4}})");
    EXPECT_EQ(no_first_part.getInt("a.a"), 2);
    EXPECT_FALSE(no_first_part.has("a.b"));
    EXPECT_FALSE(no_first_part.has("a0.c"));
    EXPECT_EQ(no_first_part.getInt("a0.b"), 4);
}

// One JSON text and the type code expected for it. The codes are written as plain numbers, so
// renumbering the constants makes the table fail.
struct TypeCase {
    const char* value;
    int type;
};

TEST(BlockConfiguration, GetTypeCodes) {
    // Integers of either sign share code 0 up to the largest unsigned 64-bit value, although
    // getInt refuses those beyond int32. A decimal point or exponent makes a double, so 1.0 is 2
    // and not 0. In lists, one double among integers turns the whole list into 5, while booleans
    // do not mix with integers and give 9. The empty list shares code 4 with integer lists.
    const TypeCase cases[] = {
        {"1", 0},           {"-1", 0},         {"18446744073709551615", 0},
        {"true", 1},        {"1.0", 2},        {"1e39", 2},
        {R"("s")", 3},      {"[1, -2]", 4},    {"[]", 4},
        {"[1, 2.5]", 5},    {"[1.0]", 5},      {R"(["a", "b"])", 6},
        {"[true, false]", 7}, {R"({"x": 1})", 8}, {"{}", 8},
        {"null", 9},        {R"([1, "a"])", 9}, {"[[1]]", 9},
        {"[true, 1]", 9},
    };
    for (const auto& c : cases) {
        // An initialiser list whose elements are pairs starting with a string becomes a JSON
        // object, so this builds {"k": value} and not an array.
        const BlockConfiguration config(json{{"k", json::parse(c.value)}});
        EXPECT_EQ(config.getType("k"), c.type) << c.value;
    }
    // The table gives 5 for a list of doubles; this ties the named constant to the same kind of
    // list and shows that dotted keys work here too.
    EXPECT_EQ(parse(R"({"a": {"b": [1.5]}})").getType("a.b"), BlockConfiguration::TYPE_DOUBLE_LIST);
    // A missing key throws; it is not reported as 9, the code for a null that is present.
    EXPECT_THROW(BlockConfiguration().getType("missing"), std::out_of_range);
}

TEST(BlockConfiguration, GetIntAcceptsOnlyJsonIntegersWithinInt32) {
    // "max" and "min" are the int32 limits, and "over" and "under" lie one step beyond them.
    // 3000000000 would wrap to -1294967296 if it were simply cast to 32 bits. 1.0 is refused
    // although it is whole, because the JSON kind decides and not the value.
    const auto config = parse(R"({"max": 2147483647, "min": -2147483648, "over": 2147483648,
        "under": -2147483649, "unsigned": 3000000000, "float": 1.0, "text": "1", "flag": true})");
    EXPECT_EQ(config.getInt("max"), std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(config.getInt("min"), std::numeric_limits<std::int32_t>::min());
    for (const char* key : {"over", "under", "unsigned", "float", "text", "flag"}) {
        // Checks the exception type and also that its text names the key, which is what lets a
        // user find the bad entry in a configuration.
        EXPECT_NE(thrown_text<std::invalid_argument>([&] { config.getInt(key); }).find(key), std::string::npos)
            << key;
    }
}

TEST(BlockConfiguration, FloatAndDoubleGettersAcceptIntegersAndRefuseOtherKinds) {
    const auto config = parse(R"({"int": 3, "neg": -7, "real": 0.1, "text": "0.1", "flag": false, "list": [1.0]})");
    EXPECT_EQ(config.getFloat("int"), 3.0f);
    EXPECT_EQ(config.getDouble("neg"), -7.0);
    // 0.1 has no exact binary form, and its nearest float and nearest double differ. getFloat has
    // to round to the float, while getDouble on the next line keeps the double unrounded.
    EXPECT_EQ(config.getFloat("real"), 0.1f);
    EXPECT_EQ(config.getDouble("real"), 0.1);
    // Nothing is converted for convenience: text holding a number is not parsed, false is not 0,
    // and a list of one number is not unpacked.
    for (const char* key : {"text", "flag", "list"}) {
        EXPECT_THROW(config.getFloat(key), std::invalid_argument) << key;
        EXPECT_THROW(config.getDouble(key), std::invalid_argument) << key;
    }
}

TEST(BlockConfiguration, NumbersBeyondFloatRangeReadAsInfinity) {
    // C++ leaves the conversion of a double beyond the float range undefined, so the getter needs
    // a rule of its own. "max" is the largest finite float written as a double and marks the edge
    // of that rule.
    const auto config = parse(R"({"big": 1e39, "small": -1e300, "max": 3.4028234663852886e38,
        "list": [1, 1e39, -1e39, 0.5, 3.4028234663852886e38]})");
    EXPECT_EQ(config.getFloat("big"), inf);
    EXPECT_EQ(config.getFloat("small"), -inf);
    // The largest float must stay finite; an edge test that included it would turn it into
    // infinity.
    EXPECT_EQ(config.getFloat("max"), std::numeric_limits<float>::max());
    // The rule belongs to the float getters; a double holds 1e39 without trouble.
    EXPECT_EQ(config.getDouble("big"), 1e39);
    // The rule applies element by element: the out-of-range entries become infinite and their
    // neighbours keep their values.
    EXPECT_EQ(config.getFloatVector("list"),
              (std::vector<float>{1.0f, inf, -inf, 0.5f, std::numeric_limits<float>::max()}));
    // The key is present, so the default of 2.0 is not used even though the stored number does not
    // fit a float.
    EXPECT_EQ(config.getFloat("big", 2.0f), inf);
}

TEST(BlockConfiguration, ListGettersAreStrictAboutElements) {
    // The refused lists "mixed", "wide", "bool_int" and "string_int" begin with a valid element,
    // so a getter that looked at the first element alone would accept them.
    const auto config = parse(R"({"ints": [1, -2], "mixed": [1, 2.0], "wide": [1, 3000000000],
        "bools": [true, false], "bool_int": [true, 1], "strings": ["a", "b"], "string_int": ["a", 1],
        "doubles": [1, 2.5], "scalar": 1})");
    EXPECT_EQ(config.getIntVector("ints"), (std::vector<int>{1, -2}));
    EXPECT_THROW(config.getIntVector("mixed"), std::invalid_argument);
    EXPECT_THROW(config.getIntVector("wide"), std::invalid_argument);
    EXPECT_EQ(config.getBoolVector("bools"), (std::vector<bool>{true, false}));
    EXPECT_THROW(config.getBoolVector("bool_int"), std::invalid_argument);
    EXPECT_EQ(config.getStringVector("strings"), (std::vector<std::string>{"a", "b"}));
    EXPECT_THROW(config.getStringVector("string_int"), std::invalid_argument);
    // Integers widen to double inside a list just as they do for the scalar getter.
    EXPECT_EQ(config.getDoubleVector("doubles"), (std::vector<double>{1.0, 2.5}));
    EXPECT_THROW(config.getStringVector("doubles"), std::invalid_argument);
    // A scalar is not wrapped into a list of one, and the message has to name the key.
    EXPECT_NE(thrown_text<std::invalid_argument>([&] { config.getDoubleVector("scalar"); }).find("scalar"),
              std::string::npos);
    EXPECT_NE(thrown_text<std::out_of_range>([&] { config.getIntVector("nothing"); }).find("nothing"),
              std::string::npos);
}

TEST(BlockConfiguration, EveryListGetterAcceptsAnEmptyArray) {
    // An empty array has no element that could contradict a type. getType reports it as 4, the
    // integer list code, so a list getter that relied on that code alone would refuse it for
    // strings or booleans.
    const auto config = parse(R"({"empty": []})");
    EXPECT_TRUE(config.getIntVector("empty").empty());
    EXPECT_TRUE(config.getBoolVector("empty").empty());
    EXPECT_TRUE(config.getFloatVector("empty").empty());
    EXPECT_TRUE(config.getDoubleVector("empty").empty());
    EXPECT_TRUE(config.getStringVector("empty").empty());
}

TEST(BlockConfiguration, ScalarGettersAndDefaultsOnlyForMissingKeys) {
    const auto config = parse(R"({"flag": true, "name": "awb", "rate": 2, "nested": {"fmt": "x"}})");
    EXPECT_TRUE(config.getBool("flag"));
    // A number is not read as a truth value: 2 is refused, not taken as true.
    EXPECT_THROW(config.getBool("rate"), std::invalid_argument);
    EXPECT_EQ(config.getString("name"), "awb");
    EXPECT_EQ(config.getString("nested.fmt", "default"), "x");
    // The parent "nested" exists but the member does not, and that is enough for the default to
    // apply.
    EXPECT_EQ(config.getString("nested.other", "default"), "default");
    EXPECT_EQ(config.getFloat("rate", 5.0f), 2.0f);
    EXPECT_EQ(config.getFloat("missing", 5.0f), 5.0f);
    // The default stands in for a missing key, not for a bad one. "rate" is present as a number,
    // so the mistake surfaces instead of being hidden behind "default".
    EXPECT_THROW(config.getString("rate", "default"), std::invalid_argument);
    EXPECT_THROW(config.getFloat("name", 1.0f), std::invalid_argument);
    EXPECT_NE(thrown_text<std::out_of_range>([&] { config.getString("gone"); }).find("gone"), std::string::npos);
}

TEST(BlockConfiguration, SubtreeRequiresAnObject) {
    const auto config = parse(R"({"indoor": {"std": [1.5], "deep": {"n": 4}}, "list": [1]})");
    const BlockConfiguration indoor = config.getSubtree("indoor");
    // Keys are relative to the subtree: what was "indoor.std" in the full tree is "std" here.
    EXPECT_EQ(indoor.getDoubleVector("std"), (std::vector<double>{1.5}));
    EXPECT_EQ(config.getSubtree("indoor.deep").getInt("n"), 4);
    EXPECT_THROW(config.getSubtree("list"), std::invalid_argument);
    EXPECT_THROW(config.getSubtree("outdoor"), std::out_of_range);
    // The root of a configuration must be an object as well, so the constructor refuses an array
    // even when it is empty.
    EXPECT_THROW(BlockConfiguration(json::array()), std::invalid_argument);
}

TEST(BlockConfiguration, InitialiserListAndSet) {
    BlockConfiguration config{{"flag", true}, {"rate", 2.5}, {"name", "awb"}, {"mode", std::string("auto")}};
    EXPECT_EQ(config.getType("flag"), BlockConfiguration::TYPE_BOOL);
    EXPECT_EQ(config.getType("rate"), BlockConfiguration::TYPE_DOUBLE);
    // A string literal converts to bool by a standard conversion, which C++ prefers to the
    // user-defined one to std::string. This checks that "awb" was stored as text and not as true.
    EXPECT_EQ(config.getString("name"), "awb");
    EXPECT_EQ(config.getString("mode"), "auto");
    // Setting an existing key replaces its value whatever its former kind, so the code goes from
    // double to double list.
    config.set("rate", {1.0, 0.25});
    EXPECT_EQ(config.getType("rate"), BlockConfiguration::TYPE_DOUBLE_LIST);
    EXPECT_EQ(config.getDoubleVector("rate"), (std::vector<double>{1.0, 0.25}));
}

TEST(BlockConfiguration, PlusMergesTopLevelMembersWithOverridesWinning) {
    const auto defaults = parse(R"({"a": 1, "b": {"x": 1, "y": 2}, "c": "d"})");
    const auto overrides = parse(R"({"b": {"x": 5}, "e": true})");
    // The merge does not descend: "b" is taken whole from the overrides, so its "y" disappears
    // instead of surviving next to the new "x".
    const BlockConfiguration combined = defaults + overrides;
    EXPECT_EQ(combined.tree(), json::parse(R"({"a": 1, "b": {"x": 5}, "c": "d", "e": true})"));
    // The operands are left as they were, so the defaults still hold the "y" that the combination
    // lost.
    EXPECT_EQ(defaults.getInt("b.y"), 2);
    EXPECT_FALSE(overrides.has("a"));
    EXPECT_EQ((BlockConfiguration() + overrides).tree(), overrides.tree());
}

// Copies share one tree; a change gives the changed copy its own, and a combination made again
// from the same two configurations is the same tree, while changed inputs combine afresh.
TEST(BlockConfiguration, CopiesAndRepeatedCombinationsShareTreesThatNeverChange) {
    BlockConfiguration original = parse(R"({"a": 1, "list": [1.5]})");
    const BlockConfiguration copy = original;
    // Comparing addresses, not contents, proves that copying did not duplicate the tree.
    EXPECT_EQ(&copy.tree(), &original.tree());
    // The tree is still shared with the copy here, so set() has to detach first; writing in place
    // would change the copy too.
    original.set("list", {2.0});
    EXPECT_EQ(copy.getDoubleVector("list"), (std::vector<double>{1.5}));
    EXPECT_EQ(original.getDoubleVector("list"), (std::vector<double>{2.0}));

    const auto defaults = parse(R"({"a": 0, "b": 2})");
    const BlockConfiguration first = defaults + copy;
    const BlockConfiguration again = defaults + copy;
    // Both results are still alive, so equal addresses mean one shared tree and cannot come from
    // reused memory.
    EXPECT_EQ(&first.tree(), &again.tree());
    EXPECT_EQ(first.tree(), json::parse(R"({"a": 1, "b": 2, "list": [1.5]})"));
    // "original" began as the same configuration as "copy" but was changed by set(), so a
    // combination remembered for the old tree must not be returned: the list is 2.0 here, not 1.5.
    EXPECT_EQ((defaults + original).tree(), json::parse(R"({"a": 1, "b": 2, "list": [2.0]})"));
    // The order of the operands matters. With the defaults on the right their "a" wins, giving 0
    // where the combination above gave 1.
    EXPECT_EQ((copy + defaults).tree(), json::parse(R"({"a": 0, "b": 2, "list": [1.5]})"));
    EXPECT_EQ((defaults + copy).tree(), first.tree());
    // A configuration equal in content but made apart combines to the same content.
    EXPECT_EQ((defaults + parse(R"({"a": 1, "list": [1.5]})")).tree(), first.tree());
    // Each combination records into its own overrides.
    first.getInt("b");
    // "list" comes from the direct read of the copy further up. "b" was read through the
    // combination and is not even a member of the copy, yet it is noted here because the copy was
    // the overrides.
    EXPECT_EQ(copy.read_keys(), (std::set<std::string>{"list", "b"}));
}

// A tree remembers the nodes it found; a second lookup, one after set(), and one through a copy
// each answer from their own tree, for literal, dotted and missing keys alike.
TEST(BlockConfiguration, LookupsAgainAnswerFromTheirOwnTree) {
    BlockConfiguration original = parse(R"({"a.b": 1, "a": {"b": 2, "c": 3}, "list": [1.5]})");
    // The first round finds the nodes and the second repeats the same keys, so a wrongly
    // remembered node or miss would show in round two.
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(original.getInt("a.b"), 1);
        EXPECT_EQ(original.getInt("a.c"), 3);
        EXPECT_FALSE(original.has("a.d"));
        EXPECT_EQ(original.getDoubleVector("list"), (std::vector<double>{1.5}));
    }
    const BlockConfiguration copy = original;
    original.set("list", {2.0});
    // "a.d" has been looked up twice and found missing; a remembered miss must not outlive this
    // change.
    original.set("a.d", {4.0});
    EXPECT_EQ(original.getDoubleVector("list"), (std::vector<double>{2.0}));
    EXPECT_EQ(original.getDoubleVector("a.d"), (std::vector<double>{4.0}));
    EXPECT_EQ(copy.getDoubleVector("list"), (std::vector<double>{1.5}));
    // The copy keeps the tree from before the change, so the key added to the original stays
    // missing here.
    EXPECT_FALSE(copy.has("a.d"));
    EXPECT_EQ(copy.getInt("a.b"), 1);
}

// Copies of one configuration read on several threads at once all find the same values and
// note every key once (for ThreadSanitizer: the tree's remembered nodes and the record of read
// keys are shared by the copies).
TEST(BlockConfigurationSharing, CopiesReadOnManyThreadsAtOnce) {
    const BlockConfiguration shared = parse(R"({"indoor": {"wb_r": [0.5, 0.25]}, "rate": 3, "name": "awb"})");
    constexpr int threads = 4;
    // One counter per thread, so no two threads write the same element. The element type must not
    // become bool: std::vector<bool> packs neighbours into shared bytes, and these writes would
    // then be a data race.
    std::vector<int> mismatches(threads, 0);
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        // t is captured by value because the loop goes on changing it while the thread runs; the
        // rest is captured by reference and outlives the threads thanks to the joins below.
        workers.emplace_back([&, t] {
            // The copy is made inside the thread, so copying runs concurrently too, not just
            // reading.
            const BlockConfiguration copy = shared;
            for (int i = 0; i < 200; ++i) {
                // The comparison gives a bool that adds 0 or 1, so each counter holds the number
                // of wrong reads.
                mismatches[t] += copy.getFloatVector("indoor.wb_r") != std::vector<float>{0.5f, 0.25f};
                mismatches[t] += copy.getInt("rate") != 3;
                mismatches[t] += copy.getString("name") != "awb";
                mismatches[t] += copy.has("absent");
            }
        });
    }
    // The counters and the record may be checked only after the joins, which make the threads'
    // writes visible here.
    for (std::thread& worker : workers) {
        worker.join();
    }
    EXPECT_EQ(mismatches, std::vector<int>(threads, 0));
    // Hundreds of repeated lookups leave five entries. "indoor" is among them because a dotted key
    // without a literal member also notes the first part of its path.
    EXPECT_EQ(shared.read_keys(), (std::set<std::string>{"indoor", "indoor.wb_r", "rate", "name", "absent"}));
}

std::vector<std::string> keys_of(const BlockConfiguration& config, const std::string& path) {
    std::vector<std::string> keys;
    // The iterator starts on the first member, and at_end() has to be asked before key(), which
    // throws past the end. An empty object therefore runs the loop zero times.
    for (auto it = config.iterate(path); !it->at_end(); it->next()) {
        keys.push_back(it->key());
    }
    return keys;
}

TEST(BlockConfiguration, IterateWalksTheMembersOfOneObject) {
    const auto config = parse(R"({"zeta": 1, "alpha": {"m": 1, "k": {"q": 2}}, "mid": [1]})");
    // The tree keeps its members sorted by name.
    EXPECT_EQ(keys_of(config, ""), (std::vector<std::string>{"alpha", "mid", "zeta"}));
    // The walk stays on one level: "k" is listed, but the "q" inside it is not.
    EXPECT_EQ(keys_of(config, "alpha"), (std::vector<std::string>{"k", "m"}));
    EXPECT_EQ(keys_of(config, "alpha.k"), (std::vector<std::string>{"q"}));
    // The empty path stands for the root, which exists even in an empty configuration, so this
    // yields no keys instead of throwing.
    EXPECT_TRUE(keys_of(BlockConfiguration(), "").empty());
    EXPECT_THROW(config.iterate("mid"), std::invalid_argument);
    EXPECT_THROW(config.iterate("none"), std::out_of_range);

    auto it = config.iterate("alpha.k");
    // "alpha.k" has the single member "q", so one step reaches the end.
    it->next();
    EXPECT_TRUE(it->at_end());
    EXPECT_THROW(it->key(), std::out_of_range);
}

}  // namespace

using Keys = std::set<std::string>;

TEST(BlockConfigurationReadKeys, RecordsEveryRootKeyLookedUpThroughAnyGetterOrCopy) {
    const BlockConfiguration config = parse(R"({"a": 1, "b": true, "c": {"d": [1.5]}, "e": "x", "unread": 0})");
    EXPECT_EQ(config.read_keys(), Keys{});
    // Copied before any read, so equal records at the end show that the two share one record and
    // not that it was copied along.
    const BlockConfiguration copy = config;
    copy.getInt("a");
    config.getBool("b");
    config.getFloatVector("c.d");
    // Asking with has() counts as a lookup, even when the answer is no.
    EXPECT_FALSE(config.has("missing"));
    config.getString("e", "default");
    // The key is noted although the getter throws, so "absent" appears in the record below.
    EXPECT_THROW(config.getDouble("absent"), std::out_of_range);
    // "c.d" brings "c" with it, since the path was entered through that root member. "unread"
    // stays out, which is how an unused key can be told apart.
    const Keys expected{"a", "b", "c.d", "c", "missing", "e", "absent"};
    EXPECT_EQ(config.read_keys(), expected);
    EXPECT_EQ(copy.read_keys(), expected);
    // A subtree records apart; looking it up counts for its key in the tree it came from.
    const BlockConfiguration fresh = parse(R"({"c": {"d": [1.5]}})");
    const BlockConfiguration subtree = fresh.getSubtree("c");
    subtree.getFloatVector("d");
    // The read of "d" through the subtree is not carried back: this record has neither "d" nor
    // "c.d".
    EXPECT_EQ(fresh.read_keys(), Keys{"c"});
    EXPECT_EQ(subtree.read_keys(), Keys{"d"});
}

TEST(BlockConfigurationReadKeys, AMergeRecordsIntoTheOverridesAndAnIterationOfTheRootReadsAll) {
    const BlockConfiguration defaults{{"x", 1.0}, {"y", 2.0}};
    const BlockConfiguration given = parse(R"({"y": 3, "z": 4})");
    const BlockConfiguration combined = defaults + given;
    // "x" exists only in the defaults, yet the lookup is noted in the record of "given", the right
    // operand.
    combined.getDouble("x");
    combined.getDouble("y");
    EXPECT_EQ(given.read_keys(), (Keys{"x", "y"}));
    EXPECT_EQ(defaults.read_keys(), Keys{});
    // Walking the root is enough to mark its members as read: "z" was not looked up by name but
    // appears in the record afterwards.
    for (auto keys = given.iterate(""); !keys->at_end(); keys->next()) {
    }
    EXPECT_EQ(given.read_keys(), (Keys{"x", "y", "z"}));
    // Iterating a member reads that member, not the keys inside it.
    const BlockConfiguration nested = parse(R"({"m": {"p": 1}, "q": 2})");
    // The returned iterator is dropped at once; asking for it already counts as reading "m".
    nested.iterate("m");
    EXPECT_EQ(nested.read_keys(), Keys{"m"});
}
