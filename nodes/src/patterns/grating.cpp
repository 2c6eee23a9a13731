// The grating filter node and its drawing routines.

#include "patterns/grating.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace ox::nodes {

namespace {

// Draws line patterns into an RGB8 image when the node is prepared and hands out a reference to
// those pixels at evaluation. Prep narrows the inputs to 32 bits, picks a pattern by its type
// string and calls the matching routine. That routine bounds spacing and thickness, creates the
// white image and then lays down families of thick lines, each built from shifted thin lines that
// end in one clipped pixel write. Creation has to succeed before anything is drawn, since the
// loops take their limits from the image's size. Random lines come from a generator with a fixed
// seed, so equal inputs give equal images.
constexpr float kUnit = 2.3283063e-10f;     // the float just below 2^-32
// Being a little under 255 / 2^32, this keeps the truncated grey at 254 or below even when the
// random integer rounds up to 2^32 as a float.
constexpr float kGreyScale = 5.937181e-8f;  // 255 * kUnit
// Together with the 1 added at its use, this spreads the random thickness from 1 to just under 10.
constexpr float kWidthScale = 2.0954756e-9f; // 9 * kUnit

// The negated test also rejects NaN, and negative coordinates are gone before the conversion to
// unsigned. In an image 100 pixels wide, (3, 2) starts at byte (2 * 100 + 3) * 3 = 609.
inline void plot(PixelBuffer& image, float x, float y, u8 grey)
{
    if (!(x >= 0.f && y >= 0.f && x < float(image.width) && y < float(image.height)))
        return;
    const u64 i = (u64(y) * image.width + u64(x)) * 3;
    image.pixels[i] = image.pixels[i + 1] = image.pixels[i + 2] = grey;
}

// The spacing the families step by: at least 1 (0 would never advance) and
// at most the resolution (a larger one draws the first line of each family
// only, and must not enlarge the image past it).
u32 usableSpacing(u32 spacing, u32 res)
{
    // The inner max keeps the upper bound at 1 for a resolution of 0; std::clamp requires that the
    // bounds do not cross.
    return std::clamp<u32>(spacing, 1u, std::max<u32>(res, 1u));
}

// The thickness the lines are drawn at: at most 2·spacing + 1, which already
// covers every row between two horizontal lines (each reaches a spacing to
// either side), so any thicker draws the same all-grey image; without the
// bound a thickness of millions redrew each line as many times over.
u32 usableThickness(u32 thickness, u32 spacing)
{
    return static_cast<u32>(std::min<u64>(thickness, 2 * u64(spacing) + 1));
}

// The side enlarged to a whole number of spacings.
u32 enlarged(u32 res, u32 sp)
{
    // Rounds up in 64 bits: 100 with spacing 30 becomes 4 * 30 = 120. A saturated result is above
    // the largest side, so gratingCreate refuses it.
    const u64 n = (u64(res) + sp - 1) / sp;
    return static_cast<u32>(std::min<u64>(n * sp, 0xffffffffu));
}

void horizontalFamily(PixelBuffer& im, u32 sp, float t, u8 v)
{
    const u32 w = im.width, h = im.height;
    // The 64-bit counter cannot wrap when the step passes the height. The spacing must not be 0,
    // which usableSpacing ensures.
    for (u64 y = 0; y < h; y += sp)
        gratingDrawThickLine(im, 0.f, float(y), float(w - 1), float(y), t, v);
}

void verticalFamily(PixelBuffer& im, u32 sp, float t, u8 v)
{
    const u32 w = im.width, h = im.height;
    for (u64 x = 0; x < w; x += sp)
        gratingDrawThickLine(im, float(x), 0.f, float(x), float(h - 1), t, v);
}

// Families counts line directions: 2 draws horizontals and verticals, 3 adds diagonals falling to
// the right, 4 adds those falling to the left. Each diagonal direction takes two passes, one from
// a side edge and one from the top. The image must be square for these end points to lie at 45
// degrees.
bool star(PixelBuffer& im, u32 res, u32 thickness, u32 spacing, u8 v, int families)
{
    const u32 sp = usableSpacing(spacing, res);
    const u32 side = enlarged(res, sp);
    // The enlarged side is what gets checked, so a resolution within the limit can still fail:
    // 16000 with spacing 7000 asks for 21000.
    if (!gratingCreate(im, side, side))
        return false;
    const float t = float(usableThickness(thickness, sp));
    const u32 w = im.width, h = im.height;
    const float W = float(w - 1), H = float(h - 1);
    horizontalFamily(im, sp, t, v);
    verticalFamily(im, sp, t, v);
    if (families >= 3)
        for (u64 y = 0; y < h; y += sp)
            gratingDrawThickLine(im, 0.f, float(y), W - float(y), H, t, v);
    if (families >= 4)
        for (u64 y = 0; y < h; y += sp)
            gratingDrawThickLine(im, W, float(y), float(y), H, t, v);
    if (families >= 3)
        for (u64 x = 0; x < w; x += sp)
            gratingDrawThickLine(im, float(x), 0.f, W, H - float(x), t, v);
    if (families >= 4)
        for (u64 x = 0; x < w; x += sp)
            gratingDrawThickLine(im, float(x), 0.f, 0.f, float(x), t, v);
    return true;
}

} // namespace

