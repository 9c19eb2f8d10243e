// Randomised robustness test: blocks built from mutated configurations and fed random port values never crash.
#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <iostream>
#include <limits>
#include <memory>
#include <streambuf>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "awb/awb.h"
#include "awb/awb_test_config.h"
#include "block_harness.h"
#include "overlay/debug_overlay.h"
#include "lumenta_algo_tools/debug_data.h"
#include "lumenta_algo_tools/log.h"
#include "lumenta_algo_tools/status_cache.h"
#include "lumenta_util/atomic_file.h"
#include "file_writer/runtime_file_writer.h"
#include "lux/lux_mode_switch.h"
#include "sensor/sensor_output_adapter.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// splitmix64: a fixed seed gives the same run on every platform.
class Rng {
public:
    explicit Rng(std::uint64_t seed) : state_(seed) {}

    // Only the counter in state_ advances, by an odd constant, so it passes through all 2^64
    // values before it repeats. The mixing works on the copy z, and the unsigned products wrap by
    // definition.
    std::uint64_t next() {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Uniform enough below n (n > 0); the modulo bias does not matter here.
    std::size_t below(std::size_t n) { return static_cast<std::size_t>(next() % n); }
    // below(100) yields 0 to 99, so 0 percent is never true and 100 percent always is. A call uses
    // up one draw whatever the outcome, so a call added anywhere shifts all later values of a
    // seeded run.
    bool chance(int percent) { return below(100) < static_cast<std::size_t>(percent); }
    std::uint32_t u32() { return static_cast<std::uint32_t>(next()); }
    // In [-2, 2).
    double small_real() { return static_cast<double>(next() >> 11) * 0x1p-53 * 4.0 - 2.0; }

    template <typename T>
    const T& pick(const std::vector<T>& values) {
        // `values` must not be empty, since below(0) would divide by zero. The result refers into
        // `values`, so callers with a local pool have to copy it before the pool goes out of
        // scope.
        return values[below(values.size())];
    }

private:
    std::uint64_t state_;
};

// Serves as text inside configurations and as values for string in-ports. It includes the empty
// string and an upper-case twin of its first entry.
const std::vector<std::string> mode_names = {"auto_indoor",   "auto_outdoor", "hold",         "manual",
                                             "fixed_outdoor1", "fixed_outdoor2", "fixed_indoor", "fixed_fluor1",
                                             "fixed_fluor2",  "",             "AUTO_INDOOR",  "unknown"};
const std::vector<std::string> illuminant_names = {"D55", "D65", "3000K", "F11", "F12", "", "d55"};

// The six kinds are equally likely. The strings end up as configuration values, object keys, port
// values and debug values, so no kind may be assumed to suit the place where it lands.
std::string random_string(Rng& rng) {
    switch (rng.below(6)) {
        case 0:
            return rng.pick(mode_names);
        case 1:
            return rng.pick(illuminant_names);
        case 2:
            // One letter repeated 1 to 3000 times, for code that copies names into buffers or
            // paths.
            return std::string(1 + rng.below(3000), static_cast<char>('a' + rng.below(26)));
        case 3:
            // A json value stores these bytes unchecked; it is dump(), with its default strict
            // handling, that throws on them.
            return "\xff\xfe\xc3";  // not UTF-8
        case 4:
            // The number can reach 4294967295, which is beyond int where it is read as a width.
            return "{k:" + std::to_string(rng.u32()) + "}";
        default:
            return "x/y";
    }
}

// Numbers at the edges of int, float and double, and some ordinary ones.
json random_number(Rng& rng) {
    // Thirteen of the sixteen outcomes are fixed edge values, the other three give a real in [-2,
    // 2). The C++ type of the returned value decides the JSON kind: 0 becomes an integer, 0.0
    // further down a floating-point number.
    switch (rng.below(16)) {
        case 0:
            return 0;
        case 1:
            return -1;
        case 2:
            return 1;
        case 3:
            // Finite as a double but above the largest float, about 3.4028e38, so a narrowing to
            // float has to cope with it. The 3.4e38 below still fits.
            return 1e39;
        case 4:
            return -1e39;
        case 5:
            return 3.4e38;
        case 6:
            return INT_MAX;
        case 7:
            return INT_MIN;
        case 8:
            return std::numeric_limits<std::int64_t>::max();
        case 9:
            // Stored as an unsigned JSON integer; it does not fit std::int64_t, unlike the value
            // of the case before.
            return std::numeric_limits<std::uint64_t>::max();
        case 10:
            return 1e300;
        case 11:
            return 1e-3;
        case 12:
            return 0.0;
        default:
            return rng.small_real();
    }
}

json random_list(Rng& rng) {
    json list = json::array();
    // One list in ten is long, 200 to 999 elements; the others have 0 to 7, so empty lists are
    // common.
    const std::size_t length = rng.chance(10) ? 200 + rng.below(800) : rng.below(8);
    // Drawn once per list and not per element, so that a list can be uniform and get past a check
    // of its element types.
    const std::size_t kind = rng.below(4);
    for (std::size_t i = 0; i < length; ++i) {
        switch (kind) {
            case 0:
                list.push_back(random_number(rng));
                break;
            case 1:
                // small_real() in [-2, 2) maps to [-0.7, 1.3), so many of the values fall between
                // 0 and 1 and some just outside.
                list.push_back(rng.small_real() * 0.5 + 0.3);
                break;
            case 2:
                list.push_back(random_string(rng));
                break;
            default:  // mixed kinds
                list.push_back(rng.chance(50) ? json(random_number(rng)) : json(rng.chance(50)));
                break;
        }
    }
    return list;
}

json random_value(Rng& rng, int depth) {
    // Objects, the seventh kind, are possible only while depth is positive. Each nested value gets
    // depth - 1, which bounds the recursion. Numbers own two of the cases and are twice as likely
    // as any other kind.
    switch (rng.below(depth > 0 ? 7 : 6)) {
        case 0:
            return nullptr;
        case 1:
            return rng.chance(50);
        case 2:
        case 3:
            return random_number(rng);
        case 4:
            return random_string(rng);
        case 5:
            return random_list(rng);
        default: {
            json object = json::object();
            for (std::size_t i = rng.below(4); i > 0; --i) {
                // A repeated key overwrites the earlier entry, so the object may end up with fewer
                // members than the loop has rounds. The cut to 8 bytes leaves shorter strings, the
                // empty one included, as they are.
                object[random_string(rng).substr(0, 8)] = random_value(rng, depth - 1);
            }
            return object;
        }
    }
}

// Every member and element of `node`, depth first, including nested ones.
void collect_nodes(json& node, std::vector<json*>& nodes) {
    if (!node.is_structured()) {
        return;
    }
    for (auto& child : node) {
        // The pointers lead into the tree itself and hold only until a container above them
        // changes. The root is not added, so a caller that picks from `nodes` cannot replace it.
        nodes.push_back(&child);
        collect_nodes(child, nodes);
    }
}

// Drops, replaces or resizes one random member or element of `tree`.
void mutate_once(json& tree, Rng& rng) {
    // Collected afresh on each call, because the previous mutation may have freed or moved nodes.
    std::vector<json*> nodes;
    collect_nodes(tree, nodes);
    if (nodes.empty()) {
        // An empty root offers nothing to pick, so it gains a member instead. Indexing by a key
        // needs an object or null here, which holds because callers pass objects.
        tree["extra"] = random_value(rng, 1);
        return;
    }
    json& node = *rng.pick(nodes);
    switch (rng.below(5)) {
        case 0:
            node = random_number(rng);
            break;
        case 1:
            node = random_value(rng, 1);
            break;
        case 2: {  // drop: erase from the parent object
            // The root joins the list only after the pick: it can be found as a parent but cannot
            // be the node that is dropped.
            nodes.push_back(&tree);
            for (json* parent : nodes) {
                if (parent->is_object()) {
                    for (auto it = parent->begin(); it != parent->end(); ++it) {
                        // Compares addresses and not values, since an equal value may well occur
                        // elsewhere in the tree.
                        if (&*it == &node) {
                            parent->erase(it);
                            // The erase has destroyed `node` and invalidated `it`, and `nodes` may
                            // now hold dangling pointers, so nothing may be touched after it.
                            return;
                        }
                    }
                }
            }
            // Reached when no object holds the node, so its parent is an array. The array keeps
            // its length and gets a null in that place.
            node = nullptr;  // an array element
            break;
        }
        case 3:  // lists get shorter, longer or empty, so their lengths no longer match
            if (node.is_array()) {
                // Gives 0 to size + 2: a list of three ends up with 0 to 5 elements, and now and
                // then with the three it had.
                const std::size_t length = rng.below(node.size() + 3);
                while (node.size() > length) {
                    node.erase(node.size() - 1);
                }
                while (node.size() < length) {
                    // Growth repeats the first element, so the kind of the elements stays the
                    // same; an empty list starts with 0.3. The conditional yields a temporary
                    // copy, so push_back does not read from the array it is enlarging.
                    node.push_back(node.empty() ? json(0.3) : node[0]);
                }
            } else {
                node = json::array();
            }
            break;
        default:
            node = random_list(rng);
            break;
    }
}

// `tree` with up to `max_mutations` random mutations; the root stays an object.
json mutated(json tree, Rng& rng, int max_mutations) {
    // The count runs from 0 to max_mutations inclusive. With a limit of 2 a third of the trees
    // stay as they were, with a limit of 1 half of them, which gives blocks a fair chance to be
    // built.
    for (std::size_t i = rng.below(static_cast<std::size_t>(max_mutations) + 1); i > 0; --i) {
        mutate_once(tree, rng);
    }
    return tree;
}

float random_float(Rng& rng) {
    const std::vector<float> pool = {0.0f,    -0.0f, 1.0f, -1.0f, 1023.0f, 4095.0f, 64.0f, 1e-30f,
                                     3.4e38f, -3.4e38f, std::numeric_limits<float>::infinity(),
                                     -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()};
    // Three draws in ten are ordinary values in [-200, 200). The rest come from the pool, where
    // three of thirteen entries are not finite, so about one value in six is an infinity or NaN.
    return rng.chance(30) ? static_cast<float>(rng.small_real() * 100.0) : rng.pick(pool);
}

std::vector<float> random_floats(Rng& rng) {
    // Empty in 30 percent of the calls, one element in 35 and two to five in the other 35. Lists
    // made by separate calls therefore often differ in length.
    std::vector<float> values(rng.chance(30) ? 0 : rng.chance(50) ? 1 : 2 + rng.below(4));
    for (float& v : values) {
        v = random_float(rng);
    }
    return values;
}

std::int32_t random_int(Rng& rng) {
    const std::vector<std::int32_t> pool = {INT_MIN, INT_MAX, -1, 0, 1, 50, 100, 101, 180, 90, 9999, 10000, 5000};
    // One draw in five is any 32-bit pattern, the others come from the pool of limits and round
    // values.
    return rng.chance(20) ? static_cast<std::int32_t>(rng.u32()) : rng.pick(pool);
}

std::uint32_t random_u32(Rng& rng) {
    const std::vector<std::uint32_t> pool = {0, 1, 170, 171, 300, 512, 1000, 2047, 0x80000000u, 0xFFFFFFFFu};
    // 40 percent lie in 0 to 599, 18 percent (30 of the remaining 60) are any 32-bit value and 42
    // percent come from the pool.
    return rng.chance(40) ? static_cast<std::uint32_t>(rng.below(600)) : rng.chance(30) ? rng.u32() : rng.pick(pool);
}

// Random port values; the statistics grid is remembered so that weight maps often fit it.
class PortValues {
public:
    explicit PortValues(Rng& rng) : rng_(rng) {}

