// Value nodes: hand a value through with little or no arithmetic, so a scene
// can name it once and connect it to many inputs.
//
//   number   value clamped into [min, max], its fraction of the range, its text
//   percent  value as a fraction of [min, max] (not clamped), the raw value's text
//   string   a text (value -> outValue)
//   dir      a directory text (dir -> outDir); shares Eval and Free with string
//   path     dir, file and ext, and the path they join into
//   color    a colour, optionally varied in hue and value per context hash

#include <algorithm>
#include <cmath>

#include <ox/math_routines.h>
#include <ox/path.h>
#include <ox/pcg_rng.h>

#include "framework/texture_records.h"

// Inside a namespace of its own, so no record name here can collide with one
// the library's shared headers declare.
namespace ox::nodes::values {
namespace {

// ---- number and percent ----------------------------------------------------

struct NumberRecord {
    InReal value{"value"};
    InReal min{"min"};
    InReal max{"max"};
    Out outValue{"outValue"};
    Out outPercent{"outPercent"};
    Out outString{"outString"};

    auto bindings() { return std::tie(value, min, max, outValue, outPercent, outString); }
};

struct PercentRecord {
    InReal value{"value"};
    InReal min{"min"};
    InReal max{"max"};
    Out outValue{"outValue"};
    Out outString{"outString"};

    auto bindings() { return std::tie(value, min, max, outValue, outString); }
};

// The clamp tests min first: when min exceeds max, values below min give min
// and all others max (1.5 in [2, 1] gives 2, 3 gives 1). A NaN value gives min.
double clampToRange(double v, double lo, double hi)
{
    if (v < lo)
        return lo;
    if (v > hi)
        return hi;
    return v >= lo ? v : lo;
}

// ---- string and dir --------------------------------------------------------

// One text input handed to one output; string and dir differ only in the
// names, so both share this record, its Eval and its Free.
struct TextRecord {
    InString text;
    Out outText;

    TextRecord(const char* inputName, const char* outputName) : text(inputName), outText(outputName) {}

    auto bindings() { return std::tie(text, outText); }
};

bool textInit(INode* node, void** userData, const char* inputName, const char* outputName)
{
    if (!node)
        return detail::reportNullInitNode();
    if (!userData)
        return false;
    if (!*userData) {
        auto* record = new (std::nothrow) TextRecord(inputName, outputName);
        if (!record)
            return false;
        *userData = record;
    }
    return bindRecord(node, *static_cast<TextRecord*>(*userData));
}

// ---- path ------------------------------------------------------------------

struct PathRecord {
    InString dir{"dir"};
    InString file{"file"};
    InString ext{"ext"};
    Out outDir{"outDir"};
    Out outFile{"outFile"};
    Out outExt{"outExt"};
    Out outPath{"outPath"};

    auto bindings() { return std::tie(dir, file, ext, outDir, outFile, outExt, outPath); }
};

// ---- color -----------------------------------------------------------------

struct ColorRecord : TextureRecord {
    InRgba color{"color"};
    InReal variation{"variation"};
    u8 variationActive = 0;

