// Records that cross block ports, with the data-type string of each.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// Counted array: an element count followed by the elements. The count is the record's own
// claim; a well-formed record holds at least `size` entries in `data`.
template <typename T>
struct counted_array {
    std::uint32_t size = 0;
    std::vector<T> data;
};

struct sensor_exposure {
    float field1 = 0.0f;
    std::vector<float> field2;
};

struct sensor_raw_properties {
    std::vector<float> noise_slope;
    std::vector<float> noise_floor;
    std::vector<std::int32_t> white_level;
    std::vector<float> field4;
    std::vector<float> field5;
    std::vector<float> black_level;
    std::vector<float> field7;
    std::vector<float> field8;
};

struct block_stat_field6 {
    std::int32_t field1 = 0;
    std::int32_t field2 = 0;
    std::uint32_t field3 = 0;
    std::uint32_t field4 = 0;
};

// Per-block statistics: four values per block (intensity, r, b, pixel count), row-major.
struct block_stat {
    counted_array<std::uint32_t> blocks;
    std::array<std::int32_t, 10> field2{};
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t field5 = 0;
    block_stat_field6 field6;
};

// One weight byte per statistics block, `stride` bytes per row.
struct weight_map {
    std::uint32_t stride = 0;
    std::uint32_t field2 = 0;
    std::int32_t field3 = 0;
    std::vector<std::uint8_t> map;
};

struct frame_timestamp {
    std::int64_t field1 = 0;  // capture time, microseconds
    std::int32_t field2 = 0;  // frame sequence number
};

struct awb_gains {
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
};

namespace Lumenta {

// The data-type string of each port value type.
template <typename T>
struct DatatypeOf;

template <> struct DatatypeOf<bool> { static constexpr const char* value = "/prefix/well-known.b/bool"; };
template <> struct DatatypeOf<std::int32_t> { static constexpr const char* value = "/prefix/well-known.i/int"; };
template <> struct DatatypeOf<float> { static constexpr const char* value = "/prefix/well-known.f/float"; };
template <> struct DatatypeOf<std::string> { static constexpr const char* value = "/prefix/well-known.s/string"; };
template <> struct DatatypeOf<sensor_exposure> {
    static constexpr const char* value = "/prefix/well-known.fvf/sensor_exposure";
};
template <> struct DatatypeOf<sensor_raw_properties> {
    static constexpr const char* value = "/prefix/well-known.vfvfvivfvfvfvfvf/sensor_raw_properties";
};
template <> struct DatatypeOf<block_stat> {
    static constexpr const char* value = "/prefix/well-known.aua10iuuu(iiuu)/block_stat";
};
template <> struct DatatypeOf<weight_map> { static constexpr const char* value = "/prefix/well-known.uuivy/weight_map"; };
template <> struct DatatypeOf<frame_timestamp> {
    static constexpr const char* value = "/prefix/well-known.xi/frame_timestamp";
};
template <> struct DatatypeOf<awb_gains> { static constexpr const char* value = "/prefix/well-known.fff/awb_gains"; };

}  // namespace Lumenta
