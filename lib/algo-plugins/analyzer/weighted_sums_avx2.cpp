// The weighted-sums kernel for x86-64 processors with AVX2 and FMA (compiled with -mavx2 -mfma).
#include "analyzer/weighted_sums_kernel.h"

#if defined(__x86_64__)

#include <immintrin.h>

#include <algorithm>
#include <cstring>

namespace algos::common::avx2 {

namespace {

constexpr std::uint32_t lanes = 8;

// What each of 8 consecutive blocks adds to the sums, as the scalar loop computes it.
struct BlockTerms {
    alignas(32) float intensity[lanes];
    alignas(32) float r[lanes];
    alignas(32) float b[lanes];
    alignas(32) float weight[lanes];
    alignas(32) float weighted_likelihood[lanes];
};

// The grid transform and the map's shape in every lane.
struct LaneGrid {
    __m256 mul_r;
    __m256 offs_r;
    __m256 mul_b;
    __m256 offs_b;
    __m256 columns;
    __m256 rows;
    __m256i shape_r;
};

// The four values of blocks k to k + 7, one vector per value in block order.
struct BlockValues {
    __m256i intensity;
    __m256i r;
    __m256i b;
    __m256i count;
};

// Each lane's unsigned 32-bit value as a float, rounded as the scalar conversion rounds it.
// AVX2 converts signed values only; the 16-bit halves convert exactly, the high half times
// 2^16 is exact, so the fused multiply-add rounds the exact value once.
[[gnu::always_inline]] inline __m256 to_float(__m256i v) {
    const __m256 high = _mm256_cvtepi32_ps(_mm256_srli_epi32(v, 16));
    const __m256 low = _mm256_cvtepi32_ps(_mm256_and_si256(v, _mm256_set1_epi32(0xffff)));
    return _mm256_fmadd_ps(high, _mm256_set1_ps(65536.0f), low);
}

// Blocks j and j + 4 of 8 in the low and the high half of one vector.
[[gnu::always_inline]] inline __m256i block_pair(const std::uint32_t* blocks, int j) {
    const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(blocks + 4 * j));
    const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(blocks + 4 * (j + 4)));
    return _mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1);
}

// Blocks k to k + 7, paired j with j + 4 so that the transposition within the halves leaves
// the lanes in block order.
[[gnu::always_inline]] inline BlockValues load_blocks(const std::uint32_t* blocks) {
    const __m256i pair_0 = block_pair(blocks, 0);
    const __m256i pair_1 = block_pair(blocks, 1);
    const __m256i pair_2 = block_pair(blocks, 2);
    const __m256i pair_3 = block_pair(blocks, 3);
    const __m256i intensity_r_01 = _mm256_unpacklo_epi32(pair_0, pair_1);
    const __m256i intensity_r_23 = _mm256_unpacklo_epi32(pair_2, pair_3);
    const __m256i b_count_01 = _mm256_unpackhi_epi32(pair_0, pair_1);
    const __m256i b_count_23 = _mm256_unpackhi_epi32(pair_2, pair_3);
    return {_mm256_unpacklo_epi64(intensity_r_01, intensity_r_23),
            _mm256_unpackhi_epi64(intensity_r_01, intensity_r_23), _mm256_unpacklo_epi64(b_count_01, b_count_23),
            _mm256_unpackhi_epi64(b_count_01, b_count_23)};
}

// map_cell on 8 lanes: max(v, 0) is v > 0 ? v : 0 (NaN gives the second operand, 0), the
// compares are the same single-precision compares, off-map lanes truncate 0 into cell 0, and
// the index product fits the gather's signed 32-bit indices (the map has fewer than 2^31
// cells). Returns the cells' likelihoods and sets on_map to all ones in the lanes on the map.
[[gnu::always_inline]] inline __m256 likelihoods(const LaneGrid& grid, const float* cells, __m256 r, __m256 b,
                                                 __m256& on_map) {
    const __m256 zero = _mm256_setzero_ps();
    const __m256 column = _mm256_max_ps(_mm256_fmadd_ps(r, grid.mul_r, grid.offs_r), zero);
    const __m256 row = _mm256_max_ps(_mm256_fmadd_ps(b, grid.mul_b, grid.offs_b), zero);
    on_map = _mm256_and_ps(_mm256_cmp_ps(column, grid.columns, _CMP_LT_OQ), _mm256_cmp_ps(row, grid.rows, _CMP_LT_OQ));
    const __m256i truncated_column = _mm256_cvttps_epi32(_mm256_and_ps(column, on_map));
    const __m256i truncated_row = _mm256_cvttps_epi32(_mm256_and_ps(row, on_map));
    const __m256i index = _mm256_add_epi32(_mm256_mullo_epi32(truncated_row, grid.shape_r), truncated_column);
    return _mm256_i32gather_ps(cells, index, 4);
}

