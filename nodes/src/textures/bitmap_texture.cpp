// bitmapTexture: pixels held in the scene. Prep picks the first non-empty
// array of hdrRgba, hdrRgb, ldrRgba and ldrRgb, and accepts it only when it
// holds exactly xRes x yRes pixels of the expected size; Eval reads the
// chosen array at the texel the coordinate falls in, bounded to the image in
// 64-bit arithmetic, and shows the border colour outside [0, 1], for an
// array it refused, and blended in where the pixels are transparent. There is
// no filtering and no colour conversion: interpolation and colorSpace are
// kept for hosts, not read here. The record does not own the pixels; they
// belong to the input's value, which must outlive the render.

#include "textures/bitmap_texture.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "textures/texture_base.h"

namespace ox::nodes {

namespace {

constexpr double kThird = 0.3333333333333333;
constexpr float kByteScale = 0.003921569f; // 1/255

u64 resolution(const InUInt& binding, EvalCtx* ctx) { return binding.value(ctx); }

struct Serve {
    const BitmapTextureRecord& r;
    const EvalCtx* ctx;
    void* out;

    // The outputs every path serves alike from (R, G, B) and alpha.
    bool common(const Rgba& c, double alpha, bool& served) const
    {
        served = true;
        if (r.outColor.is(ctx))
            return writeOut(out, c);
        if (r.outColorInv.is(ctx))
            return writeOut(out, Rgba(1 - c.r, 1 - c.g, 1 - c.b, 1 - c.a));
        if (r.outAlpha.is(ctx))
            return writeOut(out, alpha);
        if (r.outAlphaInv.is(ctx))
            return writeOut(out, 1 - alpha);
        if (r.outAverage.is(ctx))
            return writeOut(out, (c.r + c.g + c.b) * kThird);
        if (r.outAverageInv.is(ctx))
            return writeOut(out, ((1 - c.r) + (1 - c.g) + (1 - c.b)) * kThird);
        if (r.outMin.is(ctx))
            return writeOut(out, std::min({c.r, c.g, c.b}));
        if (r.outMax.is(ctx))
            return writeOut(out, std::max({c.r, c.g, c.b}));
        served = false;
        return false;
    }
};

Rgba readPixel(const BitmapTextureRecord& r, u64 index)
{
    const unsigned char* p = r.pixelData.element(index);
    float v[4] = {0, 0, 0, 1};
    for (i32 k = 0; k < r.channels; ++k) {
        if (r.isFloat) {
            float f;
            std::memcpy(&f, p + k * sizeof(float), sizeof(float));
            v[k] = f;
        } else {
            v[k] = static_cast<float>(p[k]) * kByteScale;
        }
    }
    return Rgba(v[0], v[1], v[2], v[3]);
}

} // namespace

bool bitmapSizesMatch(u64 width, u64 height, u64 count)
{
    if (width == 0 || height == 0)
        return false;
    return width <= count / height && width * height == count;
}

u64 bitmapTexelIndex(u64 width, u64 height, double u, double v)
{
    // The integer part of res x coordinate, held inside the image: u = 1
    // would fall on the first pixel of the next row.
    const auto texel = [](u64 res, double t) {
        const double f = static_cast<double>(res) * t;
        const u64 i = f >= 0 && f < static_cast<double>(res) ? static_cast<u64>(f) : res - 1;
        return std::min(i, res - 1);
    };
    return texel(width, u) + width * texel(height, v);
}

} // namespace ox::nodes

using namespace ox::nodes;

TOVRA_NODE_INIT_FREE(bitmapTexture, BitmapTextureRecord)