    auto bindings() { return std::tuple_cat(TextureRecord::bindings(), std::tie(color, variation)); }
};

constexpr double zeroMagnitude = 1e-12;

// Moves the hue by up to +-144 degrees (times the variation) and the value
// towards white (positive variation) or black (negative), by one draw from
// the context's hash, so every instance of one object gets the same colour.
Rgba varyColor(Rgba c, double v, u64 hash)
{
    PcgRng rng(hash);
    const double m = 0.8 * rng.uniformDouble() + 0.1;

    const double hue = math::rgbToHue(math::RgbT<double>(c.r, c.g, c.b));
    const double hi = std::max({c.r, c.g, c.b});
    const double lo = std::min({c.r, c.g, c.b});
    const double sat = std::fabs(hi - lo) >= zeroMagnitude ? (hi - lo) / hi : 0.0;

    double h = (m - 0.5) * v * 360 + hue;
    if (h < 0 || std::isnan(h))
        h += 360;
    else if (h >= 360)
        h -= 360;

    double val = m * v * ((1 - sat) * (v >= 0 ? 1 - hi : hi)) + hi;
    val = std::isnan(val) ? 0.0 : std::clamp(val, 0.0, 1.0);

    const Rgba varied = math::hsvToRgba(math::HsvT<double>(h, sat, val));
    return Rgba(varied.r, varied.g, varied.b, c.a);
}

} // namespace

// ---- number ------------------------------------------------------------------

TOVRA_NODE_INIT_FREE(number, NumberRecord)
TOVRA_NODE_PREP(number, NumberRecord)

TOVRA_NODE_API bool numberEval(EvalCtx* ctx, void* out)
{
    const NumberRecord* r = evalRecord<NumberRecord>(ctx);
    if (!r)
        return false;
    const double v = r->value.value(ctx);
    if (r->outValue.is(ctx))
        return writeOut(out, clampToRange(v, r->min.value(ctx), r->max.value(ctx)));
    if (r->outPercent.is(ctx)) {
        const double lo = r->min.value(ctx);
        return writeOut(out, (v - lo) / (r->max.value(ctx) - lo));
    }
    if (r->outString.is(ctx))
        return writeOut(out, ox::String::format(clampToRange(v, r->min.value(ctx), r->max.value(ctx))));
    return false;
}

// ---- percent -----------------------------------------------------------------

TOVRA_NODE_INIT_FREE(percent, PercentRecord)
TOVRA_NODE_PREP(percent, PercentRecord)

TOVRA_NODE_API bool percentEval(EvalCtx* ctx, void* out)
{
    const PercentRecord* r = evalRecord<PercentRecord>(ctx);
    if (!r)
        return false;
    const double v = r->value.value(ctx);
    if (r->outValue.is(ctx)) {
        const double lo = r->min.value(ctx);
        return writeOut(out, (v - lo) / (r->max.value(ctx) - lo));
    }
    if (r->outString.is(ctx))
        return writeOut(out, ox::String::format(v));
    return false;
}

// ---- string and dir ----------------------------------------------------------

TOVRA_NODE_API bool stringInit(INode* node, void** userData) { return textInit(node, userData, "value", "outValue"); }

TOVRA_NODE_API bool dirInit(INode* node, void** userData) { return textInit(node, userData, "dir", "outDir"); }

TOVRA_NODE_API bool stringPrep(INode* node, void* userData) { return recordPrep<TextRecord>(node, userData) != nullptr; }

TOVRA_NODE_API bool dirPrep(INode* node, void* userData) { return recordPrep<TextRecord>(node, userData) != nullptr; }

TOVRA_NODE_API bool stringEval(EvalCtx* ctx, void* out)
{
    const TextRecord* r = evalRecord<TextRecord>(ctx);
    if (!r)
        return false;
    const ox::String text = r->text.value(ctx);
    if (!r->outText.is(ctx))
        return false;
    return writeOut(out, text);
}

TOVRA_NODE_API bool dirEval(EvalCtx* ctx, void* out) { return stringEval(ctx, out); }

TOVRA_NODE_API bool stringFree(INode* node, void** userData) { return recordFree<TextRecord>(node, userData); }

TOVRA_NODE_API bool dirFree(INode* node, void** userData) { return stringFree(node, userData); }

// ---- path --------------------------------------------------------------------

TOVRA_NODE_INIT_FREE(path, PathRecord)
TOVRA_NODE_PREP(path, PathRecord)

TOVRA_NODE_API bool pathEval(EvalCtx* ctx, void* out)
{
    const PathRecord* r = evalRecord<PathRecord>(ctx);
    if (!r)
        return false;
    const ox::String dir = r->dir.value(ctx);
    const ox::String file = r->file.value(ctx);
    const ox::String ext = r->ext.value(ctx);
    if (r->outDir.is(ctx))
        return writeOut(out, dir);
    if (r->outFile.is(ctx))
        return writeOut(out, file);
    if (r->outExt.is(ctx))
        return writeOut(out, ext);
    // The extension carries its own point: nothing is added between file and ext.
    if (r->outPath.is(ctx))
        return writeOut(out, ox::Path::join(dir, file + ext));
    return false;
}

// ---- color -------------------------------------------------------------------

TOVRA_NODE_API bool colorInit(INode* node, void** userData)
{
    if (!node)
        return detail::reportNullInitNode();
    if (!userData)
        return false;
    if (!*userData) {
        auto* record = new (std::nothrow) ColorRecord();
        if (!record)
            return false;
        *userData = record;
    }
    auto& r = *static_cast<ColorRecord*>(*userData);
    // The texture's own bindings first; a failure leaves the later ones
    // unbound rather than holding handles from an earlier Init.
    if (!textureBind(node, r)) {
        r.color.reset();
        r.variation.reset();
        return false;
    }
    if (!r.color.bind(node)) {
        r.variation.reset();
        return false;
    }
    return r.variation.bind(node);
}

TOVRA_NODE_API bool colorPrep(INode* node, void* userData)
{
    if (!node)
        return detail::reportNullPrepNode();
    if (!userData)
        return detail::reportNullPrepData();
    auto& r = *static_cast<ColorRecord*>(userData);
    if (!texturePrepRecord(r) || !r.color.prep() || !r.variation.prep())
        return false;
    r.variationActive = std::fabs(r.variation.prepValue()) >= zeroMagnitude ? 1 : 0;
    return true;
}

TOVRA_NODE_API bool colorEval(EvalCtx* ctx, void* out)
{
    const ColorRecord* r = evalRecord<ColorRecord>(ctx);
    if (!r)
        return false;
    Rgba c = r->color.value(ctx);
    if (r->variationActive)
        c = varyColor(c, r->variation.value(ctx), ctx->hash());
    return writeTextureOutput(*r, ctx, c, out);
}

TOVRA_NODE_API bool colorFree(INode* node, void** userData) { return recordFree<ColorRecord>(node, userData); }

} // namespace ox::nodes::values
