// The arithmetic of the host-side pattern, colour and placement computes.

#include "tovra_nodes/compute/host_compute.h"

#include <tovra_sdk/color_config.h>

#include <cmath>

#include "src/status.h"

namespace ox::tovra_maya::nodes {

// Shared arithmetic behind the compute methods: deciding whether a requested plug belongs to an
// attribute, passing on a failed status, and turning plain input values into a colour or a UV
// position. The functions share no state and write nothing but their results, so they can be
// called in any order. Checker, grid and colour adjustment each stand alone. transformUv works in
// fixed stages, and its middle stage asks wholePartIsOdd which tile a coordinate has landed in.
bool answers(const MPlug& plug, const MObject& attribute)
{
    if (attribute.isNull() || plug.isNull())
        return false;
    if (plug.attribute() == attribute)
        return true;
    // A request may name one component of a compound output, so the parent is compared too. Only
    // one level up is looked at.
    const MPlug parent = plug.parent();
    return !parent.isNull() && parent.attribute() == attribute;
}

// The location passed on is the directory, not a file, so the caller's line number is what tells
// one failure from another.
bool computeFailed(const MStatus& status, int line)
{
    return reportFailure(status, "maya/tovra_nodes/compute", line);
}

// Subtracting the floor keeps negative coordinates in step: u = -0.25 becomes 0.75. With invert
// off, (0.25, 0.25) has both fractions in the lower half and gives color2, while (0.75, 0.25)
// gives color1.
MFloatVector checkerColor(float u, float v, const MFloatVector& color1, const MFloatVector& color2, bool invert)
{
    const float fu = u - std::floor(u);
    const float fv = v - std::floor(v);
    const bool sameHalf = (fu < 0.5f) == (fv < 0.5f);
    return sameHalf != invert ? color2 : color1;
}

bool onGridLine(float u, float v, float countU, float countV, float thicknessU, float thicknessV)
{
    const double cellU = 1.0 / double(countU);
    const double cellV = 1.0 / double(countV);
    const double lineU = double(thicknessU) * cellU;
    const double lineV = double(thicknessV) * cellV;
    return std::fmod(double(u) + 0.5 * lineU, cellU) < lineU || std::fmod(double(v) + 0.5 * lineV, cellV) < lineV;
}

// The order of the edits matters: invert, hue, then saturation, contrast and brightness together,
// then the clamp, and only then the way back to linear. Each step works on the result of the one
// before.
AdjustedColor adjustColor(const ColorAdjustment& a)
{
    // The edits are those of a picture editor, so they act on sRGB values.
    const math::RgbaT<double> srgb = tovra_sdk::ColorConfig::linearToColorSpace(
        math::RgbaT<double>(a.color.x, a.color.y, a.color.z, 1.0), "sRGB");
    double r = srgb.r, g = srgb.g, b = srgb.b;
    if (a.invert) {
        r = 1.0 - r;
        g = 1.0 - g;
        b = 1.0 - b;
    }
    if (std::fabs(a.hue) >= 1e-5f) {
        // A turn about the grey axis; hue 1 is half a turn.
        const double theta = double(a.hue) * 3.14159265358979323846;
        const double c = std::cos(theta);
        const double s = std::sin(theta);
        // Each row of the rotation sums to c + 3j = 1, so greys stay as they are; 0.577 is one
        // over the square root of three. Hue 2/3 turns by 120 degrees, giving j = k = 0.5, and
        // pure red becomes pure green.
        const double j = (1.0 - c) / 3.0;
        const double k = s * 0.5773502691896257;
        // All three rows need the channels from before the turn, hence the copies.
        const double r0 = r, g0 = g, b0 = b;
        r = r0 * (c + j) + g0 * (j - k) + b0 * (j + k);
        g = r0 * (j + k) + g0 * (c + j) + b0 * (j - k);
        b = r0 * (j - k) + g0 * (j + k) + b0 * (c + j);
    }
    if (std::fabs(a.brightness) >= 1e-5f || std::fabs(a.contrast) >= 1e-5f || std::fabs(a.saturation) >= 1e-5f) {
        // Saturation about the luminance weights, contrast about mid-grey.
        const double s = double(a.saturation) + 1.0;
        const double c = double(a.contrast) + 1.0;
        // The three weights add up to 1, so saturation -1 (s = 0) gives every channel the same
        // weighted grey, and saturation 0 leaves the colour alone.
        const double wr = 0.3086 * (1.0 - s);
        const double wg = 0.6094 * (1.0 - s);
        const double wb = 0.082 * (1.0 - s);
        // The offset holds 0.5 in place under contrast: with c = 2 it is -0.5, so 0.5 stays 0.5
        // and 0.75 becomes 1. Brightness is added afterwards and is not scaled by contrast.
        const double o = 0.5 * (1.0 - c) + double(a.brightness);
        const double r0 = r, g0 = g, b0 = b;
        r = c * ((wr + s) * r0 + wg * g0 + wb * b0) + o;
        g = c * (wr * r0 + (wg + s) * g0 + wb * b0) + o;
        b = c * (wr * r0 + wg * g0 + (wb + s) * b0) + o;
    }
    // The limits apply to the sRGB values, before the conversion to linear.
    const double lo = a.min, hi = a.max;
    for (double* channel : {&r, &g, &b}) {
        // Not ">= min" also catches NaN; with min above max, max wins.
        if (!(*channel >= lo))
            *channel = lo;
        if (*channel > hi)
            *channel = hi;
    }
    const math::RgbaT<double> linear =
        tovra_sdk::ColorConfig::colorSpaceToLinear(math::RgbaT<double>(r, g, b, srgb.a), "sRGB");
    AdjustedColor result;
    result.color = MFloatVector(float(linear.r), float(linear.g), float(linear.b));
    result.alpha = float(linear.a);
    return result;
}

namespace {

// Odd whole part, negative ones included; NaN is not odd.
bool wholePartIsOdd(float x)
{
    // fmod keeps the sign of its first argument: -0.5 floors to -1 and leaves -1, so both signs
    // have to be tested.
    const float r = std::fmod(std::floor(x), 2.0f);
    return r == 1.0f || r == -1.0f;
}

} // namespace

// The stages are flip, placement, mirror and stagger, then wrap. Mirror and stagger depend on the
// whole part of the placed coordinate, which wrapping removes, so wrapping must come last.
void transformUv(const UvTransform& t, float& outU, float& outV)
{
    float u = t.flipU ? 1.0f - t.u : t.u;
    float v = t.flipV ? 1.0f - t.v : t.v;
    const bool rotated = std::fabs(t.rotate) >= 1e-5f;
    const float theta = t.rotate * 0.017453292f;
    float U, V;
    if (!t.decal) {
        // The host's V runs from the top: the untransformed tile lies at V 1..2.
        U = t.repeatU * u + t.offsetU;
        // Repeats are anchored at the v = 1 edge: with no offset, v = 1 lands on V = 2 for any
        // repeat, and v = 0 lands on 2 - repeatV.
        V = t.repeatV * v + (1.0f - t.offsetV) + (1.0f - t.repeatV);
        if (rotated) {
            const float px = t.centerU;
            // The pivot takes the same shift of one as V, so centerV 0.5 becomes 1.5, the middle
            // of the base tile.
            const float py = (1.0f - t.centerV) + 1.0f;
            const float dU = U - px;
            const float dV = V - py;
            U = std::cos(theta) * dU + px - std::sin(theta) * dV;
            V = std::sin(theta) * dU + py + std::cos(theta) * dV;
        }
    } else {
        // The offset is divided by the repeat because the sum is multiplied by it again below.
        // Here the turn comes before the scaling, whereas tile mode turns the already repeated
        // coordinate.
        float dU = (u - t.offsetU / t.repeatU) - t.centerU;
        float dV = (t.offsetV / t.repeatV + v) - (1.0f - t.centerV);
        if (rotated) {
            const float turnedU = std::cos(theta) * dU - std::sin(theta) * dV;
            const float turnedV = std::cos(theta) * dV + std::sin(theta) * dU;
            dU = turnedU;
            dV = turnedV;
        }
        U = t.repeatU * dU + t.centerU;
        V = t.repeatV * dV + (1.0f - t.centerV);
    }

    const bool uOdd = wholePartIsOdd(U);
    const bool vOdd = wholePartIsOdd(V);
    // The tile-mode shift of one in V makes the base tile's row odd.
    const bool row = t.decal ? vOdd : !vOdd;
    if (uOdd || row) {
        if (t.mirrorU && uOdd)
            U = 1.0f - U;
        if (row) {
            if (t.mirrorV)
                V = 1.0f - V;
            if (t.stagger) {
                // With mirroring, a half-tile shift that crosses into the next tile meets the
                // opposite orientation and must fold back: in an even column U = 0.25 moves to
                // 0.75, while 0.75 would reach 1.25 and folds to 0.75. uOdd still describes the
                // column from before the mirroring above.
                if (!t.mirrorU)
                    U = U + 0.5f;
                else if (uOdd)
                    U = (U - 0.5f >= std::floor(U)) ? U - 0.5f : 0.5f - U;
                else
                    U = (U + 0.5f > std::ceil(U)) ? (1.0f - U) + 0.5f : U + 0.5f;
            }
        }
    }
    // Taking off the floor also brings negatives into the tile, -0.25 becoming 0.75.
    if (t.wrapU)
        U = U - std::floor(U);
    if (t.wrapV)
        V = V - std::floor(V);
    outU = U;
    outV = V;
}

} // namespace ox::tovra_maya::nodes
