// The texture type's record steps and exported procedures, shared by every
// record of the texture family.

#include "framework/texture_records.h"

#include <algorithm>

namespace ox::nodes {

// Serves the outputs of the texture family from a single evaluated colour and supplies the type's
// Init, Prep and Free steps. Evaluation compares the context with the record's outputs one at a
// time, and the first match fixes both the value and its size. The exported procedures hand the
// host's node and user data to the generic record templates, with TextureRecord choosing the
// instance. A separate procedure fills the list of colour spaces for file textures.
bool writeTextureOutput(const TextureRecord& r, const EvalCtx* ctx, const Rgba& c, void* out)
{
    if (r.outColor.is(ctx))
        return writeOut(out, c);
    // Alpha is inverted along with the channels, so opaque red (1, 0, 0, 1) becomes (0, 1, 1, 0).
    if (r.outColorInv.is(ctx))
        return writeOut(out, Rgba(1 - c.r, 1 - c.g, 1 - c.b, 1 - c.a));

    // From here on the result is one double. For the colour (0.3, 0.6, 0.9) the average is 0.6,
    // its inverse 0.4, the minimum 0.3 and the maximum 0.9.
    double v = 0;
    if (r.outAlpha.is(ctx) || r.outA.is(ctx))
        v = c.a;
    else if (r.outAlphaInv.is(ctx) || r.outAInv.is(ctx))
        v = 1 - c.a;
    else if (r.outAverage.is(ctx))
        v = (c.r + c.g + c.b) * 0.3333333333333333;
    else if (r.outAverageInv.is(ctx))
        v = ((1 - c.r) + (1 - c.g) + (1 - c.b)) * 0.3333333333333333;
    else if (r.outMin.is(ctx))
        v = std::min({c.r, c.g, c.b});
    else if (r.outMax.is(ctx))
        v = std::max({c.r, c.g, c.b});
    else if (r.outR.is(ctx))
        v = c.r;
    else if (r.outG.is(ctx))
        v = c.g;
    else if (r.outB.is(ctx))
        v = c.b;
    else if (r.outRInv.is(ctx))
        v = 1 - c.r;
    else if (r.outGInv.is(ctx))
        v = 1 - c.g;
    else if (r.outBInv.is(ctx))
        v = 1 - c.b;
    else
        return false;
    // Passing a double rather than an Rgba selects the one-value form, so v must keep that type.
    return writeOut(out, v);
}

bool textureBind(INode* node, TextureRecord& record) { return bindRecord(node, record); }

bool texturePrepRecord(TextureRecord& record) { return prepBindings(record); }

} // namespace ox::nodes

using ox::nodes::TextureRecord;

TOVRA_NODE_API bool textureInit(ox::nodes::INode* node, void** userData)
{
    return ox::nodes::recordInit<TextureRecord>(node, userData);
}

TOVRA_NODE_API bool texturePrep(ox::nodes::INode* node, void* userData)
{
    return ox::nodes::recordPrep<TextureRecord>(node, userData) != nullptr;
}

TOVRA_NODE_API bool textureFree(ox::nodes::INode* node, void** userData)
{
    return ox::nodes::recordFree<TextureRecord>(node, userData);
}

// The colour spaces a file texture may be read in: "Auto" (from the file)
// first, then those of the colour configuration. Appends.
TOVRA_NODE_API void fileTexture_colorSpace_enumValues(ox::StringVector* values)
{
    if (!values)
        return;
    values->push_back(ox::String("Auto"));
    for (const ox::String& name : ox::tovra_sdk::ColorConfig::colorSpaces())
        values->push_back(name);
}
