#include "engine/materials/material_layer.h"

#include <ox/log.h>
#include <ox/string.h>

#include "engine/geometry/evaluate_context.h"

namespace ox::tovra {

namespace sdk = tovra_sdk;

MaterialLayer::MaterialLayer(const sdk::Node& n) : Material(n), substrate(n)
{
    // A failed parse leaves buildFailed set; the material stays in the scene.
    parse();
}

// Own members, then the layer fields, each in reverse declaration order, then
// the Material base.
MaterialLayer::~MaterialLayer() = default;

u32 layerStateSize(const Bsdf& inner)
{
    // The layered state holds the coat's context and then room for the
    // inner lobe's; a record of this size holds everything the walk writes.
    static const LayerShadingState probe{};
    const auto head = static_cast<u32>(reinterpret_cast<const unsigned char*>(&probe.baseLobe) -
                                       reinterpret_cast<const unsigned char*>(&probe));
    return static_cast<u32>(sizeof(ShadingRecord)) + head + inner.lobeContextSize();
}

bool MaterialLayer::parse()
{
    LayerFields& fields = *this;
    if (!beginLayeredParse(*this, fields))
        return false;

    if (!layerNode) {
        innerBsdf = nullptr;
        scatteringNode = sdk::Node();
        hasSubstrate = substrateNode ? 1 : 0;
        depthBase = 0;
        subsurfaceBase = 0;
        if (!node.isTypeOf(String("substrate"))) {
            logError("Cannot render base material with no layers.");
            buildFailed = 1;
            return false;
        }
        if (!substrate.parse())
            return false;
        if (substrate.translucent())
            flags |= kMaterialTranslucent;
        else
            flags &= static_cast<u8>(~kMaterialTranslucent);
        lobeSides = substrate.lobeSides;
        minSmoothness = substrate.minSmoothness;
        maxSmoothness = substrate.maxSmoothness;
        lobeCount = 1;
        priority = static_cast<i32>(nodeInput(node, "priority").asInt(true));
        return true;
    }

    bindLayerInputs(fields);
    const LayerInner row = parseLayerLobes(*this, fields, LayerLobeRules{});
    depthBase = row == LayerInner::Depth ? 1 : 0;
    subsurfaceBase = row == LayerInner::Subsurface ? 1 : 0;
    // Stored as read: the base reader's clamped value is replaced.
    priority = static_cast<i32>(nodeInput(node, "priority").asInt(true));
    return true;
}

void MaterialLayer::prepare()
{
    if (hasLayer() && innerBsdf != nullptr) {
        stateSize = layerStateSize(*innerBsdf);
    } else {
        substrate.prepare();
        stateSize = substrate.stateSize;
    }
    flags |= kMaterialPrepared;
    LayerFields& fields = *this;
    prepareLayerMedium(fields, innerBsdf);
}

} // namespace ox::tovra
