// A small per-thread cache of built light-source maps, keyed by the exact inputs of the map.
#include "analyzer/light_source_map_cache.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <utility>

namespace algos::common {

namespace {

bool same_bits(const float* a, const float* b, std::size_t n) {
    return n == 0 || std::memcmp(a, b, n * sizeof(float)) == 0;
}

std::vector<float> first(const float* list, std::size_t n) { return std::vector<float>(list, list + n); }

}  // namespace

bool MapInputsView::operator==(const MapInputsView& other) const {
    return n == other.n && std::memcmp(&wmap_delta, &other.wmap_delta, sizeof(float)) == 0 &&
           same_bits(wb_r, other.wb_r, n) && same_bits(wb_b, other.wb_b, n) && same_bits(std_dev, other.std_dev, n) &&
           same_bits(weight, other.weight, n);
}

MapInputs MapInputs::copy_of(const MapInputsView& view) {
    return {first(view.wb_r, view.n), first(view.wb_b, view.n), first(view.std_dev, view.n), first(view.weight, view.n),
            view.wmap_delta};
}

MapInputsView MapInputs::view() const {
    return {wb_r.data(), wb_b.data(), std_dev.data(), weight.data(), wb_r.size(), wmap_delta};
}

LightSourceMapCache& LightSourceMapCache::of_this_thread() {
    // In the static TLS block of each thread (a few words), not in one allocated when the
    // plug-in is loaded: a host that unloads the plug-in before its threads end would
    // otherwise leave those threads pointing at TLS of an unmapped library, which the leak
    // checker of the sanitizers walks at exit.
    thread_local LightSourceMapCache cache __attribute__((tls_model("initial-exec")));
    return cache;
}

std::shared_ptr<const BuiltMap> LightSourceMapCache::find(const MapInputsView& inputs) {
    const auto found = std::find_if(entries_.begin(), entries_.end(),
                                    [&](const Entry& entry) { return entry.inputs.view() == inputs; });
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
