// Tests of the switch to baseline loops: which values of LUMENTA_BASELINE_KERNELS force them.
#include "lumenta_util/kernel_choice.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace {

TEST(KernelChoiceTest, AnyValueButEmptyOrZeroForcesTheBaseline) {
    const char* before = std::getenv("LUMENTA_BASELINE_KERNELS");
    // Copied into a string because the setenv and unsetenv calls below may invalidate the pointer
    // that getenv returned.
    const std::optional<std::string> kept = before ? std::optional<std::string>(before) : std::nullopt;
    // The value is compared as text, not as a number, so "00" forces the baseline although "0"
    // does not.
    const struct {
        const char* value;  // null: unset
        bool forced;
    } cases[] = {{nullptr, false}, {"", false}, {"0", false}, {"1", true}, {"yes", true}, {"00", true}};
    for (const auto& c : cases) {
        if (c.value == nullptr) {
            ::unsetenv("LUMENTA_BASELINE_KERNELS");
        } else {
            ::setenv("LUMENTA_BASELINE_KERNELS", c.value, 1);
        }
        EXPECT_EQ(util::baseline_kernels_forced(), c.forced) << (c.value ? c.value : "(unset)");
    }
    // Restores what the process started with, keeping unset apart from empty, so later tests see
    // the same environment.
    if (kept) {
        ::setenv("LUMENTA_BASELINE_KERNELS", kept->c_str(), 1);
    } else {
        ::unsetenv("LUMENTA_BASELINE_KERNELS");
    }
}

}  // namespace
