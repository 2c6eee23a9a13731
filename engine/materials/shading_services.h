#pragma once
// Small services around shading that read the SDK scene.

#include <ox/data_type.h>

#include <tovra_sdk/eval_ctx.h>
#include <tovra_sdk/handles.h>

namespace ox::tovra {

// An output's buffer viewed as (wavelength, value) pairs of f64 (element type
// Vec2d), as tabulated spectra are read. A Vec2d buffer comes back unchanged;
// another 16-byte element of 8-byte components is relabelled (same data,
// count, stride and offset); any other buffer is reinterpreted: stride 16,
// count scaled by (element size / 16), the same byte offset, ownership as the
// source's. An output that
// yields no buffer gives an empty one.
BufRef outputAsPairs(const tovra_sdk::Output& output, tovra_sdk::EvalCtx* context);

// The view outputAsPairs makes of a buffer.
BufRef bufferAsPairs(BufRef buffer);

} // namespace ox::tovra
