#pragma once
// The colour ramp: a scalar value mapped to a colour through stops placed
// along [0, 1], with closest, linear or smooth-step interpolation between
// neighbouring stops.

#include "framework/texture_records.h"

namespace ox::nodes {

// The ramp of a prepared record at the value t, the stop colours read at ctx
// (only those the interpolation needs). Opaque black without stops.
Rgba rampColor(const ColorRampRecord& record, double t, EvalCtx* ctx);

} // namespace ox::nodes
