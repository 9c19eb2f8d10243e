// What the report draws of one run: per cycle records, light sources, likelihood maps, frames.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace host::report {

// A chromaticity on the AWB's 1/512 scale: r = 512 R/(R+G+B), b = 512 B/(R+G+B).
struct Point {
    double r = 0.0;
    double b = 0.0;
};

// The light-source likelihood map as the AWB block publishes it in its debug data.
struct LikelihoodMap {
    std::string names;        // the light sources it was built from, joined with ","
    std::size_t shape_r = 0;  // cells along r (cells per row)
    std::size_t shape_b = 0;  // cells along b (rows)
    double mul_r = 0.0;       // grid transform: column = r * mul_r + offs_r (1/512 scale)
    double offs_r = 0.0;
    double mul_b = 0.0;  // row = b * mul_b + offs_b
    double offs_b = 0.0;
    std::vector<float> cells;  // shape_r x shape_b likelihoods, row-major, rows along b

    // Centre of column x and of row y on the 1/512 scale.
    double column_r(double x) const { return (x + 0.5 - offs_r) / mul_r; }
    double row_b(double y) const { return (y + 0.5 - offs_b) / mul_b; }
    bool drawable() const {
        return shape_r > 1 && shape_b > 1 && cells.size() % shape_r == 0 && cells.size() / shape_r == shape_b &&
               std::isfinite(mul_r) && mul_r != 0.0 && std::isfinite(mul_b) && mul_b != 0.0;
    }
};

// A knot of a white-point curve: grey under light of `ct` kelvin.
struct CurveKnot {
    double ct = 0.0;
    Point at;  // 1/512 scale
};

struct LightSourceMark {
    std::string name;
    std::string set;      // "indoor" or "outdoor"; empty when only the debug data named it
    Point at;             // 1/512 scale
    double spread = 0.0;  // "std", unit scale, in the AWB's distance plane
    double weight = 0.0;
};

// One block of a frame's statistics.
struct BlockDot {
    Point at;
    double count = 0.0;                // pixel count
    std::optional<double> likelihood;  // the map's value at the block's cell, from the block
};

// A frame drawn with its blocks.
struct FrameView {
    std::uint64_t cycle = 0;
    std::string title;
    std::vector<BlockDot> blocks;
    std::optional<Point> grey_world;
    std::optional<Point> estimate;
    std::optional<Point> truth;
    std::string map_names;  // which map was in force
};

// One output line of a cycle, reduced to what is drawn.
struct CycleRecord {
    std::uint64_t cycle = 0;
    std::optional<std::array<double, 3>> gains;  // r, g, b written on awb_gains this cycle
    std::optional<double> red_balance;           // last written value, carried on
    std::optional<double> blue_balance;
    std::optional<double> red_balance_asked;  // last value delivered on ZENTA_RedBalance, carried on
    std::optional<double> blue_balance_asked;
    std::optional<double> error_deg;  // angular error of the gains against the truth
    std::optional<Point> estimate;    // r_coord, b_coord of the debug data
    std::optional<Point> grey_world;
    std::optional<Point> truth;
    std::optional<Point> camera;            // the camera's own white (meta.camera_rgb)
    std::string mode;                       // the white balance mode in force; "" unknown
    nlohmann::json meta;                    // the line's "meta" object, or null
    std::vector<std::string> errors;        // "block operation: text"
    std::vector<std::string> status_texts;  // status entries written this cycle
    bool reconfigured = false;              // a frame line reconfigured blocks
};

struct RunFigures {
    std::string awb_block;  // name of the AWB block drawn
    std::vector<CycleRecord> cycles;
    std::vector<LightSourceMark> sources;
    std::vector<LikelihoodMap> maps;                    // distinct maps, most used first
    std::map<std::uint64_t, std::string> map_at;        // cycle of a full publication -> names of its map
    std::vector<CurveKnot> curve;                       // white-point curve, when known
    std::vector<FrameView> frames;                      // chosen frames
    std::map<std::string, FrameView> scene_thumbnails;  // scene -> its worst frame's blocks
    std::vector<std::string> group_keys;                // meta keys the summary is grouped by
    std::string scene_key;                              // meta key of the scenes table; "" for none
};

}  // namespace host::report
