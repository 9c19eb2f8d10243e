// Bounds on what an image header may ask for, checked before anything is allocated from it.
#pragma once

#include <cstdint>
#include <string>

namespace host::images {

// At most 65535 pixels a side and 200 megapixels: a 16-bit mosaic of 400 MB, an RGB image of
// 1.2 GB; larger than any camera's sensor today.
inline constexpr std::uint64_t max_image_side = 65535;
inline constexpr std::uint64_t max_image_pixels = 200'000'000;

// Throws std::runtime_error naming `file` when width x height is empty or beyond the bounds.
void check_image_size(const std::string& file, std::uint64_t width, std::uint64_t height);

// The most that the compressions of the formats read can expand: how many bytes of pixel data
// one byte of the file can stand for.
inline constexpr std::uint64_t uncompressed_expansion = 1;
inline constexpr std::uint64_t packbits_expansion = 64;   // 2 bytes repeat one byte 128 times
inline constexpr std::uint64_t deflate_expansion = 1032;  // deflate's largest ratio (PNG, TIFF, DNG)
inline constexpr std::uint64_t lzw_expansion = 2731;      // a 12-bit LZW code stands for at most 4096 bytes
inline constexpr std::uint64_t other_codec_expansion = 32768;  // a generous bound for TIFF's other codecs

// Throws std::runtime_error naming `file`, the size it declares and its length, when
// width x height pixels of `bits_per_pixel` need more bytes than the file could hold at
// `expansion` bytes per byte of the file: a header that asks for memory its data cannot fill.
// Checked before the pixels are allocated.
void check_declared_size(const std::string& file, std::uint64_t width, std::uint64_t height,
                         std::uint64_t bits_per_pixel, std::uint64_t expansion);

}  // namespace host::images
