// The weighted-sums kernel for x86-64 processors with AVX2 and FMA (compiled with -mavx2 -mfma).
#include "analyzer/weighted_sums_kernel.h"

#if defined(__x86_64__)

#include <immintrin.h>

#include <cstring>

namespace algos::common::avx2 {

namespace {

constexpr std::uint32_t lanes = 8;

// The seven sums in the lanes of two vectors, each lane one sum: w, r, b and p, and pr, pb and
// pi (the fourth lane holds no sum). A lane adds or fuses exactly as WeightedSums::add does.
struct LaneSums {
    __m128 plain = _mm_setzero_ps();
    __m128 products = _mm_setzero_ps();
};

// What each of 8 blocks adds, as one row of 4 lanes per block: its weight, r, b and weighted
// likelihood p, and the factors of p in the products: r, b, intensity and 0. Pair j holds the
// rows of block j in its low half and of block j + 4 in its high half.
struct GroupRows {
    __m256 plain[4];
    __m256 factors[4];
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

// map_cell on 8 lanes, and the likelihoods of the cells: max(v, 0) is v > 0 ? v : 0 (NaN gives
// the second operand, 0), the compares are the same single-precision compares, and the index
// product fits the gather's signed 32-bit indices (the map has fewer than 2^31 cells). Lanes
// off the map, and lanes outside `in_frame`, read no cell and get likelihood +0; on_map is
// set to all ones in the others.
[[gnu::always_inline]] inline __m256 likelihoods(const LaneGrid& grid, const float* cells, __m256 r, __m256 b,
                                                 __m256 in_frame, __m256& on_map) {
    const __m256 zero = _mm256_setzero_ps();
    const __m256 column = _mm256_max_ps(_mm256_fmadd_ps(r, grid.mul_r, grid.offs_r), zero);
    const __m256 row = _mm256_max_ps(_mm256_fmadd_ps(b, grid.mul_b, grid.offs_b), zero);
    on_map = _mm256_and_ps(
        _mm256_and_ps(_mm256_cmp_ps(column, grid.columns, _CMP_LT_OQ), _mm256_cmp_ps(row, grid.rows, _CMP_LT_OQ)),
        in_frame);
    const __m256i index =
        _mm256_add_epi32(_mm256_mullo_epi32(_mm256_cvttps_epi32(row), grid.shape_r), _mm256_cvttps_epi32(column));
    return _mm256_mask_i32gather_ps(zero, cells, index, on_map, 4);
}

// The rows of a, b, c and d: pair j holds lanes j and j + 4 of each, in that order.
[[gnu::always_inline]] inline void transpose(__m256 a, __m256 b, __m256 c, __m256 d, __m256 (&pairs)[4]) {
    const __m256 ab_01 = _mm256_unpacklo_ps(a, b);  // a0 b0 a1 b1 | a4 b4 a5 b5
    const __m256 cd_01 = _mm256_unpacklo_ps(c, d);
    const __m256 ab_23 = _mm256_unpackhi_ps(a, b);  // a2 b2 a3 b3 | a6 b6 a7 b7
    const __m256 cd_23 = _mm256_unpackhi_ps(c, d);
    pairs[0] = _mm256_shuffle_ps(ab_01, cd_01, _MM_SHUFFLE(1, 0, 1, 0));
    pairs[1] = _mm256_shuffle_ps(ab_01, cd_01, _MM_SHUFFLE(3, 2, 3, 2));
    pairs[2] = _mm256_shuffle_ps(ab_23, cd_23, _MM_SHUFFLE(1, 0, 1, 0));
    pairs[3] = _mm256_shuffle_ps(ab_23, cd_23, _MM_SHUFFLE(3, 2, 3, 2));
}

// The terms of 8 blocks; `weights` points at their 8 weight bytes, or is null. A lane off the
// map gets +0 for r, b, weight and weighted likelihood, as the scalar selects give, and so
// does a lane outside `in_frame`: adding +0 leaves every sum as it was (they never are -0).
[[gnu::always_inline]] inline void group_terms(const LaneGrid& grid, const float* cells, const std::uint32_t* blocks,
                                               const std::uint8_t* weights, __m256 in_frame, GroupRows& rows) {
    const BlockValues values = load_blocks(blocks);
    __m256i w = values.count;
    if (weights != nullptr) {
        const __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(weights));
        w = _mm256_mullo_epi32(w, _mm256_cvtepu8_epi32(bytes));  // the low 32 bits, as uint32 wraps
    }
    // Below 2^31 the signed conversion rounds the same value; one test covers the four values.
    const __m256i any_value =
        _mm256_or_si256(_mm256_or_si256(values.intensity, values.r), _mm256_or_si256(values.b, w));
    const bool below_2_31 = _mm256_movemask_ps(_mm256_castsi256_ps(any_value)) == 0;
    const __m256 r = below_2_31 ? _mm256_cvtepi32_ps(values.r) : to_float(values.r);
    const __m256 b = below_2_31 ? _mm256_cvtepi32_ps(values.b) : to_float(values.b);
    const __m256 intensity = below_2_31 ? _mm256_cvtepi32_ps(values.intensity) : to_float(values.intensity);
    const __m256 weight = below_2_31 ? _mm256_cvtepi32_ps(w) : to_float(w);
    __m256 on_map;
    const __m256 likelihood = likelihoods(grid, cells, r, b, in_frame, on_map);
    const __m256 r_on_map = _mm256_and_ps(r, on_map);
    const __m256 b_on_map = _mm256_and_ps(b, on_map);
    const __m256 weight_on_map = _mm256_and_ps(weight, on_map);
    // Off the map +0 x +0; on it float(w) x likelihood, as the scalar product.
    const __m256 weighted_likelihood = _mm256_mul_ps(weight_on_map, likelihood);
    transpose(weight_on_map, r_on_map, b_on_map, weighted_likelihood, rows.plain);
    transpose(r_on_map, b_on_map, intensity, _mm256_setzero_ps(), rows.factors);
}

// One block's rows into the sums: the sums of w, r, b and p add, those of r, b and intensity
// times p fuse the product with the sum, lane by lane.
[[gnu::always_inline]] inline void add_row(__m128 plain, __m128 factors, LaneSums& sums) {
    sums.plain = _mm_add_ps(sums.plain, plain);
    sums.products = _mm_fmadd_ps(factors, _mm_permute_ps(plain, _MM_SHUFFLE(3, 3, 3, 3)), sums.products);
}

// The 8 blocks of a group into the sums, in block order.
[[gnu::always_inline]] inline void add_rows(const GroupRows& rows, LaneSums& sums) {
    add_row(_mm256_castps256_ps128(rows.plain[0]), _mm256_castps256_ps128(rows.factors[0]), sums);
    add_row(_mm256_castps256_ps128(rows.plain[1]), _mm256_castps256_ps128(rows.factors[1]), sums);
    add_row(_mm256_castps256_ps128(rows.plain[2]), _mm256_castps256_ps128(rows.factors[2]), sums);
    add_row(_mm256_castps256_ps128(rows.plain[3]), _mm256_castps256_ps128(rows.factors[3]), sums);
    add_row(_mm256_extractf128_ps(rows.plain[0], 1), _mm256_extractf128_ps(rows.factors[0], 1), sums);
    add_row(_mm256_extractf128_ps(rows.plain[1], 1), _mm256_extractf128_ps(rows.factors[1], 1), sums);
    add_row(_mm256_extractf128_ps(rows.plain[2], 1), _mm256_extractf128_ps(rows.factors[2], 1), sums);
    add_row(_mm256_extractf128_ps(rows.plain[3], 1), _mm256_extractf128_ps(rows.factors[3], 1), sums);
}

// The last `count` blocks (fewer than 8) from `first` on, copied into a group of 8 whose other
// lanes are outside the frame.
void add_last_blocks(const LaneGrid& grid, const SumsInput& input, std::uint32_t first, std::uint32_t count,
                     LaneSums& sums) {
    std::uint32_t blocks[4 * lanes] = {};
    std::uint8_t weights[lanes] = {};
    std::memcpy(blocks, input.blocks + 4 * std::size_t{first}, 4 * sizeof(std::uint32_t) * count);
    if (input.weights != nullptr) {
        std::memcpy(weights, input.weights + first, count);
    }
    const __m256i lane_numbers = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const __m256 in_frame =
        _mm256_castsi256_ps(_mm256_cmpgt_epi32(_mm256_set1_epi32(static_cast<std::int32_t>(count)), lane_numbers));
    GroupRows rows;
    group_terms(grid, input.cells, blocks, input.weights == nullptr ? nullptr : weights, in_frame, rows);
    add_rows(rows, sums);
}

WeightedSums to_sums(const LaneSums& lane_sums) {
    alignas(16) float plain[4];
    alignas(16) float products[4];
    _mm_store_ps(plain, lane_sums.plain);
    _mm_store_ps(products, lane_sums.products);
    WeightedSums sums;
    sums.w = plain[0];
    sums.r = plain[1];
    sums.b = plain[2];
    sums.p = plain[3];
    sums.pr = products[0];
    sums.pb = products[1];
    sums.pi = products[2];
    return sums;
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
    LaneSums sums;
    GroupRows rows;
    const std::uint32_t whole = input.block_count - input.block_count % lanes;
    const __m256 every_lane = _mm256_castsi256_ps(_mm256_set1_epi32(-1));
    for (std::uint32_t k = 0; k < whole; k += lanes) {
        group_terms(grid, input.cells, input.blocks + 4 * std::size_t{k},
                    input.weights == nullptr ? nullptr : input.weights + k, every_lane, rows);
        add_rows(rows, sums);
    }
    if (whole < input.block_count) {
        add_last_blocks(grid, input, whole, input.block_count - whole, sums);
    }
    return to_sums(sums);
}

}  // namespace algos::common::avx2

#endif
