// A small per-thread cache of built light-source maps, keyed by the exact inputs of the map.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace algos::common {

// Everything a light-source map is computed from, as views of the lists it is built from: the
// first n entries of the four float lists (n being the number of names) and the grid step.
// Looking a map up this way copies no list.
struct MapInputsView {
    const float* wb_r;
    const float* wb_b;
    const float* std_dev;
    const float* weight;
    std::size_t n;
    float wmap_delta;

    // Bit for bit: -0 and +0 differ, and a NaN matches only itself.
    bool operator==(const MapInputsView& other) const;
};

// The same inputs as lists of their own (each n entries long), kept as the key of a map.
struct MapInputs {
    std::vector<float> wb_r;
    std::vector<float> wb_b;
    std::vector<float> std_dev;
    std::vector<float> weight;
    float wmap_delta;

    static MapInputs copy_of(const MapInputsView& view);
    // The four lists must be of one length.
    MapInputsView view() const;
};

// A built map: its cells, the cell centres of its bounds (1/512 scale) and its shape. Never
// changed once built, so analyzers and the cache share one map, also across threads.
struct BuiltMap {
    std::vector<float> cells;
    std::array<float, 4> bounds;
    std::size_t shape_r;
    std::size_t shape_b;
};

// Maps built recently on this thread, most recent first. Building a map takes one exponential
// per light source and cell; a fresh pipeline per still would otherwise rebuild the same map
// for every still. Bounded in entries and in the size of a map it keeps, so its memory stays
// small; per thread, so the plug-in needs no lock. A hit hands out the map itself, shared, not a
// copy of it; a map dropped from the cache lives on in the analyzers that hold it.
class LightSourceMapCache {
public:
    static constexpr std::size_t capacity = 4;                   // entries kept
    static constexpr std::size_t largest_cached_map = 1u << 20;  // cells; larger maps are not kept

    // The cache of the calling thread.
    static LightSourceMapCache& of_this_thread();

    // The map built from `inputs`, or null; a hit becomes the most recent entry.
    std::shared_ptr<const BuiltMap> find(const MapInputsView& inputs);
    // Keeps `map` as the most recent entry, dropping the least recent one when full.
    void insert(MapInputs inputs, std::shared_ptr<const BuiltMap> map);
    void clear();

    std::size_t size() const { return entries_.size(); }
    std::uint64_t hits() const { return hits_; }
    std::uint64_t misses() const { return misses_; }

private:
    struct Entry {
        MapInputs inputs;
        std::shared_ptr<const BuiltMap> map;
    };

    std::vector<Entry> entries_;
    std::uint64_t hits_ = 0;
    std::uint64_t misses_ = 0;
};

}  // namespace algos::common
