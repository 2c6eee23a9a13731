#pragma once
// The layer reading shared by the layered material (MaterialLayer) and the
// standard material (MaterialStd): finding a material's layer node, dropping
// a coat that contributes nothing, binding the layer's coverage, medium and
// scattering inputs, choosing the coat and inner lobe by the node type, and
// turning the constant medium inputs into per-bin absorption and
// scattering-colour tables before rendering.
//
// Both kinds hold the same layer members, LayerFields, so the reading is
// written once. It runs on the thread that updates the render scene, never
// while a render thread shades.

#include <ox/types.h>
#include <tovra_sdk/handles.h>

#include "engine/bsdf/bsdf_msa.h"
#include "engine/bsdf/bssdf_rw.h"
#include "engine/bsdf/oren_nayar.h"

#include "engine/spectral/lanes.h"

namespace ox::tovra {

class Bsdf;
class EvaluateContext;
class Material;
struct WavelengthSet;

// Medium-opacity modes of a layer's "mediumOpacity" (compared ignoring case;
// any unknown text, the enumeration's "disabled" among them, is Other).
enum LayerMediumOpacity : u32 {
    kMediumOpacityInherit = 0,
    kMediumOpacityIgnore = 1,
    kMediumOpacityOther = 2,
    kMediumOpacityOpaque = 3,
};

// The absorption of a fully opaque layer medium per bin: -ln 1e-12 in f32.
inline constexpr float kOpaqueAbsorption = 27.631021f;

// The layer members both layered material kinds hold (each derives from
// this), under the names their code uses, so the reading is written once.
struct LayerFields {
    tovra_sdk::Node substrateNode;
    tovra_sdk::Node layerNode;
    tovra_sdk::Node scatteringNode;
    tovra_sdk::Input surfaceOpacityInput;
    tovra_sdk::Input thicknessInput;
    tovra_sdk::Input transmittanceInput;
    tovra_sdk::Input scatteringColorInput;
    tovra_sdk::Input albedoInput;
    tovra_sdk::Input anisotropyInput;
    float surfaceOpacity = 0.0f;
    float scatteringAnisotropy = 0.0f;
    float scatteringAlbedo = 0.0f;
    float meanAbsorption = 0.0f;
    float absorptionTable[256] = {};      // per bin
    float scatteringColorTable[256] = {}; // per bin
    u8 depthBase = 0;
    u8 hasMedium = 0;
    u8 hasScattering = 0;
    u8 hasSubstrate = 0;
    u32 mediumOpacityMode = kMediumOpacityInherit;
    const Bsdf* innerBsdf = nullptr;
    BsdfMSA coat;
    BsdfMSA base;
    BsdfOrenNayar orenNayar;
    BssdfRW subsurface;
};

// Where the layered kinds' lobe tables part.
struct LayerLobeRules {
    // Under a smooth coat (minimum smoothness 0.995 or more) a subsurface
    // material reflects by a mirror lobe the evaluation never meets, so only
    // its transmit side is open (lobe sides 2 instead of 3).
    bool smoothCoatClosesSubsurfaceReflection = false;
    // A coat over a substrate with a "depth" input is built as a coat over
    // that medium (lobe sides 7); when false such a layer is not built and
    // nothing is parsed.
    bool coatOverDepth = true;
};

// The row of the lobe table a layered material took.
enum class LayerInner : u8 {
    Sheet,      // coat and base both from the sheet's layer
    Subsurface, // coat over the random-walk subsurface lobe
    OrenNayar,  // coat over the Oren-Nayar lobe of the substrate
    Depth,      // coat over a substrate with a depth (or nothing; see rules)
    Substrate,  // coat over the substrate's microfacet lobe
};

// The coat and inner lobe of a material whose layer is bound
// (fields.layerNode set), by its node type: a "sheet", a "subsurface", an
// "orenNayar", a substrate with a real "depth" input, any other substrate.
// Sets innerBsdf, lobeSides (and the translucent flag of a translucent sheet),
// then the smoothness range as the product of inner and coat and a lobe count
// of 2. A depth substrate refused by the rules writes nothing.
LayerInner parseLayerLobes(Material& material, LayerFields& fields, const LayerLobeRules& rules);

// The layer node of a material node: the node itself when it is a layer
// (sheets are), the "layer" input of a material node (empty when none), and
// an empty node, with an error logged, for an empty node or a node of any
// other type.
tovra_sdk::Node retrieveLayer(const tovra_sdk::Node& node);

// A layer's coverage: "surfaceOpacity" read with evaluation, times 0.01,
// limited to [0, 1] (NaN gives 0).
float layerCoverage(const tovra_sdk::Input& surfaceOpacity);

// The mode of a layer node's "mediumOpacity".
u32 mediumOpacityModeOf(const tovra_sdk::Node& layer);

// True when a material node's layer contributes nothing and is to be
// dropped: the material is not a "sheet", the layer's "surfaceOpacity" is not
// connected and covers less than 1e-6, and its medium opacity is "inherit".
bool layerIsUseless(const tovra_sdk::Node& material, const tovra_sdk::Node& layer);

// The opening every parse of a layered kind shares: the node and input
// handles emptied (the thickness handle stays until it is bound again), the
// refusal of emitter and Lambert nodes (logged, buildFailed set, false), the
// material base inputs, the substrate node, and the effective layer node
// (empty when the material has none or its layer contributes nothing).
bool beginLayeredParse(Material& material, LayerFields& fields);

// Binds the layer's handles and reads its coverage and mode into the fields:
// the scattering node with its "albedo" and "anisotropy", "surfaceOpacity",
// "transmittance", hasSubstrate, surfaceOpacity and mediumOpacityMode (modes
// Other and Opaque leave no transmittance handle and no scattering node), and
// "thickness" for a complex-index layer. fields.layerNode must be set.
void bindLayerInputs(LayerFields& fields);

// The sheet's translucency: true when light may pass the sheet, i.e. unless
// its coverage is complete (unconnected and full, or a medium opacity other
// than inherit) and its medium scatters everything (a scattering node whose
// unconnected albedo is at least 1).
bool sheetIsTranslucent(const LayerFields& fields);

// The absorption coefficient of a transmittance t over the layer: -ln t,
// kOpaqueAbsorption below t = 1e-12 (and for NaN), never negative.
float absorptionOfTransmittance(float t);

// The medium part of prepare: hasMedium, absorptionTable and meanAbsorption
// from the transmittance (halved unless inner transmits), then the scattering
// anisotropy, albedo, hasScattering and scatteringColorTable. inner may be
// null. Without a layer there is no medium.
void prepareLayerMedium(LayerFields& fields, const Bsdf* inner);

// ---- reads at a hit, shared by both materials' shading set-up ------------------

// The longest path through a layer, in layer thicknesses.
constexpr float kMaxPathRatio = 10.555f;

// A unit input evaluated at the hit.
float unitInput(EvaluateContext* context, const tovra_sdk::Input& input);

// The spectral value of a colour input evaluated at the hit, each lane in
// [0, 1] (a NaN lane gives 0).
Lanes8 colourLanes(EvaluateContext* context, const tovra_sdk::Input& input, const WavelengthSet& set);

} // namespace ox::tovra