// The terms of blocks k to k + 7; `weights` points at their 8 weight bytes, or is null. A lane
// off the map gets +0 for r, b, weight and weighted likelihood, as the scalar selects give.
[[gnu::always_inline]] inline void block_terms(const LaneGrid& grid, const float* cells, const std::uint32_t* blocks,
                                               const std::uint8_t* weights, BlockTerms& terms) {
    const BlockValues values = load_blocks(blocks);
    __m256i w = values.count;
    if (weights != nullptr) {
        const __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(weights));
        w = _mm256_mullo_epi32(w, _mm256_cvtepu8_epi32(bytes));  // the low 32 bits, as uint32 wraps
    }
    const __m256 r = to_float(values.r);
    const __m256 b = to_float(values.b);
    __m256 on_map;
    const __m256 likelihood = likelihoods(grid, cells, r, b, on_map);
    const __m256 weight = to_float(w);
    _mm256_store_ps(terms.intensity, to_float(values.intensity));
    _mm256_store_ps(terms.r, _mm256_and_ps(r, on_map));
    _mm256_store_ps(terms.b, _mm256_and_ps(b, on_map));
    _mm256_store_ps(terms.weight, _mm256_and_ps(weight, on_map));
    _mm256_store_ps(terms.weighted_likelihood, _mm256_and_ps(_mm256_mul_ps(weight, likelihood), on_map));
}

// The first `count` terms into the sums, in block order, with the scalar sums' arithmetic.
[[gnu::always_inline]] inline void add_terms(const BlockTerms& terms, std::uint32_t count, WeightedSums& sums) {
    for (std::uint32_t lane = 0; lane < count; ++lane) {
        sums.add(terms.intensity[lane], terms.r[lane], terms.b[lane], terms.weight[lane],
                 terms.weighted_likelihood[lane]);
    }
}

}  // namespace

WeightedSums weighted_sums(const SumsInput& input) {
    const LaneGrid grid{_mm256_set1_ps(input.grid.mul_r),
                        _mm256_set1_ps(input.grid.offs_r),
                        _mm256_set1_ps(input.grid.mul_b),
                        _mm256_set1_ps(input.grid.offs_b),
                        _mm256_set1_ps(input.grid.columns),
                        _mm256_set1_ps(input.grid.rows),
                        _mm256_set1_epi32(static_cast<std::int32_t>(input.shape_r))};
    WeightedSums sums;
    BlockTerms terms;
    const std::uint32_t whole = input.block_count - input.block_count % lanes;
    for (std::uint32_t k = 0; k < whole; k += lanes) {
        block_terms(grid, input.cells, input.blocks + 4 * std::size_t{k},
                    input.weights == nullptr ? nullptr : input.weights + k, terms);
        add_terms(terms, lanes, sums);
    }
    // The last blocks, copied into 8 with the last one repeated (so that every lane reads a cell
    // a real block reads); only the copied ones are added.
    const std::uint32_t rest = input.block_count - whole;
    if (rest != 0) {
        std::uint32_t blocks[4 * lanes];
        std::uint8_t weights[lanes] = {};
        for (std::uint32_t lane = 0; lane < lanes; ++lane) {
            const std::size_t source = whole + std::min(lane, rest - 1);
            std::memcpy(blocks + 4 * lane, input.blocks + 4 * source, 4 * sizeof(std::uint32_t));
            if (input.weights != nullptr) {
                weights[lane] = input.weights[source];
            }
        }
        block_terms(grid, input.cells, blocks, input.weights == nullptr ? nullptr : weights, terms);
        add_terms(terms, rest, sums);
    }
    return sums;
}

}  // namespace algos::common::avx2

#endif
