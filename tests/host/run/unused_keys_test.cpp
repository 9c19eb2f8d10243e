// Tests of the messages about configuration keys a block was given but did not read.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "run/unused_keys.h"

namespace {

using Lumenta::BlockConfiguration;
using nlohmann::json;

// `given` after a block that read `read`.
std::vector<std::string> messages_after_reading(const json& given, const std::vector<std::string>& read) {
    // `config` is const, so the record of what was read is kept through const calls.
    const BlockConfiguration config(given);
    for (const auto& key : read) {
        // `has` is called for its side effect: the result is dropped, but the key now counts as
        // read, and `unused_key_messages` reports by that record.
        config.has(key);
    }
    return host::unused_key_messages("blk", config);
}

TEST(UnusedKeys, NamesEachUnreadKeyWithTheNearestReadOneWhenItIsNear) {
    // `average_weight_map` is read and gives no message. `indoor.std` is read but not given, which
    // gives none either. The messages come in the sorted key order of a json object.
    const json given = {{"half_time_mapp", 1}, {"average_weight_map", 2}, {"wmap_delt", 3}, {"zzz", 4}};
    const auto messages =
        messages_after_reading(given, {"half_time_map", "average_weight_map", "wmap_delta", "indoor.std"});
    EXPECT_EQ(messages, (std::vector<std::string>{
                            "blk: configuration key 'half_time_mapp' is not used (did you mean 'half_time_map'?)",
                            "blk: configuration key 'wmap_delt' is not used (did you mean 'wmap_delta'?)",
                            "blk: configuration key 'zzz' is not used",  // nothing near
                        }));
}

TEST(UnusedKeys, SaysNothingWhenEveryKeyWasReadAndSuggestsNothingWhenNoneWas) {
    // Reading the dotted path "b.c" covers the outer key `b` as well.
    EXPECT_EQ(messages_after_reading({{"a", 1}, {"b", {{"c", 1}}}}, {"a", "b.c"}), std::vector<std::string>{});
    EXPECT_EQ(messages_after_reading({{"a", 1}}, {}),
              std::vector<std::string>{"blk: configuration key 'a' is not used"});
}

}  // namespace
