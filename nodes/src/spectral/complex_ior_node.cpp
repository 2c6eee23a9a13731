// The complexIor node type: presets, files and inline data loaded at Prep,
// buffers into the record served by Eval.

#include "spectral/complex_ior_node.h"

#include <tuple>

#include <ox/ds/hashmap.h>
#include <ox/path.h>

#include <tovra_sdk/builtin_spectra.h>

#include "spectral/ior_readers.h"

namespace ox::nodes {

namespace {

// Serves a complex index of refraction to the evaluator through four entry points that share one
// record. Init allocates the record and binds its inputs and outputs, Prep evaluates the inputs
// and fills curves, tables and preview colour, Eval answers whichever output is asked for, and
// Free hands the record back. Eval reads only what the last Prep left in the record, so Prep has
// to run first.
const Rgba kGrey(0.5, 0.5, 0.5, 1.0);

struct PresetColor {
    const char* name;
    Rgba color;
};

// The preview colours, in the order of the type's values.
const PresetColor kPresetColors[] = {
    {"path", {0.5, 0.5, 0.5, 1}},
    {"data", {0.5, 0.5, 0.5, 1}},
    {"aluminum", {0.93, 0.947, 0.973, 1}},
    {"brass", {0.965, 0.784, 0.309, 1}},
    {"copper", {0.991, 0.651, 0.418, 1}},
    {"gold", {0.982, 0.624, 0.227, 1}},
    {"iron", {0.509, 0.479, 0.462, 1}},
    {"lead", {0.61, 0.617, 0.624, 1}},
    {"mercury", {0.784, 0.776, 0.768, 1}},
    {"platinum", {0.708, 0.644, 0.571, 1}},
    {"silver", {0.922, 0.922, 0.913, 1}},
    {"titanium", {0.658, 0.61, 0.546, 1}},
    {"bk7", {0.5, 0.5, 0.5, 1}},
    {"baf10", {0.5, 0.5, 0.5, 1}},
    {"soda_lime_green", {0.78, 0.82, 0.82, 1}},
    {"soda_lime_clear", {0.5, 0.5, 0.5, 1}},
    {"soda_lime_grey", {0.5, 0.5, 0.5, 1}},
    {"soda_lime_bronze", {0.73, 0.44, 0.1, 1}},
    {"water", {0.5, 0.5, 0.5, 1}},
    {"acetone", {0.5, 0.5, 0.5, 1}},
    {"benzene", {0.5, 0.5, 0.5, 1}},
    {"cellulose", {0.5, 0.5, 0.5, 1}},
    {"nas21", {0.5, 0.5, 0.5, 1}},
    {"optorez1330", {0.5, 0.5, 0.5, 1}},
    {"pmma", {0.5, 0.5, 0.5, 1}},
    {"polycarbonate", {0.5, 0.5, 0.5, 1}},
    {"polystyrene", {0.5, 0.5, 0.5, 1}},
    {"pvp", {0.5, 0.5, 0.5, 1}},
    {"zeonexE48R", {0.5, 0.5, 0.5, 1}},
    {"diamond", {0.5, 0.5, 0.5, 1}},
    {"germanium", {0.5, 0.5, 0.5, 1}},
    {"ice", {0.5, 0.5, 0.5, 1}},
    {"quartz", {0.5, 0.5, 0.5, 1}},
    {"salt", {0.5, 0.5, 0.5, 1}},
    {"sapphire", {0.3, 0.3, 0.6, 1}},
    {"silicon", {0.5, 0.5, 0.5, 1}},
    {"acetylene", {0.3, 0.3, 0.3, 1}},
    {"diesel", {0.3, 0.3, 0.3, 1}},
    {"propane", {0.3, 0.3, 0.3, 1}},
};

// The node's own bindings after the texture base, in record order.
auto ownBindings(ComplexIorRecord& r)
{
    // The tie holds references, so Init binds the record's own members through it. A binding left
    // out here is never bound by Init, and the order decides which ones stay unbound after a
    // failure.
    return std::tie(r.type, r.dir, r.file, r.ext, r.data, r.outIorN, r.outIorK, r.outErcCols, r.outErc,
                    r.outIrcCols, r.outIrc, r.outTCCols, r.outTC, r.outHaveTabulatedData);
}

// Describes the pairs in place with a stride of 16 bytes, two doubles. Coefficient table rows pass
// through here as untyped memory too, so their wavelength and value must keep that layout. An
// empty vector gives a null pointer with count 0.
BufRef pairsRef(const void* first, u64 count)
{
    return BufRef(count ? first : nullptr, DataType::Vec2d, count, 16, 0, false);
}

} // namespace

Rgba complexIorPresetColor(const String& name)
{
    // Built once; a second caller waits for the first (static initialisation).
    static const ds::HashMap<String, Rgba> colors = [] {
        ds::HashMap<String, Rgba> map;
        for (const PresetColor& p : kPresetColors)
            map[String(p.name)] = p.color;
        return map;
    }();
    const Rgba* found = colors.find(name);
    return found ? *found : kGrey;
}

void loadComplexIor(INode* node, ComplexIorRecord& record)
{
    // Clears results of an earlier Prep, since the preset branch calls no reader that would do so.
    resetComplexIorTables(record);
    const String mode = record.type.prepValue();
    const String nodeName = node ? node->name() : String();

    if (mode == String("path") && node) {
        const Path path(sdk::Node(node).asPath(), true);
        // The order matters: each reader resets the record before reading, so the XML attempt
        // starts clean after the text attempt fails. A text row "0.5 1.5" under "wl n" becomes the
        // pair (500, 1.5).
        if (readIorTextFile(path, record) || readIorXmlFile(path, record)) {
            record.color = kGrey;
            return;
        }
        // A path that names no file passes without a warning here; only an existing file that
        // neither reader accepted is reported.
        if (path.isFile())
            logWarning("%s: failed to load IOR file: '%s'.", nodeName.buf(), path.file(false).buf());
    } else if (mode == String("data")) {
        // Trimming makes blank data count as empty, so it falls through without the warning below.
        const String text = record.data.prepValue().trim();
        if (readIorText(text, record) || readIorXml(text, record)) {
            record.color = kGrey;
            return;
        }
        if (!text.isEmpty())
            logWarning("%s: failed to load IOR data.", nodeName.buf());
    }

    // Presets, and the fall-back of a file or text that gave nothing: the
    // tables an XML document filled before failing are kept.
    record.iorN = tovra::namedIorN(mode);
    // After a failed read, mode is still "path" or "data", and that word is what gets looked up
    // here.
    record.iorK = tovra::namedIorK(mode);
    record.color = complexIorPresetColor(mode);
}

} // namespace ox::nodes