    block_stat stats() {
        const std::vector<std::uint32_t> sides = {0, 1, 2, 3, 8, 16, 64, 65535, 65536, 0xFFFFFFFFu};
        // Sides of 0 to 16 are the usual case; the pool adds sides whose products no longer fit 32
        // bits. Both are kept in members because weights() sizes its map from them.
        width_ = rng_.chance(60) ? static_cast<std::uint32_t>(rng_.below(17)) : rng_.pick(sides);
        height_ = rng_.chance(60) ? static_cast<std::uint32_t>(rng_.below(17)) : rng_.pick(sides);
        // Widened before the product with the height: 4 x 65536 x 65536 is 2^34, which 32-bit
        // arithmetic would reduce to 0.
        const std::uint64_t values = 4 * std::uint64_t{width_} * height_;
        block_stat stats;
        stats.width = width_;
        stats.height = height_;
        // The buffer matches the grid in most cases, but only for grids of up to 16384 values,
        // which also keeps the allocation small. Otherwise it holds 0 to 69 values, whatever the
        // width and height say.
        stats.blocks.data.resize(values <= 4 * 64 * 64 && rng_.chance(70) ? values : rng_.below(70));
        for (std::uint32_t& v : stats.blocks.data) {
            v = random_u32(rng_);
        }
        // The size field is drawn apart from the buffer, so it may be zero, agree with the grid or
        // the buffer, or claim far more than there is. A block has to check all of them against
        // each other.
        switch (rng_.below(5)) {
            case 0:
                stats.blocks.size = 0;
                break;
            case 1:
                stats.blocks.size = static_cast<std::uint32_t>(values);  // wraps for huge grids
                break;
            case 2:
                stats.blocks.size = static_cast<std::uint32_t>(stats.blocks.data.size());
                break;
            case 3:
                stats.blocks.size = 0xFFFFFFFFu;
                break;
            default:
                stats.blocks.size = random_u32(rng_);
                break;
        }
        return stats;
    }

