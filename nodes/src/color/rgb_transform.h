#pragma once
// The RGB transform: inverts, adjusts hue, saturation, contrast and
// brightness of the colour at its map input with one 4 x 4 colour matrix, and
// limits the result to a range. When the node feeding map reports the colour
// space of its image (an "outColorSpace" output, as file textures have), the
// adjustment is made in that space.

#include "framework/texture_records.h"

namespace ox::nodes {

// The output of that name on the node whose output drives input; null when
// input is unconnected or that node has no such output.
IOutput* findUpstreamOutput(IInput* input, const String& name);

// The colour matrix of hue h, saturation s, contrast c and brightness b (each
// -1 .. 1, 0 leaving the colour as it is), for a row vector (r, g, b, 1).
// hasToLinear picks the luminance weights of saturation: those of a colour
// taken out of a display space, or of linear colour.
Mat4 colorAdjustMatrix(double h, double s, double c, double b, bool hasToLinear);

// Prep's colour-space step: the processors out of linear and back for the
// space the node feeding map reports, both emptied when it reports none (or
// linear).
void prepUpstreamSpace(RgbXformRecord& record);

// (r, g, b, 1) times m: the first three components.
Vec3 applyColorMatrix(const Vec3& rgb, const Mat4& m);

} // namespace ox::nodes