using namespace ox::nodes;

TOVRA_NODE_API bool complexIorInit(INode* node, void** userData)
{
    if (!node)
        return detail::reportNullInitNode();
    if (!userData)
        return false;
    // A repeated Init reuses the existing record and only rebinds it. If binding fails, the record
    // stays in *userData for Free to release.
    if (!*userData) {
        auto* record = new (std::nothrow) ComplexIorRecord();
        if (!record)
            return false;
        *userData = record;
    }
    auto& r = *static_cast<ComplexIorRecord*>(*userData);
    // The texture base first; then the own inputs and outputs in order. After
    // a failure the later bindings are left unbound, never holding a handle
    // from an earlier Init.
    bool ok = textureBind(node, r);
    std::apply(
        [&](auto&... b) {
            // The comma fold runs strictly left to right, so once one bind clears ok, every later
            // binding is reset instead.
            const auto one = [&](auto& binding) {
                if (ok)
                    ok = binding.bind(node);
                else
                    binding.reset();
            };
            (one(b), ...);
        },
        ownBindings(r));
    return ok;
}

TOVRA_NODE_API bool complexIorPrep(INode* node, void* userData)
{
    if (!node)
        return detail::reportNullPrepNode();
    if (!userData)
        return detail::reportNullPrepData();
    auto& r = *static_cast<ComplexIorRecord*>(userData);
    if (!texturePrepRecord(r))
        return false;
    // Must precede the load, which reads the prepared values of type and data. A failure here
    // returns before any curve or table is touched.
    if (!r.type.prep() || !r.dir.prep() || !r.file.prep() || !r.ext.prep() || !r.data.prep())
        return false;
    loadComplexIor(node, r);
    return true;
}

// Compares the requested output with each binding in turn. The buffers written point into the
// record's vectors, so they hold only until the next Prep or Free changes those vectors.
TOVRA_NODE_API bool complexIorEval(EvalCtx* ctx, void* out)
{
    const ComplexIorRecord* r = evalRecord<ComplexIorRecord>(ctx);
    if (!r || !out)
        return false;
    if (r->outIorN.is(ctx))
        return writeOut(out, pairsRef(r->iorN.data(), r->iorN.size()));
    if (r->outIorK.is(ctx))
        return writeOut(out, pairsRef(r->iorK.data(), r->iorK.size()));
    if (r->outErcCols.is(ctx))
        return writeOut(out, ox::u64(r->externalReflection.numColumns));
    if (r->outIrcCols.is(ctx))
        return writeOut(out, ox::u64(r->internalReflection.numColumns));
    if (r->outTCCols.is(ctx))
        return writeOut(out, ox::u64(r->transmission.numColumns));
    if (r->outErc.is(ctx))
        return writeOut(out, pairsRef(r->externalReflection.values.data(), r->externalReflection.values.size()));
    if (r->outIrc.is(ctx))
        return writeOut(out, pairsRef(r->internalReflection.values.data(), r->internalReflection.values.size()));
    if (r->outTC.is(ctx))
        return writeOut(out, pairsRef(r->transmission.values.data(), r->transmission.values.size()));
    // True only if all three tables are valid. After a partly failed XML read, one table may still
    // serve rows while this reports false.
    if (r->outHaveTabulatedData.is(ctx)) {
        const bool all = r->externalReflection.valid && r->internalReflection.valid && r->transmission.valid;
        return writeOut(out, all);
    }
    // Any output not matched above is answered from the texture base with the preview colour.
    return writeTextureOutput(*r, ctx, r->color, out);
}

TOVRA_NODE_API bool complexIorFree(INode* node, void** userData)
{
    // The type argument must match the one Init allocates.
    return recordFree<ComplexIorRecord>(node, userData);
}
