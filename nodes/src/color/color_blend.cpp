// colorBlend: composites the layers of its colors array. Each element has a
// colour (usually a connected texture), an opacity and a blend mode; element
// 0 is the top layer, the last element the base, whose opacity and mode take
// no part. The composite colour is served unclamped through outVector and
// clamped through the sixteen texture outputs; its alpha is the sum of the
// layers' alphas.
//
// Prep rebuilds the layer list from the array, so the set of layers and
// their modes are fixed between Preps; connected colours and opacities are
// evaluated per shading point. Eval only reads the record, and holds the
// floating-point exception state so the modes' divisions leave no trace in
// the caller's environment.

#include "color/color_blend.h"

#include <algorithm>
#include <cfenv>
#include <cmath>

#include "color/color_routines.h"

namespace ox::nodes {

namespace {

// A value that is not at least 0 (NaN included) becomes 0, above 1 becomes 1.
double clampUnit(double v)
{
    if (!(v >= 0))
        return 0;
    return v > 1 ? 1 : v;
}

String elementPath(u64 index, const char* member)
{
    return String::format("colors[%llu].%s", static_cast<unsigned long long>(index), member);
}

// Binds a layer's binding and reads its constant; a binding that cannot be
// made keeps the given constant, so the layer still blends with it.
template <class B>
void bindLayerInput(INode* node, B& binding, const typename B::Value& fallback)
{
    if (binding.bind(node) && binding.prep())
        return;
    if (!binding.input)
        detail::reportUnbound(binding.inputName);
    binding.constant = fallback;
    binding.isConstant = 1;
}

} // namespace

i32 blendModeFromName(const String& name)
{
    const i32 n = static_cast<i32>(std::size(kBlendModes));
    for (i32 i = 0; i < n; ++i)
        if (name.compareNoCase(String(kBlendModes[i])) == 0)
            return i;
    return kBlendModeUnknown;
}

double blendSoftLight(double b, double l)
{
    if (l < 0.5)
        return b * b * (1 - 2 * l) + 2 * b * l;
    return std::sqrt(b) * (2 * l - 1) + 2 * b * (1 - l);
}

double blendVividLight(double b, double l)
{
    if (l < 0.5) {
        if (2 * l == 0)
            return 0;
        return std::max(1 - (1 - b) / (2 * l), 0.0);
    }
    const double l2 = 2 * (l - 0.5);
    if (l2 == 1)
        return 1;
    return std::min(b / (1 - l2), 1.0);
}

double blendChannel(i32 mode, double b, double l)
{
    switch (mode) {
    case 0:  // add
    case 13: // linearDodge
        return std::min(b + l, 1.0);
    case 1: // average
        return (b + l) / 2;
    case 2: // colorBurn
        return l == 0 ? 0 : std::max(1 - (1 - b) / l, 0.0);
    case 3: // colorDodge
        return l == 1 ? 1 : std::min(b / (1 - l), 1.0);
    case 4: // darken
        return std::min(b, l);
    case 5: // difference
        return std::fabs(b - l);
    case 6: // exclusion
        return b + l - 2 * b * l;
    case 7: // glow
        return b == 1 ? 1 : std::min(l * l / (1 - b), 1.0);
    case 8: // hardLight
        return l < 0.5 ? 2 * b * l : 1 - 2 * (1 - b) * (1 - l);
    case 9: // hardMix
        return blendVividLight(b, l) >= 0.5 ? 1 : 0;
    case 11: // lighten
        return std::max(b, l);
    case 12: // linearBurn
    case 24: // subtract
        return std::max(b + l - 1, 0.0);
    case 14: // linearLight
        return linearLightBlend(b, l);
    case 15: // multiply
        return b * l;
    case 16: // negation
        return 1 - std::fabs(1 - b - l);
    case 17: // normal
        return l;
    case 18: // overlay
        return b < 0.5 ? 2 * b * l : 1 - 2 * (1 - b) * (1 - l);
    case 19: // phoenix
        return std::min(b, l) - std::max(b, l) + 1;
    case 20: // pinLight
        return l < 0.5 ? std::min(b, 2 * l) : std::max(b, 2 * (l - 0.5));
    case 21: // reflect
        return l == 1 ? 1 : std::min(b * b / (1 - l), 1.0);
    case 22: // screen
        return 1 - (1 - b) * (1 - l);
    case 23: // softLight
        return blendSoftLight(b, l);
    case 25: // vividLight
        return blendVividLight(b, l);
    default: // ignore and unknown names leave the base
        return b;
    }
}

Rgba compositeLayers(const ColorBlendRecord& r, EvalCtx* ctx)
{
    if (r.layers.empty())
        return Rgba(0, 0, 0, 1);
    const ColorBlendLayer& bottom = r.layers.back();
    const Rgba base = bottom.color.value(ctx);
    double c[3] = {base.r, base.g, base.b};
    double alpha = base.a;
    for (std::size_t k = r.layers.size() - 1; k-- > 0;) {
        const ColorBlendLayer& layer = r.layers[k];
        const Rgba l = layer.color.value(ctx);
        const double w = l.a * layer.opacity.value(ctx);
        const double lc[3] = {l.r, l.g, l.b};
        for (int i = 0; i < 3; ++i)
            c[i] = c[i] * (1 - w) + blendChannel(layer.blendMode, c[i], lc[i]) * w;
        alpha += l.a;
    }
    return Rgba(c[0], c[1], c[2], alpha);
}

} // namespace ox::nodes

