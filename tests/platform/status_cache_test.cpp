// Status entries: shared texts by group and name, UTF-8-safe clipping, refusals, changes.
#include <gtest/gtest.h>

#include <stdexcept>

#include "lumenta_algo_tools/status_cache.h"

namespace {

// Checks status texts that live in storage shared by the whole process and are reached through
// handles built from a name, a group and a length. Because that storage and the enabled switch are
// static, each test starts from cleared entries, and the teardown turns the switch on again so
// that a test that stopped while it was off can't make later constructions throw.
class StatusCacheTest : public ::testing::Test {
protected:
    void SetUp() override { StatusCache::clear_all(); }
    void TearDown() override {
        StatusCache::set_enabled(true);
        StatusCache::clear_all();
    }
};

TEST_F(StatusCacheTest, HandlesOfOneEntryShareItsText) {
    StatusCache writer("DYNAMIC_TEXT_IS1", "overlay", 64);
    StatusCache reader("DYNAMIC_TEXT_IS1", "overlay", 64);
    StatusCache other_group("DYNAMIC_TEXT_IS1", "other", 64);
    EXPECT_EQ(reader.get(), "");
    writer.set("exposure 10 ms");
    EXPECT_EQ(reader.get(), "exposure 10 ms");
    EXPECT_EQ(other_group.get(), "");
    writer.set("");
    EXPECT_EQ(reader.get(), "");
}

struct ClipCase {
    std::size_t length;
    std::string text;
    std::string expected;
};

TEST_F(StatusCacheTest, SetClipsToTheLengthAtACharacterBoundary) {
    const std::string e_acute = "\xc3\xa9";       // 2 bytes
    const std::string euro = "\xe2\x82\xac";      // 3 bytes
    const std::string smile = "\xf0\x9f\x98\x80";  // 4 bytes
    // Lengths count bytes, and a character that doesn't fit whole is dropped. For "a" + e_acute +
    // "b" a length of 2 would cut the two-byte character, so only "a" remains, while 3 keeps both.
    const ClipCase cases[] = {
        {5, "hello world", "hello"},
        {3, "abc", "abc"},
        {1, "ab", "a"},
        {2, "a" + e_acute + "b", "a"},
        {3, "a" + e_acute + "b", "a" + e_acute},
        {2, euro + "x", ""},
        {3, euro + "x", euro},
        {4, "x" + smile, "x"},
        {5, "x" + smile, "x" + smile},
        {3, smile, ""},
    };
    for (const auto& c : cases) {
        StatusCache entry("clip", "test", c.length);
        entry.set(c.text);
        EXPECT_EQ(entry.get(), c.expected) << "length " << c.length << " text " << c.text;
    }
}

TEST_F(StatusCacheTest, EachHandleClipsToItsOwnLength) {
    StatusCache wide("TONEMAPPING_IS0", "overlay", 16);
    StatusCache narrow("TONEMAPPING_IS0", "overlay", 4);
    narrow.set("tone mapping on");
    // Clipping happens in set, with the length of the writing handle: narrow stores 4 bytes, and
    // wide reads those. The 15-byte text written through wide then comes back whole through
    // narrow.
    EXPECT_EQ(wide.get(), "tone");
    wide.set("tone mapping on");
    EXPECT_EQ(narrow.get(), "tone mapping on");
}

TEST_F(StatusCacheTest, ConstructionRefusesEmptyNamesZeroLengthAndSwitchedOffEntries) {
    EXPECT_THROW(StatusCache("", "group", 8), std::runtime_error);
    EXPECT_THROW(StatusCache("name", "", 8), std::runtime_error);
    EXPECT_THROW(StatusCache("name", "group", 0), std::runtime_error);
    StatusCache::set_enabled(false);
    EXPECT_THROW(StatusCache("name", "group", 8), std::runtime_error);
    StatusCache::set_enabled(true);
    EXPECT_NO_THROW(StatusCache("name", "group", 8));
}

TEST_F(StatusCacheTest, TakeChangesGivesEachEntryOnceWithItsCurrentText) {
    StatusCache a("a", "g", 8);
    StatusCache b("b", "g", 8);
    b.set("first");
    a.set("one");
    b.set("second");
    auto changes = StatusCache::take_changes();
    // Three writes give two changes. b comes first since it was written first, and its second
    // write replaced the text without moving it behind a.
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes[0].name, "b");
    EXPECT_EQ(changes[0].group, "g");
    EXPECT_EQ(changes[0].text, "second");
    EXPECT_EQ(changes[1].name, "a");
    EXPECT_EQ(changes[1].text, "one");
    EXPECT_TRUE(StatusCache::take_changes().empty());
    EXPECT_EQ(a.get(), "one");

    StatusCache::clear_all();
    // The handle outlives the clearing and reads an empty text.
    EXPECT_EQ(b.get(), "");
}

}  // namespace