bool gratingCreate(PixelBuffer& image, u32 w, u32 h)
{
    // Releasing first means that a refused size leaves an empty image instead of the previous
    // drawing.
    image.release();
    if (w > kGratingMaxResolution || h > kGratingMaxResolution)
        return false;
    if (!image.allocate(w, h, 3))
        return false;
    std::memset(image.pixels, 255, u64(w) * h * 3);
    return true;
}

// Steps one pixel at a time along the longer axis, while err decides when to step along the
// shorter one. From (0, 0) to (4, 2) it plots (0, 0), (1, 1), (2, 1), (3, 2), (4, 2). The loops
// stop on exact equality, so the ends must differ by whole numbers small enough for a float to
// count in ones. Pixels off the image are still stepped through.
void gratingDrawLine(PixelBuffer& image, float x0, float y0, float x1, float y1, u8 grey)
{
    const float ax = std::fabs(x1 - x0), ay = std::fabs(y1 - y0);
    const float sx = x0 >= x1 ? -1.f : 1.f, sy = y0 >= y1 ? -1.f : 1.f;
    float x = x0, y = y0;
    plot(image, x, y, grey);
    if (ax >= ay) {
        float err = 2 * ay - ax;
        while (x != x1) {
            if (err >= 0) {
                y += sy;
                err += 2 * (ay - ax);
            } else {
                err += 2 * ay;
            }
            x += sx;
            plot(image, x, y, grey);
        }
    } else {
        float err = 2 * ax - ay;
        while (y != y1) {
            if (err >= 0) {
                x += sx;
                err += 2 * (ax - ay);
            } else {
                err += 2 * ax;
            }
            y += sy;
            plot(image, x, y, grey);
        }
    }
}

