#pragma once
// The checker and grid patterns: two colours in a checkerboard, with an
// optional soft transition, and lines of one colour over a background.

#include "framework/texture_records.h"

namespace ox::nodes {

// The checker's colour at (u, v). Without blur the lower-left and upper-right
// quarters of every unit tile are colour1 (colour2 with invert); a blur mixes
// the two along a ramp whose width grows with the cube of the blur, until at
// blur 1 every point is the even mix.
Rgba checkerColor(const Vec2& uv, double blur, bool invert, const Rgba& color1, const Rgba& color2);

// Whether (u, v) lies on a grid line: count cells per unit on each axis, the
// lines thickness (a fraction of a cell) wide, centred on the cell borders
// and mirrored at 0.
bool gridLine(const Vec2& uv, const Vec2& count, const Vec2& thickness);

} // namespace ox::nodes