    weight_map weights() {
        weight_map map;
        // Built from the grid of the latest stats() call; before the first one the grid is 0 x 0.
        // For a width of 0xFFFFFFFF, width_ + 1 wraps to 0.
        const std::vector<std::uint32_t> strides = {0, 1, width_, width_ + 1, 0xFFFFFFFFu, 0x80000000u};
        map.stride = rng_.chance(80) ? rng_.pick(strides) : rng_.u32();
        const std::uint64_t cells = std::uint64_t{width_} * height_;
        const std::uint64_t strided = std::uint64_t{map.stride} * height_;
        std::size_t bytes = rng_.below(300);
        // Picks between a map packed by width and one laid out by stride. For 16 x 8 cells with a
        // stride of 17 that is 128 or 136 bytes. Above 65536 bytes neither is used, and the random
        // length of 0 to 299 stays.
        if (rng_.chance(40) && cells <= 65536) {
            bytes = static_cast<std::size_t>(cells);
        } else if (rng_.chance(40) && strided <= 65536) {
            bytes = static_cast<std::size_t>(strided);
        }
        map.map.resize(bytes);
        for (std::uint8_t& b : map.map) {
            // Full weight is made frequent; 256 as the bound lets the other draws reach 255 too.
            b = static_cast<std::uint8_t>(rng_.chance(30) ? 255 : rng_.below(256));
        }
        return map;
    }

