// rgbXform: corrects the colour arriving at map. Prep builds the colour
// matrix once when hue, saturation, contrast and brightness are constants
// (per shading point otherwise), and, when the upstream node names the
// colour space of its image, the processors out of linear and back, so the
// correction happens in that space. Eval reads the record and applies the
// shared processors without writing them.
//
// outAlpha and outAlphaInv give the alpha as it arrives; outVector and
// outVectorInv the corrected, range-limited colour in the upstream space;
// the texture outputs that colour back in linear, clamped to [0, 1].

#include "color/rgb_transform.h"

#include <cmath>

#include "textures/file_texture.h"

namespace ox::nodes {

namespace {

constexpr double kZero = 1e-12;

// Indices into RgbXformRecord::flags.
constexpr int kAdjustActive = 0;    // a constant adjustment is not zero
constexpr int kAdjustConnected = 1; // an adjustment input is connected

double clampUnit(double v)
{
    if (!(v >= 0))
        return 0;
    return v > 1 ? 1 : v;
}

// A value below lo, or not comparable with it, becomes lo; above hi, hi.
double limit(double v, double lo, double hi)
{
    if (!(v >= lo))
        v = lo;
    if (v > hi)
        v = hi;
    return v;
}

OIIO::ColorProcessorHandle makeProcessor(OIIO::ColorConfig& config, const String& from, const String& to)
{
    try {
        return config.createColorProcessor(OIIO::string_view(from.buf()), OIIO::string_view(to.buf()), "", "");
    } catch (...) {
        return {};
    }
}

// Processors for a colour space named upstream. An empty or linear space
// needs none: the colour already is what the correction works on.
void prepProcessors(RgbXformRecord& r, const String& space)
{
    r.toLinear.reset();
    r.fromLinear.reset();
    const String trimmed = space.trim(true, true);
    if (trimmed.isEmpty() || trimmed.compareNoCase(String("linear")) == 0)
        return;
    try {
        OIIO::ColorConfig config("");
        r.toLinear = makeProcessor(config, trimmed, String("linear"));
        r.fromLinear = makeProcessor(config, String("linear"), trimmed);
    } catch (...) {
        r.toLinear.reset();
        r.fromLinear.reset();
    }
    // One direction alone would leave the colour in the wrong space.
    if (!r.toLinear || !r.fromLinear) {
        r.toLinear.reset();
        r.fromLinear.reset();
    }
}

} // namespace

// The processors for the space the node feeding map names, or none.
void prepUpstreamSpace(RgbXformRecord& r)
{
    String space;
    IOutput* upstream = findUpstreamOutput(r.map.input, String("outColorSpace"));
    if (!upstream || !upstream->asString(&space, nullptr))
        space = String();
    prepProcessors(r, space);
}

IOutput* findUpstreamOutput(IInput* input, const String& name)
{
    if (!input || !input->connected())
        return nullptr;
    IOutput* source = input->output();
    INode* node = source ? source->node() : nullptr;
    if (!node || !node->hasOutput(name, AttrType::Null))
        return nullptr;
    return findOutput(node, name);
}

Mat4 colorAdjustMatrix(double h, double s, double c, double b, bool hasToLinear)
{
    // Saturation: a mix with the luminance, by weights that suit the space.
    const double sp = 1 + s;
    const double w[3] = {hasToLinear ? 0.3086 : 0.2125, hasToLinear ? 0.6094 : 0.7154,
                         hasToLinear ? 0.082 : 0.0721};
    double S[3][3];
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 3; ++k)
            S[i][k] = w[i] * (1 - sp) + (i == k ? sp : 0.0);

    // Hue: a rotation about the grey axis by h half-turns.
    const double theta = h * 3.141592653589793;
    const double cs = std::cos(theta), sn = std::sin(theta);
    const double k = 0.5773502691896257;
    const double d = cs + (1 - cs) * 0.3333333333333333;
    const double a = (1 - cs) * 0.3333333333333333 + k * sn;
    const double e = (1 - cs) * 0.3333333333333333 - k * sn;
    const double T[3][3] = {{d, a, e}, {e, d, a}, {a, e, d}};

    // Contrast scales about 0.5, brightness offsets.
    const double v = 1 + c * c * c;
    const double offset = (1 - v) * 0.5 + b * b * b;