TOVRA_NODE_API bool bitmapTexturePrep(INode* node, void* userData)
{
    BitmapTextureRecord* r = recordPrep<BitmapTextureRecord>(node, userData);
    if (!r)
        return false;
    ox::tovra::PixelBuffer::release(r->image);
    r->colorSpaceText = r->colorSpace.prepValue();
    r->interpolationText = r->interpolation.prepValue();
    r->borderConnected = r->borderColor.connected() ? 1 : 0;

    r->hasPixels = r->is8Bit = r->isFloat = 0;
    r->channels = 0;
    r->pixelData = ox::BufRef();
    struct Source {
        const InBuffer* binding;
        ox::i32 channels;
        bool isFloat;
    };
    const Source sources[] = {
        {&r->hdrRgba, 4, true}, {&r->hdrRgb, 3, true}, {&r->ldrRgba, 4, false}, {&r->ldrRgb, 3, false}};
    for (const Source& s : sources) {
        const ox::BufRef pixels = s.binding->constant;
        if (!pixels.ptr || pixels.count == 0)
            continue;
        r->pixelData = pixels;
        r->channels = s.channels;
        r->isFloat = s.isFloat ? 1 : 0;
        r->is8Bit = s.isFloat ? 0 : 1;
        break;
    }
    if (!r->channels)
        return true;
    // Eval indexes the array by xRes and yRes: it must hold exactly that many
    // pixels, each of the expected size.
    const ox::u64 w = r->xRes.prepValue();
    const ox::u64 h = r->yRes.prepValue();
    const ox::BufRef& p = r->pixelData;
    const ox::u64 scalar = r->isFloat ? sizeof(float) : 1;
    const bool layout = p.isValid() && p.typeSize() == static_cast<ox::u64>(r->channels) * scalar &&
                        p.typeElemSize() == scalar && p.step() >= p.typeSize();
    r->hasPixels = layout && bitmapSizesMatch(w, h, p.count) ? 1 : 0;
    if (!r->hasPixels)
        ox::logWarning("Bitmap texture '%s': %llu x %llu pixels do not match the %llu held; it shows its border "
                       "colour.",
                       node->name().buf(), static_cast<unsigned long long>(w), static_cast<unsigned long long>(h),
                       static_cast<unsigned long long>(p.count));
    return true;
}

TOVRA_NODE_API bool bitmapTextureEval(EvalCtx* ctx, void* out)
{
    const BitmapTextureRecord* r = evalRecord<BitmapTextureRecord>(ctx);
    if (!r || !out)
        return false;
    const ox::u64 xRes = resolution(r->xRes, ctx);
    const ox::u64 yRes = resolution(r->yRes, ctx);
    if (r->outRes.is(ctx))
        return writeOut(out, Vec2(static_cast<float>(xRes), static_cast<float>(yRes)));

    const Vec2 uv = readUvCoord(r->uvCoord, ctx);
    const Rgba border = r->borderColor.value(ctx);
    const Serve serve{*r, ctx, out};
    bool served = false;
    // A connected resolution is checked against the array again: what Prep
    // accepted was the size it read then.
    const bool inside = r->hasPixels && uv.x >= 0 && uv.x <= 1 && uv.y >= 0 && uv.y <= 1 &&
                        bitmapSizesMatch(xRes, yRes, r->pixelData.count);
    if (!inside) {
        if (r->outVector.is(ctx))
            return writeOut(out, Vec3(border.r, border.g, border.b));
        if (r->outVectorInv.is(ctx))
            return writeOut(out, Vec3(1 - border.r, 1 - border.g, 1 - border.b));
        const bool ok = serve.common(border, r->borderConnected ? border.a : 0.0, served);
        return served && ok;
    }

    Rgba c = readPixel(*r, bitmapTexelIndex(xRes, yRes, uv.x, uv.y));
    if (r->outVector.is(ctx))
        return writeOut(out, Vec3(c.r, c.g, c.b));
    if (r->outVectorInv.is(ctx))
        return writeOut(out, Vec3(1 - c.r, 1 - c.g, 1 - c.b));
    if (std::fabs(1 - c.a) >= 1e-12) {
        c.r = c.r * c.a + border.r * (1 - c.a);
        c.g = c.g * c.a + border.g * (1 - c.a);
        c.b = c.b * c.a + border.b * (1 - c.a);
    }
    const double alpha = r->channels == 4 ? c.a : (c.r + c.g + c.b) * kThird;
    const bool ok = serve.common(c, alpha, served);
    return served && ok;
}
