// A small per-thread cache of built light-source maps, keyed by the exact inputs of the map.
#include "analyzer/light_source_map_cache.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <utility>

namespace algos::common {

namespace {

// Bit patterns, so that -0 and +0 differ and a NaN matches only itself.
bool same_bits(const std::vector<float>& a, const std::vector<float>& b) {
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0);
}

}  // namespace

bool MapInputs::operator==(const MapInputs& other) const {
    return same_bits(wb_r, other.wb_r) && same_bits(wb_b, other.wb_b) && same_bits(std_dev, other.std_dev) &&
           same_bits(weight, other.weight) && std::memcmp(&wmap_delta, &other.wmap_delta, sizeof(float)) == 0;
}

LightSourceMapCache& LightSourceMapCache::of_this_thread() {
    // In the static TLS block of each thread (a few words), not in one allocated when the
    // plug-in is loaded: a host that unloads the plug-in before its threads end would
    // otherwise leave those threads pointing at TLS of an unmapped library, which the leak
    // checker of the sanitizers walks at exit.
    thread_local LightSourceMapCache cache __attribute__((tls_model("initial-exec")));
    return cache;
}

std::shared_ptr<const BuiltMap> LightSourceMapCache::find(const MapInputs& inputs) {
    const auto found =
        std::find_if(entries_.begin(), entries_.end(), [&](const Entry& entry) { return entry.inputs == inputs; });
    if (found == entries_.end()) {
        ++misses_;
        return nullptr;
    }
    ++hits_;
    std::rotate(entries_.begin(), found, std::next(found));
    return entries_.front().map;
}

void LightSourceMapCache::insert(MapInputs inputs, std::shared_ptr<const BuiltMap> map) {
    if (map->cells.size() > largest_cached_map) {
        return;
    }
    if (entries_.size() == capacity) {
        entries_.pop_back();
    }
    entries_.insert(entries_.begin(), Entry{std::move(inputs), std::move(map)});
}

void LightSourceMapCache::clear() {
    entries_.clear();
    hits_ = 0;
    misses_ = 0;
}

}  // namespace algos::common
