/*
 * Turns a material's node graph into the layer state that rendering uses, in stages that share one
 * LayerFields. beginLayeredParse clears the handles and finds the substrate and layer nodes,
 * bindLayerInputs then reads that layer's inputs, parseLayerLobes picks the two lobes, and
 * prepareLayerMedium bakes constant colours into 256-bin tables. Each stage relies on fields the
 * earlier ones wrote. A connected transmittance or scattering colour is not baked. The last two
 * functions instead evaluate an input through an EvaluateContext.
 */
#include "engine/materials/layer_inputs.h"

#include <cmath>

#include <ox/log.h>
#include <ox/string.h>

#include "engine/bsdf/bsdf.h"
#include "engine/bsdf/bsdf_msa.h"
#include "engine/bsdf/bssdf_rw.h"
#include "engine/bsdf/oren_nayar.h"
#include "engine/geometry/evaluate_context.h"
#include "engine/materials/material.h"
#include "engine/spectral/spectrum_table.h"
#include "engine/spectral/wavelength.h"

namespace ox::tovra {

namespace sdk = tovra_sdk;

sdk::Node retrieveLayer(const sdk::Node& node)
{
    if (node.isTypeOf(String("layer")))
        return node;
    if (!node) {
        logError("Cannot retrieve layer from null material.");
        return sdk::Node();
    }
    if (node.isTypeOf(String("material")))
        return nodeInput(node, "layer").asNode(false);
    logError("Cannot retrieve layer from node of type %s.", node.type().buf());
    return sdk::Node();
}

float layerCoverage(const sdk::Input& surfaceOpacity)
{
    // The input is a percentage: 37.5 gives 0.375, 250 is cut to 1 and -5 to 0.
    const double c = surfaceOpacity.asReal(true) * 0.01;
    // Written so that NaN gives 0.
    return static_cast<float>(c > 0.0 ? (c < 1.0 ? c : 1.0) : 0.0);
}

u32 mediumOpacityModeOf(const sdk::Node& layer)
{
    const String mode = nodeInput(layer, "mediumOpacity").asString(true);
    if (mode.compareNoCase(String("inherit")) == 0)
        return kMediumOpacityInherit;
    if (mode.compareNoCase(String("ignore")) == 0)
        return kMediumOpacityIgnore;
    if (mode.compareNoCase(String("opaque")) == 0)
        return kMediumOpacityOpaque;
    // Unrecognised text must not fall back to inherit: Other makes bindLayerInputs drop the
    // medium's handles and prepareLayerMedium build no medium.
    return kMediumOpacityOther;
}

bool layerIsUseless(const sdk::Node& material, const sdk::Node& layer)
{
    // A sheet takes both its coat and its base from this layer, so it keeps the layer even at zero
    // coverage.
    if (!layer || material.isTypeOf(String("sheet")))
        return false;
    const sdk::Input opacity = nodeInput(layer, "surfaceOpacity");
    // A connected opacity has no single value to judge here, so the layer stays.
    if (opacity.connected())
        return false;
    const double c = opacity.asReal(true) * 0.01;
    const double coverage = c > 0.0 ? (c < 1.0 ? c : 1.0) : 0.0;
    // The mode matters because prepareLayerMedium treats any mode but inherit as covered, so such
    // a layer can still scatter at zero opacity. The threshold corresponds to an input of 0.0001
    // percent.
    return coverage < 1e-6 && mediumOpacityModeOf(layer) == kMediumOpacityInherit;
}

bool beginLayeredParse(Material& material, LayerFields& fields)
{
    material.buildFailed = 0;
    // Later stages bind some handles only under conditions, the albedo only with a scattering node
    // for example, so a handle kept from an earlier parse would be taken for a current one.
    fields.substrateNode = sdk::Node();
    fields.layerNode = sdk::Node();
    fields.scatteringNode = sdk::Node();
    fields.surfaceOpacityInput = sdk::Input();
    fields.transmittanceInput = sdk::Input();
    fields.scatteringColorInput = sdk::Input();
    fields.albedoInput = sdk::Input();
    fields.anisotropyInput = sdk::Input();

    const sdk::Node& node = material.node;
    if (node.isTypeOf(String("emitter"))) {
        logError("Cannot create MaterialLayerOld from an emitter.");
        material.buildFailed = 1;
        return false;
    }
    if (node.isTypeOf(String("lambert"))) {
        logError("Cannot create MaterialLayerOld from a lambert.");
        material.buildFailed = 1;
        return false;
    }
    material.parseNode(node);
    if (node.isTypeOf(String("substrate")))
        fields.substrateNode = node;
    fields.layerNode = retrieveLayer(node);
    if (layerIsUseless(node, fields.layerNode))
        fields.layerNode = sdk::Node();
    // Success does not promise a layer: layerNode may be empty here, and must be tested before
    // bindLayerInputs or parseLayerLobes is called.
    return true;
}

void bindLayerInputs(LayerFields& f)
{
    const sdk::Node& layer = f.layerNode;
    f.scatteringNode = nodeInput(layer, "scattering").asNode(false);
    if (f.scatteringNode) {
        f.albedoInput = nodeInput(f.scatteringNode, "albedo");
        f.anisotropyInput = nodeInput(f.scatteringNode, "anisotropy");
    }
    f.surfaceOpacityInput = nodeInput(layer, "surfaceOpacity");
    f.transmittanceInput = nodeInput(layer, "transmittance");
    f.hasSubstrate = f.substrateNode ? 1 : 0;
    f.surfaceOpacity = layerCoverage(f.surfaceOpacityInput);

    f.mediumOpacityMode = mediumOpacityModeOf(layer);
    // Neither mode reads a transmittance: Other gets no medium at all, and for Opaque
    // prepareLayerMedium puts black in its place.
    if (f.mediumOpacityMode == kMediumOpacityOther || f.mediumOpacityMode == kMediumOpacityOpaque) {
        // The albedo and anisotropy handles stay bound; without the
        // scattering node nothing reads them.
        f.transmittanceInput = sdk::Input();
        f.scatteringNode = sdk::Node();
    }
    if (layer.isTypeOf(String("complexIor")))
        f.thicknessInput = nodeInput(layer, "thickness");
}

bool sheetIsTranslucent(const LayerFields& f)
{
    // The test against 1 can be exact because layerCoverage clamps: an input of 100 or more gives
    // 1.
    const bool fullCoverage = (!f.surfaceOpacityInput.connected() && f.surfaceOpacity >= 1.0f) ||
                              f.mediumOpacityMode != kMediumOpacityInherit;
    const bool opaqueMedium = f.scatteringNode && !f.albedoInput.connected() && f.albedoInput.asReal(true) >= 1.0;
    return !(fullCoverage && opaqueMedium);
}

LayerInner parseLayerLobes(Material& material, LayerFields& fields, const LayerLobeRules& rules)
{
    const sdk::Node& node = material.node;
    // The first matching type wins, so a subsurface or orenNayar node never reaches the depth
    // test. The final branch keeps this initial value.
    LayerInner row = LayerInner::Substrate;
    if (node.isTypeOf(String("sheet"))) {
        fields.coat.parse(fields.layerNode, BsdfMSA::SheetCoat);
        fields.base.parse(fields.layerNode, BsdfMSA::SheetBase);
        // innerBsdf points into the same LayerFields object, so a copy of the fields would still
        // point at the lobe of the original.
        fields.innerBsdf = &fields.base;
        material.lobeSides = 7;
        if (sheetIsTranslucent(fields))
            material.flags |= kMaterialTranslucent;
        row = LayerInner::Sheet;
    } else if (node.isTypeOf(String("subsurface"))) {
        fields.coat.parse(fields.layerNode, BsdfMSA::CoatOver);
        fields.subsurface.parse(node);
        fields.innerBsdf = &fields.subsurface;
        // A coat minimum of 0.995 closes the reflect side and gives 2, while 0.99 gives 3. The
        // negated comparison also counts NaN as smooth.
        const bool closed = rules.smoothCoatClosesSubsurfaceReflection && !(fields.coat.minSmoothness() < 0.995f);
        material.lobeSides = closed ? 2 : 3;
        row = LayerInner::Subsurface;
    } else if (node.isTypeOf(String("orenNayar"))) {
        fields.coat.parse(fields.layerNode, BsdfMSA::CoatOver);
        fields.orenNayar.parse(fields.substrateNode);
        fields.innerBsdf = &fields.orenNayar;
        material.lobeSides = 1;
        row = LayerInner::OrenNayar;
    } else if (fields.substrateNode.hasInput(String("depth"), sdk::AttrType::Real)) {
        // This leaves before any write, so innerBsdf and the lobe values keep what they held; the
        // caller has to recognise the Depth row under this rule.
        if (!rules.coatOverDepth)
            return LayerInner::Depth;
        fields.coat.parse(fields.layerNode, BsdfMSA::CoatOverDepth);
        fields.base.parse(fields.substrateNode, BsdfMSA::Substrate);
        fields.innerBsdf = &fields.base;
        material.lobeSides = 7;
        row = LayerInner::Depth;
    } else {
        fields.coat.parse(fields.layerNode, BsdfMSA::CoatOver);
        fields.base.parse(fields.substrateNode, BsdfMSA::Substrate);
        fields.innerBsdf = &fields.base;
        material.lobeSides = 1;
    }
    // Both lobes must be parsed by now. An inner minimum of 0.9 under a coat minimum of 0.8 gives
    // 0.72.
    material.minSmoothness = fields.innerBsdf->minSmoothness() * fields.coat.minSmoothness();
    material.maxSmoothness = fields.innerBsdf->maxSmoothness() * fields.coat.maxSmoothness();
    material.lobeCount = 2;
    return row;
}

float absorptionOfTransmittance(float t)
{
    // A black (or NaN) transmittance is as opaque as 1e-12, never infinite.
    if (!(t >= 1e-12f))
        return kOpaqueAbsorption;
    const float a = -std::log(t);
    // A transmittance above 1 has a negative result and becomes 0; 0.5 gives about 0.693.
    return a > 0.0f ? a : 0.0f;
}

void prepareLayerMedium(LayerFields& f, const Bsdf* inner)
{
    f.hasMedium = 0;
    f.hasScattering = 0;
    f.scatteringAnisotropy = 0.0f;
    // Without a layer the empty transmittance handle would read as black.
    if (!f.layerNode)
        return;

    bool fillTable = false;
    float rgb[3] = {1.0f, 1.0f, 1.0f};
    // In this case absorptionTable and meanAbsorption are not written and keep their former
    // contents.
    if (f.transmittanceInput.connected()) {
        // Absorption is evaluated per hit.
        f.hasMedium = 1;
    } else if (f.mediumOpacityMode != kMediumOpacityOther) {
        if (f.mediumOpacityMode == kMediumOpacityOpaque) {
            rgb[0] = rgb[1] = rgb[2] = 0.0f;
        } else {
            const math::RgbaT<double> t = f.transmittanceInput.asRgba(true);
            rgb[0] = static_cast<float>(t.r);
            rgb[1] = static_cast<float>(t.g);
            rgb[2] = static_cast<float>(t.b);
        }
        // Clear white absorbs nothing and needs no medium, unless there is a scattering node: the
        // scattering part below is reached only with hasMedium set.
        fillTable = !(rgb[0] == 1.0f && rgb[1] == 1.0f && rgb[2] == 1.0f) || f.scatteringNode;
    }

    if (fillTable) {
        f.hasMedium = 1;
        float samples[256];
        // Each crossing gets half, so two add up to the full value: a transmittance of 0.25 gives
        // 1.386, stored as 0.693. A null inner lobe counts as not transmitting.
        reflectanceSamplesFromRgb(samples, rgb[0], rgb[1], rgb[2], rgbSpectraOf(f.layerNode));
        // A medium over a lobe that does not transmit is crossed twice.
        const bool halve = !(inner != nullptr && inner->transmits());
        float sum = 0.0f;
        for (int i = 0; i < 256; ++i) {
            float a = absorptionOfTransmittance(samples[i]);
            if (halve)
                a *= 0.5f;
            f.absorptionTable[i] = a;
            sum += a;
        }
        // The factor is 1/256, the mean over the bins.
        f.meanAbsorption = sum * 0.00390625f;
    }

    f.scatteringAnisotropy = 0.0f;
    if (!f.hasMedium || !f.scatteringNode)
        return;
    f.scatteringColorInput = nodeInput(f.scatteringNode, "color");
    const double g = f.anisotropyInput.asReal(true);
    // Clamped to [-1, 1]; a NaN fails the first comparison and ends at -1.
    f.scatteringAnisotropy = static_cast<float>(g > -1.0 ? (g < 1.0 ? g : 1.0) : -1.0);
    const double albedo = f.albedoInput.asReal(true);
    f.scatteringAlbedo = static_cast<float>(albedo > 0.0 ? (albedo < 1.0 ? albedo : 1.0) : 0.0);

    // A connected albedo may be nonzero at some hit, so it counts as scattering whatever its value
    // here; a connected opacity counts as coverage in the same way.
    const bool scatters = f.albedoInput.connected() || f.scatteringAlbedo != 0.0f;
    const bool covered = f.mediumOpacityMode != kMediumOpacityInherit || f.surfaceOpacityInput.connected() ||
                         f.surfaceOpacity != 0.0f;
    if (!(scatters && covered))
        return;
    f.hasScattering = 1;
    // With a connected colour the table keeps its old contents, although hasScattering is set.
    if (!f.scatteringColorInput.connected()) {
        const math::RgbaT<double> c = f.scatteringColorInput.asRgba(true);
        reflectanceSamplesFromRgb(f.scatteringColorTable, static_cast<float>(c.r), static_cast<float>(c.g),
                                  static_cast<float>(c.b), rgbSpectraOf(f.scatteringNode));
    }
}

float unitInput(EvaluateContext* context, const tovra_sdk::Input& input)
{
    // The input and mode are state of the context, so both are set before evaluating and remain
    // set afterwards.
    context->setInput(input);
    context->setEvaluationMode(1, 0);
    return context->evalUnitFloat();
}

Lanes8 colourLanes(EvaluateContext* context, const tovra_sdk::Input& input, const WavelengthSet& set)
{
    context->setInput(input);
    context->setEvaluationMode(0, 0);
    float rgb[3];
    context->evalRgb(rgb);
    // The clamp follows the conversion to wavelengths, so it bounds the lanes themselves and not
    // the RGB values they come from.
    return lanesClamp(reflectanceLanes(set, rgb[0], rgb[1], rgb[2]), 0.0f, 1.0f);
}

} // namespace ox::tovra