    sensor_raw_properties raw_properties() {
        // The list members are drawn in order, since braces evaluate from left to right. The empty
        // one is white_level, which holds integers and is filled below with random_int().
        sensor_raw_properties raw{random_floats(rng_), random_floats(rng_), {}, random_floats(rng_),
                                  random_floats(rng_), random_floats(rng_), random_floats(rng_), random_floats(rng_)};
        // Empty, one level or two to four, drawn apart from the lengths of the float lists, so the
        // per-exposure lists need not agree.
        raw.white_level.resize(rng_.chance(30) ? 0 : rng_.chance(50) ? 1 : 2 + rng_.below(3));
        for (std::int32_t& v : raw.white_level) {
            v = random_int(rng_);
        }
        return raw;
    }

    // Mostly forward in time, sometimes backwards or to the ends of the range.
    frame_timestamp timestamp() {
        const std::vector<std::int64_t> steps = {0, 1, 33333, 1000000, -33333, -1};
        // The clock stays at the chosen end until a later call moves it. From the maximum a step
        // of 1 lands on the minimum, so a block sees differences between frames that do not fit 64
        // bits.
        if (rng_.chance(5)) {
            time_us_ = rng_.chance(50) ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
        } else if (rng_.chance(3)) {
            time_us_ = 0;
        } else {
            // Steps wrap around instead of overflowing.
            time_us_ = static_cast<std::int64_t>(static_cast<std::uint64_t>(time_us_) +
                                                 static_cast<std::uint64_t>(rng_.pick(steps)));
        }
        return {time_us_, random_int(rng_)};
    }

    sensor_exposure exposure() { return {random_float(rng_), random_floats(rng_)}; }