void gratingDrawThickLine(PixelBuffer& image, float x0, float y0, float x1, float y1, float t, u8 grey)
{
    gratingDrawLine(image, x0, y0, x1, y1, grey);
    const float dx = x1 - x0, dy = y1 - y0;
    const float L = std::sqrt(dx * dx + dy * dy);
    // Dividing this by the longer axis below turns a thickness measured across the line into a
    // shift along one axis. At 45 degrees a thickness of 5 gives 0.5 * 4 * 1.414 = 2.83, so 2
    // copies to each side.
    const float e = (t - 1) * L;
    // Copies further than the image is wide or high are off it entirely.
    const float most = float(std::max(image.width, image.height)) + 1.f;
    // The bound is applied before the conversion, so a huge count cannot overflow the integer; a
    // NaN count becomes 0.
    const auto count = [&](float n) { return n > 0.f ? static_cast<i64>(std::min(n, most)) : i64(0); };
    // Steep lines are thickened sideways, whichever way they fall (dx = 0
    // included); a 45-degree line falling to the left is thickened
    // vertically. A line of no length is a dot, thickened vertically as a
    // horizontal line of its thickness would be.
    if (L == 0.f) {
        const i64 n = count(0.5f * (t - 1));
        // Copy 0 retraces the line itself, so n copies reach n - 1 pixels to each side. The other
        // two loops count the same way.
        for (i64 i = 0; i < n; ++i) {
            gratingDrawLine(image, x0, y0 - float(i), x1, y1 - float(i), grey);
            gratingDrawLine(image, x0, y0 + float(i), x1, y1 + float(i), grey);
        }
        return;
    }
    if ((dx != 0.f && dy / dx >= 1.f) || std::fabs(dy) > std::fabs(dx)) {
        const i64 n = count(0.5f / std::fabs(dy) * e);
        for (i64 i = 0; i < n; ++i) {
            gratingDrawLine(image, x0 - float(i), y0, x1 - float(i), y1, grey);
            gratingDrawLine(image, x0 + float(i), y0, x1 + float(i), y1, grey);
        }
    } else {
        const i64 n = count(0.5f / std::fabs(dx) * e);
        for (i64 i = 0; i < n; ++i) {
            gratingDrawLine(image, x0, y0 - float(i), x1, y1 - float(i), grey);
            gratingDrawLine(image, x0, y0 + float(i), x1, y1 + float(i), grey);
        }
    }
}

// Unlike the stars, this keeps the requested resolution, so the gap after the last line may be
// shorter than the spacing.
bool drawGratingParallel(PixelBuffer& image, u32 res, u32 thickness, u32 spacing, u8 grey)
{
    const u32 sp = usableSpacing(spacing, res);
    if (!gratingCreate(image, res, res))
        return false;
    horizontalFamily(image, sp, float(usableThickness(thickness, sp)), grey);
    return true;
}

// A star has twice as many points as line directions, hence 2, 3 and 4 families for 4, 6 and 8
// points.
bool drawGratingStar4(PixelBuffer& image, u32 res, u32 thickness, u32 spacing, u8 grey)
{
    return star(image, res, thickness, spacing, grey, 2);
}

bool drawGratingStar6(PixelBuffer& image, u32 res, u32 thickness, u32 spacing, u8 grey)
{
    return star(image, res, thickness, spacing, grey, 3);
}

bool drawGratingStar8(PixelBuffer& image, u32 res, u32 thickness, u32 spacing, u8 grey)
{
    return star(image, res, thickness, spacing, grey, 4);
}

// Shifting in a 1 makes the increment odd, which the generator needs for its full period. The
// state starts at 0 and is stepped both before and after the seed is added.
Pcg32::Pcg32(u64 initState, u64 stream) : inc((stream << 1u) | 1u)
{
    next();
    state += initState;
    next();
}

u32 Pcg32::next()
{
    const u64 s = state;
    state = s * 6364136223846793005ull + inc;
    const u32 xorshifted = static_cast<u32>(((s >> 18u) ^ s) >> 27u);
    const u32 rot = static_cast<u32>(s >> 59u);
    // The mask keeps the left shift below 32: for a rotation of 0 both shifts are 0 and the value
    // passes unchanged.
    return (xorshifted >> rot) | (xorshifted << ((32u - rot) & 31u));
}

