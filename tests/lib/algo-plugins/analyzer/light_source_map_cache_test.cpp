// Tests of the per-thread light-source map cache: exact reuse, misses on any changed input, bounds.
#include <cmath>
#include <cstddef>
#include <functional>
#include <limits>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "analyzer/light_source_map_cache.h"
#include "spectral_analyzer_test_block.h"

namespace {

using algos::common::BuiltMap;
using algos::common::LightSourceMapCache;
using algos::common::MapInputs;
using analyzer_test::LightSource;
using analyzer_test::make_analyzer;
using analyzer_test::TestAnalyzer;

std::vector<LightSource> two_sources() {
    return {{0.30f, 0.30f, 0.02f, 1.0f, "D55"}, {0.42f, 0.20f, 0.03f, 0.5f, "3000K"}};
}

MapInputs inputs_of(const std::vector<LightSource>& sources, float delta) {
    MapInputs inputs{{}, {}, {}, {}, delta};
    for (const LightSource& source : sources) {
        inputs.wb_r.push_back(source.r);
        inputs.wb_b.push_back(source.b);
        inputs.std_dev.push_back(source.std_dev);
        inputs.weight.push_back(source.weight);
    }
    return inputs;
}

std::shared_ptr<const BuiltMap> map_of_cells(std::size_t cells) {
    return std::make_shared<const BuiltMap>(
        BuiltMap{std::vector<float>(cells, 0.5f), {1.0f, 2.0f, 3.0f, 4.0f}, cells, 1});
}

// The map state of an analyzer, bit for bit.
struct MapState {
    std::vector<std::uint32_t> cells;
    std::vector<std::uint32_t> bounds;
    std::size_t shape_r;
    std::size_t shape_b;
    bool operator==(const MapState& other) const {
        return cells == other.cells && bounds == other.bounds && shape_r == other.shape_r && shape_b == other.shape_b;
    }
    bool operator!=(const MapState& other) const { return !(*this == other); }
};

MapState map_state(const TestAnalyzer& analyzer) {
    MapState state{{}, {}, analyzer.likelihood_map().shape_r, analyzer.likelihood_map().shape_b};
    for (const float cell : analyzer.likelihood_map().wmap) {
        state.cells.push_back(analyzer_test::bits(cell));
    }
    for (const float bound : analyzer.likelihood_map().map_bounds) {
        state.bounds.push_back(analyzer_test::bits(bound));
    }
    return state;
}

float next_up(float value) { return std::nextafter(value, std::numeric_limits<float>::infinity()); }

struct ChangedInput {
    const char* label;
    std::function<void(MapInputs&)> change;
};

void PrintTo(const ChangedInput& c, std::ostream* out) { *out << c.label; }

class MapCacheMiss : public testing::TestWithParam<ChangedInput> {};

// A key that differs in any input by the smallest step (or in its sign of zero) is another map.
TEST_P(MapCacheMiss, AnyChangedInputMisses) {
    LightSourceMapCache cache;
    const MapInputs original = inputs_of(two_sources(), 0.01f);
    cache.insert(original, map_of_cells(4));
    ASSERT_NE(cache.find(original.view()), nullptr);
    MapInputs changed = original;
    GetParam().change(changed);
    EXPECT_EQ(cache.find(changed.view()), nullptr);
    EXPECT_EQ(cache.hits(), 1u);
    EXPECT_EQ(cache.misses(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, MapCacheMiss,
    testing::Values(ChangedInput{"wb_r", [](MapInputs& in) { in.wb_r[1] = next_up(in.wb_r[1]); }},
                    ChangedInput{"wb_b", [](MapInputs& in) { in.wb_b[0] = next_up(in.wb_b[0]); }},
                    ChangedInput{"std", [](MapInputs& in) { in.std_dev[1] = next_up(in.std_dev[1]); }},
                    ChangedInput{"weight", [](MapInputs& in) { in.weight[0] = next_up(in.weight[0]); }},
                    ChangedInput{"wmap_delta", [](MapInputs& in) { in.wmap_delta = next_up(in.wmap_delta); }},
                    ChangedInput{"one source fewer", [](MapInputs& in) {
                                     in.wb_r.pop_back();
                                     in.wb_b.pop_back();
                                     in.std_dev.pop_back();
                                     in.weight.pop_back();
                                 }}),
    [](const testing::TestParamInfo<ChangedInput>& info) {
        std::string name = info.param.label;
        for (char& c : name) {
            c = c == ' ' ? '_' : c;
        }
        return name;
    });

// Keys are compared bit for bit: -0 is not +0, and a NaN input finds its own map.
TEST(MapCache, ComparesInputsBitForBit) {
    LightSourceMapCache cache;
    MapInputs key = inputs_of(two_sources(), 0.01f);
    key.wb_b[0] = 0.0f;
    key.weight[1] = std::numeric_limits<float>::quiet_NaN();
    cache.insert(key, map_of_cells(3));
    EXPECT_NE(cache.find(key.view()), nullptr);
    MapInputs negative_zero = key;
    negative_zero.wb_b[0] = -0.0f;
    EXPECT_EQ(cache.find(negative_zero.view()), nullptr);
}

TEST(MapCache, KeepsTheMostRecentEntriesUpToItsCapacity) {
    LightSourceMapCache cache;
    std::vector<MapInputs> keys;
    for (std::size_t i = 0; i <= LightSourceMapCache::capacity; ++i) {
        keys.push_back(inputs_of(two_sources(), 0.01f * static_cast<float>(i + 1)));
    }
    for (std::size_t i = 0; i < LightSourceMapCache::capacity; ++i) {
        cache.insert(keys[i], map_of_cells(i + 1));
    }
    ASSERT_NE(cache.find(keys[0].view()), nullptr);  // now the most recent; keys[1] is the least recent
    cache.insert(keys.back(), map_of_cells(9));
    EXPECT_EQ(cache.size(), LightSourceMapCache::capacity);
    EXPECT_EQ(cache.find(keys[1].view()), nullptr);
    const std::shared_ptr<const BuiltMap> kept = cache.find(keys[0].view());
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->cells.size(), 1u);
    ASSERT_NE(cache.find(keys.back().view()), nullptr);
    EXPECT_EQ(cache.find(keys.back().view())->cells.size(), 9u);
}

TEST(MapCache, DoesNotKeepAMapLargerThanItsBound) {
    LightSourceMapCache cache;
    const MapInputs key = inputs_of(two_sources(), 0.01f);
    cache.insert(key, map_of_cells(LightSourceMapCache::largest_cached_map + 1));
    EXPECT_EQ(cache.size(), 0u);
    EXPECT_EQ(cache.find(key.view()), nullptr);
}

// A second analyzer of the same light sources and step reuses the map; it equals a map built
// with an empty cache bit for bit, and so does the debug count map's size.
TEST(MapCache, AnalyzerReusesAMapIdenticalToAFreshBuild) {
    LightSourceMapCache& cache = LightSourceMapCache::of_this_thread();
    cache.clear();
    const nlohmann::json debug_on = {{"wmap_delta", 0.005}, {"imagetool_debug", true}};
    const auto built = make_analyzer(two_sources(), debug_on);
    const std::uint64_t hits_after_build = cache.hits();
    const auto reused = make_analyzer(two_sources(), debug_on);
    EXPECT_EQ(cache.hits(), hits_after_build + 1);
    EXPECT_EQ(map_state(*reused), map_state(*built));
    EXPECT_EQ(reused->likelihood_map().wmap_count, std::vector<float>(reused->likelihood_map().wmap.size(), 0.0f));
    EXPECT_GT(reused->likelihood_map().wmap.size(), 1000u);

    cache.clear();
    const auto fresh = make_analyzer(two_sources(), debug_on);
    EXPECT_EQ(cache.hits(), 0u);
    EXPECT_EQ(map_state(*fresh), map_state(*built));
}

// A hit shares the cached map rather than copying it, and an analyzer's map outlives the
// cache's entry: emptying the cache leaves every analyzer's map as it was.
TEST(MapCache, AnalyzersShareOneMapThatOutlivesTheCache) {
    LightSourceMapCache& cache = LightSourceMapCache::of_this_thread();
    cache.clear();
    const nlohmann::json step = {{"wmap_delta", 0.005}};
    const auto first = make_analyzer(two_sources(), step);
    const auto second = make_analyzer(two_sources(), step);
    EXPECT_EQ(second->likelihood_map().wmap.data(), first->likelihood_map().wmap.data());
    const MapState before = map_state(*first);
    cache.clear();
    const auto third = make_analyzer(two_sources(), step);
    EXPECT_NE(third->likelihood_map().wmap.data(), first->likelihood_map().wmap.data());
    EXPECT_EQ(map_state(*first), before);
    EXPECT_EQ(map_state(*second), before);
    EXPECT_EQ(map_state(*third), before);
}

// Changing one light source or the step builds anew: the map is that of a fresh build.
TEST(MapCache, AnalyzerWithAChangedInputBuildsItsOwnMap) {
    LightSourceMapCache& cache = LightSourceMapCache::of_this_thread();
    cache.clear();
    const auto first = make_analyzer(two_sources(), {{"wmap_delta", 0.005}});
    std::vector<LightSource> moved = two_sources();
    moved[1].b = next_up(moved[1].b);
    const auto other_source = make_analyzer(moved, {{"wmap_delta", 0.005}});
    const auto other_step = make_analyzer(two_sources(), {{"wmap_delta", 0.0050001}});
    EXPECT_EQ(cache.hits(), 0u);
    EXPECT_EQ(cache.misses(), 3u);
    EXPECT_NE(map_state(*other_step), map_state(*first));

    cache.clear();
    const auto fresh = make_analyzer(moved, {{"wmap_delta", 0.005}});
    EXPECT_EQ(map_state(*other_source), map_state(*fresh));
}

// Each thread has its own cache: a map built on one thread is not found on another.
TEST(MapCache, IsPerThread) {
    LightSourceMapCache::of_this_thread().clear();
    const auto built = make_analyzer(two_sources(), {{"wmap_delta", 0.005}});
    std::uint64_t other_thread_hits = 1;
    std::thread([&] {
        const auto other = make_analyzer(two_sources(), {{"wmap_delta", 0.005}});
        other_thread_hits = LightSourceMapCache::of_this_thread().hits();
    }).join();
    EXPECT_EQ(other_thread_hits, 0u);
}

// Maps shared between analyzers stay whole when the analyzers live and die on other threads
// than the one that built them, while those threads build and share maps of their own (and
// the one grey-world cell): what the tuner's threads do with their fresh pipelines.
TEST(MapCache, SharedMapsOutliveTheirThreadsAndAreReleasedOnOthers) {
    LightSourceMapCache::of_this_thread().clear();
    const nlohmann::json step = {{"wmap_delta", 0.005}};
    auto built_here = make_analyzer(two_sources(), step);
    const MapState expected = map_state(*built_here);
    const MapState grey_world = map_state(*make_analyzer({}, step));
    constexpr int threads = 4;
    std::vector<std::unique_ptr<TestAnalyzer>> built_there(threads);
    std::vector<MapState> seen(threads);
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
            for (int i = 0; i < 20; ++i) {
                const auto shared = make_analyzer(two_sources(), step);
                const auto grey = make_analyzer({}, step);
                EXPECT_EQ(map_state(*grey), grey_world);
                built_there[t] = make_analyzer(two_sources(), step);
            }
            seen[t] = map_state(*built_there[t]);
            EXPECT_EQ(map_state(*built_here), expected);  // read while other threads share their own maps
        });
    }
    for (std::thread& worker : workers) {
        worker.join();
    }
    built_here.reset();
    for (int t = 0; t < threads; ++t) {
        EXPECT_EQ(seen[t], expected);
        EXPECT_EQ(map_state(*built_there[t]), expected);  // its thread and that thread's cache are gone
    }
}

// The map-bound checks run on every rebuild, also when the map of the same inputs is cached.
TEST(MapCache, ShorterListsAreRefusedAlsoWhenTheMapIsCached) {
    LightSourceMapCache::of_this_thread().clear();
    auto analyzer = make_analyzer(two_sources(), {{"wmap_delta", 0.005}});
    const MapState before = map_state(*analyzer);
    algos::common::LightSourceSet shortened = analyzer_test::set_of(two_sources());
    shortened.std_dev.pop_back();
    EXPECT_THROW(analyzer->set_light_sources(shortened), std::invalid_argument);
    EXPECT_EQ(map_state(*analyzer), before);
}

}  // namespace