using namespace ox::nodes;

TOVRA_NODE_INIT_FREE(colorBlend, ColorBlendRecord)

TOVRA_NODE_API bool colorBlendPrep(INode* node, void* userData)
{
    ColorBlendRecord* r = recordPrep<ColorBlendRecord>(node, userData);
    if (!r)
        return false;
    // Rebuilt from scratch: the layers of an earlier Prep may name elements
    // that are gone.
    r->layers.clear();
    const sdk::Node handle(node);
    const sdk::Input colors = handle.findInput(ox::String("colors"));
    const ox::u64 count = colors ? colors.inputCount() : 0;
    r->layers.reserve(count);
    for (ox::u64 i = 0; i < count; ++i) {
        const sdk::Input element = colors.input(i);
        const ox::String modeText = element.input(ox::String("blendMode")).asString(true, nullptr);
        const ox::i32 mode = blendModeFromName(modeText);
        if (mode == kBlendModeIgnore)
            continue;
        if (!element.input(ox::String("opacity")))
            continue;
        if (mode == kBlendModeUnknown)
            ox::logWarning("Unknown blend mode '%s' on '%s'; the layer leaves the colour unchanged.", modeText.buf(),
                           elementPath(i, "blendMode").buf());
        ColorBlendLayer& layer = r->layers.emplace_back(elementPath(i, "color"), elementPath(i, "opacity"));
        layer.blendMode = mode;
        layer.opacity.constant = 1.0;
        bindLayerInput(node, layer.color, Rgba(0, 0, 0, 0));
        bindLayerInput(node, layer.opacity, 1.0);
    }
    return true;
}

TOVRA_NODE_API bool colorBlendEval(EvalCtx* ctx, void* out)
{
    const ColorBlendRecord* r = evalRecord<ColorBlendRecord>(ctx);
    if (!r || !out)
        return false;
    std::fenv_t env;
    std::feholdexcept(&env);
    const Rgba c = compositeLayers(*r, ctx);
    bool ok = true;
    if (r->outAlpha.is(ctx))
        ok = writeOut(out, clampUnit(c.a));
    else if (r->outAlphaInv.is(ctx))
        ok = writeOut(out, clampUnit(1 - c.a));
    else if (r->outVector.is(ctx))
        ok = writeOut(out, Vec3(c.r, c.g, c.b));
    else if (r->outVectorInv.is(ctx))
        ok = writeOut(out, Vec3(1 - c.r, 1 - c.g, 1 - c.b));
    else
        ok = writeTextureOutput(*r, ctx, Rgba(clampUnit(c.r), clampUnit(c.g), clampUnit(c.b), clampUnit(c.a)), out);
    std::fesetenv(&env);
    return ok;
}
