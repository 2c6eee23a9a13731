#pragma once
// Carries a path's smoothness from one scattering event to the next. Values
// are the `specularity` of the sample records: 1 minus the larger roughness of
// a lobe, or -1 when unset.

namespace ox::tovra {

// The combined smoothness of two events: an unset (-1) or NaN argument yields
// the other one; otherwise the smaller value is scaled by
// max(1 - (1 - larger)², 0.5) (the second branch on ties). Single precision.
float combineRoughness(float a, float b);

} // namespace ox::tovra