    Mat4 m = Mat4::identity();
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            double sum = 0;
            for (int q = 0; q < 3; ++q)
                sum += S[i][q] * T[q][j];
            m[i][j] = v * sum;
        }
        m[i][3] = 0;
        m[3][i] = offset;
    }
    m[3][3] = 1;
    return m;
}

Vec3 applyColorMatrix(const Vec3& x, const Mat4& m)
{
    return Vec3(x.x * m[0][0] + x.y * m[1][0] + x.z * m[2][0] + m[3][0],
                x.x * m[0][1] + x.y * m[1][1] + x.z * m[2][1] + m[3][1],
                x.x * m[0][2] + x.y * m[1][2] + x.z * m[2][2] + m[3][2]);
}

} // namespace ox::nodes

using namespace ox::nodes;

TOVRA_NODE_API bool rgbXformInit(INode* node, void** userData)
{
    if (!recordInit<RgbXformRecord>(node, userData))
        return false;
    RgbXformRecord* r = static_cast<RgbXformRecord*>(*userData);
    r->colorMatrix = Mat4::identity();
    r->flags[kAdjustActive] = 0;
    r->flags[kAdjustConnected] = 1;
    r->toLinear.reset();
    r->fromLinear.reset();
    return true;
}

TOVRA_NODE_API bool rgbXformFree(INode* node, void** userData)
{
    return recordFree<RgbXformRecord>(node, userData);
}

TOVRA_NODE_API bool rgbXformPrep(INode* node, void* userData)
{
    RgbXformRecord* r = recordPrep<RgbXformRecord>(node, userData);
    if (!r)
        return false;
    const double h = r->hue.prepValue();
    const double s = r->saturation.prepValue();
    const double c = r->contrast.prepValue();
    const double b = r->brightness.prepValue();
    r->colorMatrix = Mat4::identity();
    r->flags[kAdjustActive] =
        (std::fabs(h) >= kZero || std::fabs(s) >= kZero || std::fabs(c) >= kZero || std::fabs(b) >= kZero) ? 1 : 0;
    r->flags[kAdjustConnected] =
        (r->hue.connected() || r->saturation.connected() || r->contrast.connected() || r->brightness.connected()) ? 1
                                                                                                                    : 0;
    prepUpstreamSpace(*r);
    if (!r->flags[kAdjustConnected])
        r->colorMatrix = colorAdjustMatrix(h, s, c, b, static_cast<bool>(r->toLinear));
    return true;
}

TOVRA_NODE_API bool rgbXformEval(EvalCtx* ctx, void* out)
{
    const RgbXformRecord* r = evalRecord<RgbXformRecord>(ctx);
    if (!r || !out)
        return false;
    const Rgba in = r->map.value(ctx);
    // The alpha as it arrives, before inversion and clamping.
    if (r->outAlpha.is(ctx))
        return writeOut(out, in.a);
    if (r->outAlphaInv.is(ctx))
        return writeOut(out, 1 - in.a);

    Vec3 rgb(in.r, in.g, in.b);
    double alpha = in.a;
    if (r->fromLinear)
        rgb = applyColorProcessor(rgb, r->fromLinear);
    const bool invert = r->invert.value(ctx);
    const double lo = r->min.value(ctx);
    const double hi = r->max.value(ctx);
    if (invert) {
        rgb = Vec3(1 - rgb.x, 1 - rgb.y, 1 - rgb.z);
        alpha = 1 - alpha;
    }
    if (r->flags[kAdjustConnected]) {
        const Mat4 m = colorAdjustMatrix(r->hue.value(ctx), r->saturation.value(ctx), r->contrast.value(ctx),
                                         r->brightness.value(ctx), static_cast<bool>(r->toLinear));
        rgb = applyColorMatrix(rgb, m);
    } else if (r->flags[kAdjustActive]) {
        rgb = applyColorMatrix(rgb, r->colorMatrix);
    }
    rgb = Vec3(limit(rgb.x, lo, hi), limit(rgb.y, lo, hi), limit(rgb.z, lo, hi));
    if (r->outVector.is(ctx))
        return writeOut(out, rgb);
    if (r->outVectorInv.is(ctx))
        return writeOut(out, Vec3(1 - rgb.x, 1 - rgb.y, 1 - rgb.z));

    if (r->toLinear)
        rgb = applyColorProcessor(rgb, r->toLinear);
    const Rgba c(clampUnit(rgb.x), clampUnit(rgb.y), clampUnit(rgb.z), clampUnit(alpha));
    return writeTextureOutput(*r, ctx, c, out);
}
