/*
 * Builds the default viewing conditions during static initialisation and compresses cone triples
 * with them or with a caller's own set. The white's achromatic response comes from the same
 * compression that colours go through.
 */
#include "engine/runtime/cam16.h"

#include <cmath>

namespace ox::tovra {

namespace {

Cam16ViewingConditions buildDefaultViewingConditions()
{
    Cam16ViewingConditions v{};
    v.whiteX = 95.047058f;
    v.whiteY = 100.0f;
    v.whiteZ = 108.882874f;
    v.backgroundY = 20.0f;
    v.adaptingLuminance = 50.0f;
    v.surroundF = 1.0f;
    v.flRoot = 0.8908987f;
    v.surroundC = 0.69f;
    v.surroundNc = 1.0f;
    v.adaptR = 1.0224986f;
    v.adaptG = 0.9854537f;
    v.adaptB = 0.92984146f;
    v.fl = 0.62996054f;
    v.n = 0.19999999f; // Yb x 0.01 in single precision
    v.z = 1.9272137f;
    v.nbb = 1.000304f;
    v.ncb = 1.000304f;
    // The white's cone responses (reference white times the M16 matrix).
    const math::Rgbf white(97.555328f, 101.646873f, 108.476807f);
    math::Rgbf a;
    // The record under construction is passed explicitly, because null would select the defaults,
    // which this call is still building.
    cam16ResponseCompression(a, white, &v);
    // Subtracting 0.305 cancels the 0.1 added to each channel: 0.2 + 0.1 + 0.005.
    v.achromaticWhite = (2.0f * a.r + a.g + 0.05f * a.b - 0.305f) * v.nbb;
    return v;
}

} // namespace

const Cam16ViewingConditions defaultViewingConditions = buildDefaultViewingConditions();

// Each output channel depends on its own input channel alone, so `out` and `cone` may be the same
// object.
math::Rgbf cam16ResponseCompression(math::Rgbf& out, const math::Rgbf& cone, const Cam16ViewingConditions* conditions)
{
    const Cam16ViewingConditions& v = conditions != nullptr ? *conditions : defaultViewingConditions;
    out.r = cam16Compress(v.adaptR * cone.r, v.fl);
    out.g = cam16Compress(v.adaptG * cone.g, v.fl);
    out.b = cam16Compress(v.adaptB * cone.b, v.fl);
    return out;
}

} // namespace ox::tovra
