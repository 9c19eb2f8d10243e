# The compiler flags the numerical results depend on, as a target that the libraries and
# programs computing them link: whoever builds these sources, with whatever flags of their
# own, gets the same numbers.
add_library(lumenta-exact-math INTERFACE)
# The numerical code prescribes every rounding step, so the compiler may neither fuse
# operations nor reorder them; -ffp-contract=off comes last as -fno-fast-math may reset it.
target_compile_options(lumenta-exact-math INTERFACE -fno-fast-math -ffp-contract=off)
# Linking with -ffast-math adds start-up code that flushes subnormal numbers to zero.
target_link_options(lumenta-exact-math INTERFACE -fno-fast-math)
