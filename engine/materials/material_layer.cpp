#include "engine/materials/material_layer.h"

#include <ox/log.h>
#include <ox/string.h>

#include "engine/scene/evaluate_context.h"

namespace ox::tovra {

namespace sdk = tovra_sdk;

MaterialLayer::MaterialLayer(const sdk::Node& n) : Material(n), substrate(n)
{
    // A failed parse leaves buildFailed set; the material stays in the scene.
    parse();
}

// Members go in reverse declaration order, then the Material base.
MaterialLayer::~MaterialLayer() = default;

bool MaterialLayer::parse()
{
    LayerFields fields = layerFieldsOf(*this);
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
    depthBase = 0;
    subsurfaceBase = 0;

    const bool isSheet = node.isTypeOf(String("sheet"));
    if (isSheet) {
        coat.parse(layerNode, BsdfMSA::SheetCoat);
        base.parse(layerNode, BsdfMSA::SheetBase);
        innerBsdf = &base;
        lobeSides = 7;
        if (sheetIsTranslucent(fields))
            flags |= kMaterialTranslucent;
    } else if (node.isTypeOf(String("subsurface"))) {
        coat.parse(layerNode, BsdfMSA::CoatOver);
        subsurface.parse(node);
        innerBsdf = &subsurface;
        lobeSides = 3;
        subsurfaceBase = 1;
    } else if (node.isTypeOf(String("orenNayar"))) {
        coat.parse(layerNode, BsdfMSA::CoatOver);
        orenNayar.parse(substrateNode);
        innerBsdf = &orenNayar;
        lobeSides = 1;
    } else if (substrateNode.hasInput(String("depth"), sdk::AttrType::Real)) {
        coat.parse(layerNode, BsdfMSA::CoatOverDepth);
        base.parse(substrateNode, BsdfMSA::Substrate);
        innerBsdf = &base;
        lobeSides = 7;
        depthBase = 1;
    } else {
        coat.parse(layerNode, BsdfMSA::CoatOver);
        base.parse(substrateNode, BsdfMSA::Substrate);
        innerBsdf = &base;
        lobeSides = 1;
    }

    minSmoothness = innerBsdf->minSmoothness() * coat.minSmoothness();
    maxSmoothness = innerBsdf->maxSmoothness() * coat.maxSmoothness();
    lobeCount = 2;
    // Stored as read: the base reader's clamped value is replaced.
    priority = static_cast<i32>(nodeInput(node, "priority").asInt(true));
    return true;
}

void MaterialLayer::prepare()
{
    if (hasLayer() && innerBsdf != nullptr) {
        stateSize = static_cast<u32>(sizeof(ShadingRecord)) + coat.lobeContextSize() + innerBsdf->lobeContextSize();
    } else {
        substrate.prepare();
        stateSize = substrate.stateSize;
    }
    flags |= kMaterialPrepared;
    LayerFields fields = layerFieldsOf(*this);
    prepareLayerMedium(fields, innerBsdf);
}

} // namespace ox::tovra
