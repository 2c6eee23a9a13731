#pragma once
// Which form of the lane kernels runs. Each kernel has an AVX2 form and a
// portable one that give the same bits; the AVX2 form runs where the
// processor has it, unless the environment sets TOVRA_LANES=portable. That
// switch lets the test suite run every lane test on the portable form too,
// which an AVX2 machine would otherwise never execute, and lets a render be
// checked on either form.

namespace ox::tovra {

inline constexpr const char* kLaneFormSwitch = "TOVRA_LANES";

// Decided once per process, at the first call.
bool avx2Lanes();

} // namespace ox::tovra