bool drawGratingRandom(PixelBuffer& image, u32 res, u64 lines)
{
    if (!gratingCreate(image, res, res))
        return false;
    lines = std::min(lines, kGratingMaxRandomLines);
    // The ends keep 25 pixels from every edge; a smaller image keeps what
    // margin it can, so the range of the ends is never negative.
    const auto ends = [](u32 side, float& margin, float& span) {
        // The side is at least 1 here because creation succeeded, so side - 1 cannot wrap. A side
        // of 100 gives margin 25 and span 49; a side of 10 gives 4 and 1.
        const u32 m = std::min<u32>(25u, (side - 1) / 2);
        margin = float(m);
        span = float(side - 1 - 2 * m);
    };
    float mx, sx, my, sy;
    ends(image.width, mx, sx);
    ends(image.height, my, sy);
    Pcg32 rng(1, 1);
    const auto unit = [&] { return float(rng.next()) * kUnit; };
    for (u64 k = 0; k < lines; ++k) {
        // Truncation supplies the whole-number ends that gratingDrawLine needs to stop. The draws
        // are separate statements because their order determines the picture.
        const float x0 = std::trunc(unit() * sx + mx);
        const float y0 = std::trunc(unit() * sy + my);
        const float x1 = std::trunc(unit() * sx + mx);
        const float y1 = std::trunc(unit() * sy + my);
        const u8 grey = static_cast<u8>(std::trunc(float(rng.next()) * kGreyScale));
        const float t = float(rng.next()) * kWidthScale + 1.f;
        gratingDrawThickLine(image, x0, y0, x1, y1, t, grey);
    }
    return true;
}

u8 gratingGrey(double opacity)
{
    // NaN would pass through std::clamp, and converting it to an integer is undefined.
    if (std::isnan(opacity))
        opacity = 100;
    opacity = std::clamp(opacity, 0.0, 100.0);
    // At 100 the product lands a hair above 255, and truncating the tiny negative difference
    // toward zero still gives 0. An opacity of 50 gives 127.
    return static_cast<u8>(static_cast<i64>(std::trunc(255 - opacity * 2.5500000000000003)) & 0xff);
}

} // namespace ox::nodes

using namespace ox::nodes;
using ox::String;
using ox::u8;
using ox::u32;
using ox::u64;

TOVRA_NODE_INIT_FREE(gratingFilter, GratingFilterRecord)

TOVRA_NODE_API bool gratingFilterPrep(INode* node, void* userData)
{
    GratingFilterRecord* r = recordPrep<GratingFilterRecord>(node, userData);
    if (!r)
        return false;
    const String type = r->type.prepValue();
    const u64 res64 = r->resolution.prepValue();
    // Narrowing alone would turn 2^32 + 512 into a valid 512. One above the maximum keeps an
    // oversized request oversized, so creation fails.
    const u32 res = res64 > kGratingMaxResolution ? kGratingMaxResolution + 1 : static_cast<u32>(res64);
    const auto to32 = [](u64 v) { return static_cast<u32>(std::min<u64>(v, 0xffffffffu)); };
    const u32 t = to32(r->lineThickness.prepValue());
    const u32 sp = to32(r->lineSpacing.prepValue());
    const u8 v = gratingGrey(r->opacity.prepValue());

    bool drawn;
    if (type == "parallel")
        drawn = drawGratingParallel(r->buffer, res, t, sp, v);
    else if (type == "4star")
        drawn = drawGratingStar4(r->buffer, res, t, sp, v);
    else if (type == "6star")
        drawn = drawGratingStar6(r->buffer, res, t, sp, v);
    else if (type == "8star")
        drawn = drawGratingStar8(r->buffer, res, t, sp, v);
    else if (type == "random")
        drawn = drawGratingRandom(r->buffer, res, r->randomLines.prepValue());
    else {
        ox::logError("Invalid gratingFilter type: %s", type.buf());
        return true;
    }
    // A resolution of 0 leaves the filter empty without a message; other failures are logged, and
    // preparation still reports success.
    if (!drawn && res64 != 0)
        ox::logError("gratingFilter '%s': cannot make an image of %llu x %llu pixels; the filter is left empty.",
                     node->name().buf(), static_cast<unsigned long long>(res64),
                     static_cast<unsigned long long>(res64));
    return true;
}

TOVRA_NODE_API bool gratingFilterEval(EvalCtx* ctx, void* out)
{
    const GratingFilterRecord* r = evalRecord<GratingFilterRecord>(ctx);
    if (!r || !r->outBuffer.is(ctx))
        return false;
    const PixelBuffer& b = r->buffer;
    // The reference points into the record's own pixels, so it holds only until that buffer is
    // released or redrawn.
    return writeOut(out, ox::BufRef(b.pixels, ox::DataType::Rgb8, u64(b.width) * b.height, 3, 0));
}
