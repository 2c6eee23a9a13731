#pragma once
// The colour blend: a stack of colour layers, each with an opacity and one of
// the layer modes of image editors, composited into one colour with alpha.
// Element 0 of the node's colors array is the top layer, the last element
// the base. The per-channel modes are here so the materials that build blend
// graphs, and the tests, can use them directly.

#include "framework/texture_records.h"

namespace ox::nodes {

// Blend-mode codes in the order of the enumeration; kBlendModeUnknown is a
// layer whose mode names none of them: it leaves the colour as it is.
inline constexpr i32 kBlendModeUnknown = 26;

// The code of a blend-mode name, compared without regard to case; 26 when
// the name is no mode.
i32 blendModeFromName(const String& name);

double blendSoftLight(double base, double layer);
double blendVividLight(double base, double layer);

// f(B, L) of one channel for a mode code; the base unchanged for code 26 (and
// for "ignore", which never reaches a composite).
double blendChannel(i32 mode, double base, double layer);

// The composite of a record's layers at ctx: (r, g, b) unclamped, alpha the
// sum of the layers' alphas. Opaque black without layers.
Rgba compositeLayers(const ColorBlendRecord& record, EvalCtx* ctx);

} // namespace ox::nodes
