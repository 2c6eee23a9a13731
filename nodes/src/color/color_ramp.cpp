// colorRamp: its value (usually a connected pattern scalar) picks a colour
// from the stops array. Prep reads the interpolation mode and every stop's
// position once, sorts the stops stably by position and keeps the reciprocal
// of each gap, so Eval is one scan and one multiplication; stop colours and
// the value are evaluated per shading point when connected. Nothing is
// clamped: colours outside [0, 1] pass through to every output.

#include "color/color_ramp.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace ox::nodes {

namespace {

// Below the smallest normal single-precision value a gap counts as none: its
// reciprocal would not be a usable factor.
constexpr double kSmallestGap = 1.1754943508222875e-38;

String elementPath(u64 index, const char* member)
{
    return String::format("stops[%llu].%s", static_cast<unsigned long long>(index), member);
}

Rgba mix(const Rgba& a, const Rgba& b, double f)
{
    return Rgba(b.r * f + a.r * (1 - f), b.g * f + a.g * (1 - f), b.b * f + a.b * (1 - f), b.a * f + a.a * (1 - f));
}

const InRgba& colorOf(const ColorRampRecord& r, const ColorRampStop& stop)
{
    return r.stopColors[static_cast<std::size_t>(stop.colorIndex)];
}

} // namespace

Rgba rampColor(const ColorRampRecord& r, double t, EvalCtx* ctx)
{
    const std::size_t n = r.stops.size();
    if (n == 0)
        return Rgba(0, 0, 0, 1);
    const Rgba first = colorOf(r, r.stops[0]).value(ctx);
    if (n == 1 || t <= r.stops[0].position)
        return first;
    std::size_t i = 1;
    while (i < n && !(t <= r.stops[i].position))
        ++i;
    if (i == n)
        return colorOf(r, r.stops[n - 1]).value(ctx);

    const ColorRampStop& lower = r.stops[i - 1];
    const ColorRampStop& upper = r.stops[i];
    if (r.interpolation == RampClosest) {
        // An exact tie takes the lower stop.
        const bool takeLower = (t - lower.position) <= (upper.position - t);
        return takeLower ? (i - 1 == 0 ? first : colorOf(r, lower).value(ctx)) : colorOf(r, upper).value(ctx);
    }
    const Rgba a = i - 1 == 0 ? first : colorOf(r, lower).value(ctx);
    const Rgba b = colorOf(r, upper).value(ctx);
    // In [0, 1] by construction; the guard keeps an infinite value over an
    // infinite gap (inf times 0) from giving NaN.
    double f = lower.invSpan > 0 ? (t - lower.position) * lower.invSpan : 0.0;
    f = f >= 0 ? std::min(f, 1.0) : 0.0;
    if (r.interpolation == RampSmoothStep) {
        const float ff = static_cast<float>(f);
        const float g = (3.0f - 2.0f * ff) * ff * ff;
        return mix(a, b, static_cast<double>(g));
    }
    return mix(a, b, f);
}

} // namespace ox::nodes

using namespace ox::nodes;

TOVRA_NODE_INIT_FREE(colorRamp, ColorRampRecord)

TOVRA_NODE_API bool colorRampPrep(INode* node, void* userData)
{
    ColorRampRecord* r = recordPrep<ColorRampRecord>(node, userData);
    if (!r)
        return false;
    r->stopColors.clear();
    r->stops.clear();

    const sdk::Node handle(node);
    // The comparison is exact: "Closest" or "smoothstep" ramp linearly.
    const ox::String modeText = handle.findInput(ox::String("mode")).asString(false, nullptr);
    r->interpolation = modeText == "closest" ? RampClosest : modeText == "smoothStep" ? RampSmoothStep : RampLinear;

    const sdk::Input stops = handle.findInput(ox::String("stops"));
    const ox::u64 count = stops ? stops.inputCount() : 0;
    r->stopColors.reserve(count);
    r->stops.reserve(count);
    for (ox::u64 i = 0; i < count; ++i) {
        const sdk::Input element = stops.input(i);
        ColorRampStop stop;
        stop.position = element.input(ox::String("position")).asReal(true, nullptr);
        stop.colorIndex = static_cast<double>(i);
        r->stops.push_back(stop);
        // A stop whose colour cannot be bound keeps black; the others ramp on.
        InRgba& color = r->stopColors.emplace_back(elementPath(i, "color").buf());
        if (!(color.bind(node) && color.prep())) {
            if (!color.input)
                detail::reportUnbound(color.inputName);
            color.constant = Rgba(0, 0, 0, 0);
            color.isConstant = 1;
        }
    }
    // A NaN position would break the ordering the sort relies on; such a stop
    // goes last.
    const auto key = [](double p) { return std::isnan(p) ? std::numeric_limits<double>::infinity() : p; };
    std::stable_sort(r->stops.begin(), r->stops.end(),
                     [&](const ColorRampStop& a, const ColorRampStop& b) { return key(a.position) < key(b.position); });
    for (std::size_t k = 0; k + 1 < r->stops.size(); ++k) {
        const double gap = r->stops[k + 1].position - r->stops[k].position;
        r->stops[k].invSpan = gap >= kSmallestGap ? 1.0 / gap : 0.0;
    }
    return true;
}

TOVRA_NODE_API bool colorRampEval(EvalCtx* ctx, void* out)
{
    const ColorRampRecord* r = evalRecord<ColorRampRecord>(ctx);
    if (!r || !out)
        return false;
    const Rgba c = rampColor(*r, r->value.value(ctx), ctx);
    return writeTextureOutput(*r, ctx, c, out);
}