    // Delivers a random value of the right type to the in-port `port` of `type`.
    void push(Lumenta::Block& block, const std::string& port, const std::string& type) {
        using Lumenta::DatatypeOf;
        // Dispatches on the datatype name that the block itself reports for the port, so a block
        // with new in-ports is fed without a change here as long as their types are listed.
        if (type == DatatypeOf<block_stat>::value) {
            lumenta_test::push(block, port, stats());
        } else if (type == DatatypeOf<weight_map>::value) {
            lumenta_test::push(block, port, weights());
        } else if (type == DatatypeOf<sensor_raw_properties>::value) {
            lumenta_test::push(block, port, raw_properties());
        } else if (type == DatatypeOf<frame_timestamp>::value) {
            lumenta_test::push(block, port, timestamp());
        } else if (type == DatatypeOf<std::int32_t>::value) {
            lumenta_test::push(block, port, random_int(rng_));
        } else if (type == DatatypeOf<float>::value) {
            lumenta_test::push(block, port, random_float(rng_));
        } else if (type == DatatypeOf<std::string>::value) {
            // Mostly names from the list, so that string ports often receive something usable; the
            // rest is arbitrary text.
            lumenta_test::push(block, port, rng_.chance(80) ? rng_.pick(mode_names) : random_string(rng_));
        } else if (type == DatatypeOf<bool>::value) {
            lumenta_test::push(block, port, rng_.chance(50));
        } else if (type == DatatypeOf<sensor_exposure>::value) {
            lumenta_test::push(block, port, exposure());
        } else {
            // A port type without a branch fails the test instead of leaving the port silently
            // unfed.
            ADD_FAILURE() << "no random values for port " << port << " of type " << type;
        }
    }

private:
    // The same generator that exercise() draws configurations from, so one seed fixes both. It has
    // to outlive this object.
    Rng& rng_;
    // Grid of the latest stats() call, read by weights().
    std::uint32_t width_ = 0;
    std::uint32_t height_ = 0;
    std::int64_t time_us_ = 0;
};

// Discards what is written to std::cerr while it lives (the analyzer reports long lists there).
class SilencedCerr {
public:
    // discard_ is declared before previous_ and so already exists when std::cerr is pointed at it.
    // rdbuf() returns the buffer that was in use, which the destructor needs.
    SilencedCerr() : previous_(std::cerr.rdbuf(&discard_)) {}
    // Runs before the members are destroyed, so std::cerr has its old buffer back while discard_
    // is still alive.
    ~SilencedCerr() { std::cerr.rdbuf(previous_); }
    SilencedCerr(const SilencedCerr&) = delete;
    SilencedCerr& operator=(const SilencedCerr&) = delete;

private:
    struct Discard : std::streambuf {
        // The buffer has no put area, so each character arrives here. Returning it reports
        // success, and std::cerr sets no error bit.
        int overflow(int c) override { return c; }
    };
    Discard discard_;
    std::streambuf* previous_;
};

// How often each step succeeded, refused with a std::exception, or threw anything else.
struct Tally {
    // built + refused_builds equals the iterations, and runs + refused_runs the steps taken by
    // built blocks.
    int built = 0;
    int refused_builds = 0;
    int runs = 0;
    int refused_runs = 0;
    int reconfigured = 0;
    int refused_reconfigures = 0;
};

// Runs `step`; true when it returned. A std::exception is a refusal; anything else fails the test.
bool attempt(const std::function<void()>& step, const char* what, int iteration) {
    try {
        step();
        return true;
    } catch (const std::exception&) {
        // The message is dropped on purpose: refusing bad input is allowed, and the callers only
        // count it.
        return false;
    } catch (...) {
        // Recorded as a failure but still returned as false, so it also counts as refused and the
        // driver goes on with the next step.
        ADD_FAILURE() << what << " threw something that is not a std::exception, iteration " << iteration;
        return false;
    }
}

// What the driver needs of one block type.
struct BlockKind {
    // Called outside attempt(), so an exception from a generator ends the test instead of passing
    // for a refusal by the block.
    std::function<json(Rng&, int)> config;  // a mutated configuration for an iteration
    std::function<std::unique_ptr<Lumenta::Block>(const json&, int)> make;
    // This hook and the two after_ hooks may stay empty, as exercise() tests them before the call.
    // config and make have to be set.
    std::function<void(Rng&)> before_run;           // random process state the block reads
    std::function<void(Lumenta::Block&)> after_run;  // checks on what a successful run published
    std::function<void(int)> after_destruction;
    int push_percent = 40;  // chance of a new value on each in-port before a run
};

// Builds, feeds, runs, reconfigures and destroys blocks of one kind, `iterations` times.
Tally exercise(const BlockKind& kind, std::uint64_t seed, int iterations) {
    // Declared before `values`, which keeps a reference to it.
    Rng rng(seed);
    PortValues values(rng);
    awb_test::ScopedSteadyClock clock;
    lumenta_test::LogCapture log;
    Tally tally;
    for (int i = 0; i < iterations; ++i) {
        const json config = kind.config(rng, i);
        std::unique_ptr<Lumenta::Block> block;
        // If make throws, the assignment does not happen and `block` stays null; the reset and the
        // destruction hook below still run.
        if (!attempt([&] { block = kind.make(config, i); }, "construction", i)) {
            ++tally.refused_builds;
        } else {
            ++tally.built;
            // What the first reconfigure() receives as the configuration the block had so far.
            Lumenta::BlockConfiguration previous(config);
            for (std::size_t step = 1 + rng.below(10); step > 0; --step) {
                for (const Lumenta::PortInfo& port : block->get_inports_info()) {
                    // Each port is decided separately, so a run may see all, some or none of its
                    // inputs renewed, and the first run may find ports that were never fed.
                    if (rng.chance(kind.push_percent)) {
                        values.push(*block, port.name, port.datatype);
                    }
                }
                if (kind.before_run) {
                    kind.before_run(rng);
                }
                if (attempt([&] { lumenta_test::run(*block); }, "run", i)) {
                    ++tally.runs;
                    if (kind.after_run) {
                        // Only after a run that returned: a refused run makes no promise about its
                        // outputs.
                        kind.after_run(*block);
                    }
                } else {
                    ++tally.refused_runs;
                }
                // Time is moved by hand, so the loop does not wait: 33 ms after nine steps in ten,
                // 2 s after the others.
                clock.advance(std::chrono::milliseconds(rng.chance(10) ? 2000 : 33));
                if (rng.chance(8)) {
                    Lumenta::BlockConfiguration next(kind.config(rng, i));
                    const bool done = attempt([&] { block->reconfigure(next, previous); }, "reconfigure", i);
                    // Both operands are int lvalues, so the conditional names one of the two
                    // counters and ++ changes that one.
                    ++(done ? tally.reconfigured : tally.refused_reconfigures);
                    previous = next;
                }
            }
        }
        // The block has to be gone before the hook runs, since the hook looks at, or removes,
        // files the block may hold until its destructor.
        block.reset();
        if (kind.after_destruction) {
            kind.after_destruction(i);
        }
        log.take();
    }
    return tally;
}

// These stores belong to the process and not to a block, so they are emptied before and after each
// test; otherwise one test's values would reach the blocks of the next.
void reset_debug_state() {
    DebugData::enabled = true;
    StatusCache::set_enabled(true);
    DebugDataInternal::get_instance().clear();
    StatusCache::clear_all();
}

// The members are built before SetUp() and destroyed after TearDown(), so the store and the
// silenced std::cerr cover the whole test.
class BlockRobustness : public testing::Test {
protected:
    // Captured lines are not printed either.
    void SetUp() override {
        reset_debug_state();
        Lumenta::set_log_threshold(-1);
    }
    void TearDown() override {
        Lumenta::set_log_threshold(4);
        reset_debug_state();
    }

