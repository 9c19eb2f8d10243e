// Red and blue balance scale: balance values 0 to 100 (50 neutral) to gain factors and back.
#pragma once

#include <cstdint>

#include "lumenta/well_known_types.h"

namespace algos::common {

struct BalanceValues {
    std::int32_t red;
    std::int32_t blue;
};

// Gain factor of a balance value, from 1/range at 0 to range at 100; values outside are clamped.
float balance_to_factor(std::int32_t value, float range);
// Balance value 0 to 100 of a gain factor; the inverse of balance_to_factor.
std::int32_t factor_to_balance(float factor, float range);
// Balance values of a gain triple, relative to the reference gains.
BalanceValues balance_from_gains(const awb_gains& gains, const awb_gains& reference, float range);
// Gains of two balance values, relative to the reference gains; the smallest gain is 1.0.
awb_gains gains_from_balance(std::int32_t red, std::int32_t blue, const awb_gains& reference, float range);

}  // namespace algos::common
