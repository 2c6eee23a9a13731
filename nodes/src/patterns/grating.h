#pragma once
// The grating filter's image: dark lines on white in RGB8 pixels (three equal
// bytes each), drawn once per Prep and lent to the lens pipeline by Eval.
// The drawing routines clip to the image, so lines may run off it.

#include "framework/material_records.h"

namespace ox::nodes {

// The largest image side the filter draws (the enumeration offers up to
// 8192); a larger resolution leaves the image empty.
inline constexpr u32 kGratingMaxResolution = 16384;
// The most random lines drawn, the top of the input's range.
inline constexpr u64 kGratingMaxRandomLines = 1000000;

// A white w x h image (false, image empty, when w * h is 0, the side is
// above the maximum, or the pixels cannot be had).
bool gratingCreate(PixelBuffer& image, u32 w, u32 h);

// A Bresenham line between whole-number end points.
void gratingDrawLine(PixelBuffer& image, float x0, float y0, float x1, float y1, u8 grey);
// The line and its copies shifted across it, about thickness pixels wide
// in all (one pixel below a thickness of 5 for axis-parallel lines).
void gratingDrawThickLine(PixelBuffer& image, float x0, float y0, float x1, float y1, float thickness, u8 grey);

// The patterns; each creates the image first. The stars enlarge the side to
// a whole number of spacings. A spacing of 0 counts as 1, one above the
// resolution as the resolution.
bool drawGratingParallel(PixelBuffer& image, u32 res, u32 thickness, u32 spacing, u8 grey);
bool drawGratingStar4(PixelBuffer& image, u32 res, u32 thickness, u32 spacing, u8 grey);
bool drawGratingStar6(PixelBuffer& image, u32 res, u32 thickness, u32 spacing, u8 grey);
bool drawGratingStar8(PixelBuffer& image, u32 res, u32 thickness, u32 spacing, u8 grey);
// Lines of random ends, grey and thickness from a PCG32 stream of fixed seed;
// the ends keep a margin of 25 pixels (less on images under 51 pixels).
bool drawGratingRandom(PixelBuffer& image, u32 res, u64 lines);

// The grey of the lines for an opacity in percent (clamped to [0, 100]; NaN
// counts as 100): 0 at 100, 255 at 0.
u8 gratingGrey(double opacity);

// The PCG32 generator (64-bit state, XSH RR output) of the random lines.
struct Pcg32 {
    u64 state = 0;
    u64 inc = 0;
    Pcg32(u64 initState, u64 stream);
    u32 next();
};

} // namespace ox::nodes