    // Enough blocks succeed and fail that both paths are exercised.
    static void expect_coverage(const Tally& tally) {
        // Requires that roughly more than a fifth of the blocks are built: of 1000, 200 against
        // 800 / 4 = 200 fails, while 201 against 799 / 4 = 199 passes.
        EXPECT_GT(tally.built, tally.refused_builds / 4) << "too few blocks built";
        EXPECT_GT(tally.refused_builds, 0) << "no configuration was refused";
        // Holds only if a built block returns from more than one run on average.
        EXPECT_GT(tally.runs, tally.built) << "too few runs returned";
        EXPECT_GT(tally.reconfigured + tally.refused_reconfigures, 0);
    }

    lumenta_test::ScopedPStore store;
    SilencedCerr silenced_cerr;
};

// A unique AWB name for the iterations that write dump files under /tmp.
std::string dump_block_name(int iteration) {
    // The process id keeps test processes that run side by side apart, the iteration keeps the
    // blocks of one run apart.
    return "lumenta-robust-" + std::to_string(::getpid()) + "-" + std::to_string(iteration);
}

// Iterations 7, 57, 107 and so on, 20 in a run of 1000. Configuration, name and clean-up all ask
// this function, so they agree on which iterations write.
bool dumps_files(int iteration) { return iteration % 50 == 7; }

void remove_dump_files(int iteration) {
    const std::string stem = "/tmp/" + dump_block_name(iteration);
    for (const char* suffix : {"_stat", "_names"}) {
        // With an error code, remove() does not throw, and a file that was never written is no
        // error.
        std::error_code ignored;
        fs::remove(stem + suffix, ignored);
        // The temporary name that belongs to the same target, in case a write stopped before its
        // rename.
        fs::remove(util::temporary_path_for(stem + suffix), ignored);
    }
}

TEST_F(BlockRobustness, AwbSurvivesRandomConfigurationsAndInputs) {
    BlockKind kind;
    kind.config = [](Rng& rng, int iteration) {
        json base = awb_test::full_config_json();
        base["imagetool_debug"] = rng.chance(30);
        json config = mutated(std::move(base), rng, 2);
        // Dump files only in a few iterations, under a name of their own.
        if (config.is_object() && config.contains("wb_stat_to_file") && config["wb_stat_to_file"].is_number()) {
            // Applied after the mutations, since a mutated number could otherwise turn on dumps in
            // other iterations. Values that are not numbers stay, for the block to deal with.
            config["wb_stat_to_file"] = dumps_files(iteration) ? 1 : 0;
        }
        return config;
    };
    kind.make = [](const json& config, int iteration) -> std::unique_ptr<Lumenta::Block> {
        const std::string name = dumps_files(iteration) ? dump_block_name(iteration) : "robust_awb";
        return std::make_unique<algos::common::AWB>(name, Lumenta::BlockConfiguration(config));
    };
    kind.before_run = [](Rng& rng) {
        // Stored gains of the wrong shape must read as absent.
        if (rng.chance(3)) {
            // Two gains instead of three, text, no gains at all and an empty list. A braced pair
            // that starts with a string becomes an object member.
            const std::vector<json> entries = {json{{"gains", {1.0, 2.0}}}, json{{"gains", "x"}},
                                               json{{"other", 1}}, json{{"gains", json::array()}}};
            awb_test::store_entry(rng.chance(50) ? "wb_hold" : "wb_manual", rng.pick(entries));
        }
    };
    kind.after_run = [](Lumenta::Block& block) {
        // The gains may be absent after a run and are then skipped, whereas the two balance
        // outputs below are required.
        if (const awb_gains* gains = lumenta_test::output<awb_gains>(block, "awb_gains")) {
            for (float gain : {gains->r, gains->g, gains->b}) {
                EXPECT_TRUE(std::isfinite(gain) && gain >= 1.0f) << "published gain " << gain;
            }
        }
        for (const char* port : {"red_balance", "blue_balance"}) {
            const std::int32_t* balance = lumenta_test::output<std::int32_t>(block, port);
            // ASSERT_NE returns from this lambda only; the failure is recorded and exercise()
            // continues.
            ASSERT_NE(balance, nullptr);
            EXPECT_TRUE(*balance >= 0 && *balance <= 100) << port << " " << *balance;
        }
    };
    kind.after_destruction = [](int iteration) {
        if (dumps_files(iteration)) {
            remove_dump_files(iteration);
        }
    };
    // Balance and spot inputs persist gains, each store a synchronised file write: fewer pushes.
    kind.push_percent = 25;
    expect_coverage(exercise(kind, 0x5EED0001, 1000));
}

// Random overlay templates: text, braces, names, widths and precisions, some with too many digits.
std::string random_template(Rng& rng) {
    const std::vector<std::string> pieces = {"{",     "}",          ":",        ".",           "\\n",
                                             "{{",    "}}",         "abc ",     "{exposure_info}", "{iris_info}",
                                             "{tonemapping_info}", "{k}", "{k:5.2}",  "{k:.9}",      "{k:2147483647.0}",
                                             "{awb_gain_r:1}", "{exposure0:3.}", "{dual_exposure:2.1}", "{:}", "\xff"};
    // A width beyond int refuses the template, so it comes rarely.
    std::string text = rng.chance(3) ? "{k:99999999999}" : "";
    // One template in twenty grows to at least 1100 characters, the others aim for 0 to 399.
    const std::size_t length = rng.chance(5) ? 1100 : rng.below(400);
    while (text.size() < length) {
        // Appends a whole piece or one to four copies of a single character, such as "{{{" or
        // "9999", so the text can end a little beyond `length`. The literal has 16 characters,
        // which is why the index is drawn below 16.
        text += rng.chance(70) ? rng.pick(pieces) : std::string(1 + rng.below(4), "{}:.0123456789ab"[rng.below(16)]);
    }
    return text;
}

// Debug values of random kinds under the keys that the overlay's texts read.
void random_debug_values(Rng& rng) {
    const std::vector<std::string> keys = {"dual_exposure", "discard_short", "ll_mode",        "exposure0",
                                           "exposure1",     "exposure0_time", "exposure1_time", "exposure0_gain",
                                           "exposure1_gain", "override_exposure_enabled", "f_number", "iris_enabled",
                                           "k",             "awb_gain_r"};
    DebugDataInternal& store = DebugDataInternal::get_instance();
    // Adds 0 to 3 values before a run. The loop in exercise() does not clear the store, so values
    // from earlier runs and iterations remain.
    for (std::size_t n = rng.below(4); n > 0; --n) {
        const std::string& key = rng.pick(keys);
        // The kind is drawn apart from the key, so a key often holds a type that its reader does
        // not expect.
        switch (rng.below(6)) {
            case 0:
                store.set_value(key, rng.chance(50));
                break;
            case 1:
                store.set_value(key, random_int(rng));
                break;
            case 2:
                store.set_value(key, random_float(rng));
                break;
            case 3:
                store.set_value(key, random_string(rng));
                break;
            case 4:
                store.set_value(key, random_floats(rng));
                break;
            default:
                // Rows of unequal length: one with a single number and one that is empty.
                store.set_value(key, std::vector<std::vector<int>>{{random_int(rng)}, {}});
                break;
        }
    }
    if (rng.chance(10)) {
        StatusCache("TONEMAPPING_IS0", "OVERLAY", 32).set(random_string(rng));
    }
}

TEST_F(BlockRobustness, DebugOverlaySurvivesRandomTemplatesAndStoreValues) {
    BlockKind kind;
    kind.config = [](Rng& rng, int) {
        const std::vector<std::int32_t> channels = {0, 0, 1, -1, INT_MAX, INT_MIN};
        json base = {{"channel", rng.pick(channels)}, {"overlay_fmt", random_template(rng)}};
        if (rng.chance(70)) {
            // Half of these limits are 1e39, which a double holds but a float does not.
            base["max_runs_per_second"] = rng.chance(50) ? json(1e39) : random_number(rng);
        }
        return mutated(std::move(base), rng, 1);
    };
    kind.make = [](const json& config, int) -> std::unique_ptr<Lumenta::Block> {
        return std::make_unique<DebugOverlay>("robust_overlay", Lumenta::BlockConfiguration(config));
    };
    kind.before_run = random_debug_values;
    expect_coverage(exercise(kind, 0x5EED0002, 1500));
}

TEST_F(BlockRobustness, SensorOutputAdapterSurvivesRandomCountsAndRecords) {
    BlockKind kind;
    kind.config = [](Rng& rng, int) {
        // 1 and 2 are listed twice, so plain integers of that size make up 4 of the 13 entries.
        // 2.0, "2" and true look like counts but are of other JSON kinds.
        const std::vector<json> counts = {1, 2, 2, 1, 0, 3, -1, INT_MAX, 1e39, 2.0, "2", true, nullptr};
        return mutated(json{{"nbr_exposures", rng.pick(counts)}}, rng, rng.chance(20) ? 1 : 0);
    };
    kind.make = [](const json& config, int) -> std::unique_ptr<Lumenta::Block> {
        return std::make_unique<SensorOutputAdapter>("robust_adapter", Lumenta::BlockConfiguration(config));
    };
    expect_coverage(exercise(kind, 0x5EED0003, 2000));
}

TEST_F(BlockRobustness, RuntimeFileWriterSurvivesRandomDataAndLeavesNoFiles) {
    lumenta_test::TempDir dir;
    // The first entry is a plain writable path. The others include a name with a space, a
    // directory, a missing parent directory, a name of 300 characters where file systems commonly
    // stop at 255, and values that are not strings.
    const std::vector<json> file_names = {
        (dir.path() / "runtime.json").string(), (dir.path() / "a b.json").string(),
        dir.path().string() + "/",             (dir.path() / "missing" / "x.json").string(),
        (dir.path() / std::string(300, 'n')).string(), (dir.path() / ".").string(),
        "",                                     42,
        json::array(),                          nullptr};
    BlockKind kind;
    kind.config = [&](Rng& rng, int) {
        json data = json::object();
        for (std::size_t n = rng.below(6); n > 0; --n) {
            data[random_string(rng).substr(0, 12)] = rng.chance(50) ? random_number(rng) : random_value(rng, 2);
        }
        // The plain path is taken in 64 percent of the cases: 60 directly and a tenth of the other
        // 40 through the pick. Too many bad paths would leave few writers built.
        json config = {{"file_name", rng.chance(60) ? file_names[0] : rng.pick(file_names)}, {"data", data}};
        return mutated(std::move(config), rng, 1);
    };
    kind.make = [](const json& config, int) -> std::unique_ptr<Lumenta::Block> {
        return std::make_unique<RuntimeFileWriter>("robust_writer", Lumenta::BlockConfiguration(config));
    };
    kind.after_destruction = [&](int iteration) {
        // Checked after each iteration, refused constructions included, so that the failure names
        // the configuration that left a file.
        for (const auto& entry : fs::directory_iterator(dir.path())) {
            ADD_FAILURE() << entry.path() << " left behind after iteration " << iteration;
        }
    };
    expect_coverage(exercise(kind, 0x5EED0004, 1500));
}

// The lux mode switch of the scene plug-in: random thresholds and lux; whatever it wrote is a mode name.
TEST_F(BlockRobustness, LuxModeSwitchSurvivesRandomThresholdsAndLux) {
    BlockKind kind;
    kind.config = [](Rng& rng, int) {
        const std::vector<json> initials = {"auto_indoor", "auto_outdoor", "auto", "", 3};
        // Both thresholds are drawn from this list independently, so the indoor one can equal or
        // exceed the outdoor one, and either key is missing in one case out of five.
        const std::vector<json> thresholds = {0, 10.5, 400, 1000, 1e5};
        json config = json::object();
        for (const char* key : {"indoor_below_lux", "outdoor_above_lux"}) {
            if (rng.chance(80)) {
                config[key] = rng.chance(70) ? rng.pick(thresholds) : random_number(rng);
            }
        }
        if (rng.chance(50)) {
            config["initial"] = rng.pick(initials);
        }
        return mutated(std::move(config), rng, rng.chance(20) ? 1 : 0);
    };
    kind.make = [](const json& config, int) -> std::unique_ptr<Lumenta::Block> {
        return std::make_unique<LuxModeSwitch>("robust_lux", Lumenta::BlockConfiguration(config));
    };
    kind.after_run = [](Lumenta::Block& block) {
        const std::string* mode = lumenta_test::output<std::string>(block, "mode_out");
        // Ends only this lambda, so the remaining steps still run.
        ASSERT_NE(mode, nullptr) << "a run that returned wrote no mode";
    };
    kind.push_percent = 60;
    expect_coverage(exercise(kind, 0x5EED0005, 1500));
}

}  // namespace
