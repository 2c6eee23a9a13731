// The car paint: an unordered blend of a paint (a conductor under a clear
// layer) and, when asked for, metallic flakes (a second conductor under its
// own layer, masked by a flakes pattern), with an orange-peel bump, scratches
// and a candy tint of both clear layers. A group of settings whose
// magnitudes are negligible makes no nodes at all; nodes an earlier Prep made
// stay in the scene, unlinked.

#include <cmath>

#include "materials/planned_graph.h"

namespace ox::nodes {

namespace {

using planned::Plan;
using planned::driver;
using planned::member;

// Translates the car paint's inputs into a small network of simpler nodes and lets that network do
// the shading. Prep calls carPaintGraph, which reads the inputs, decides which effects are on,
// finds or creates the child nodes and gathers their values and links in a Plan that is applied at
// the end. Prep then keeps the blend's name in the record and preps the blend and its
// dependencies, while Eval is handed to the shared smartEval. The on/off decisions rest on a test
// that treats NaN like a negligible number, so a NaN magnitude switches its effect off.
bool tiny(double x) { return !(std::fabs(x) >= 1e-12); }

// A null node gives an empty output. Callers can therefore name the output of an effect that is
// off, and the link they plan becomes an empty one without a separate branch.
sdk::Output outputOf(const sdk::Node& node, const char* name)
{
    return node ? node.output(String(name)) : sdk::Output();
}

// An input the node lacks counts as 0, which the tests below treat as an effect that is off.
double evaluated(const sdk::Input& in) { return in ? in.asReal(true, nullptr) : 0.0; }

// Builds or updates the network for one car paint and returns its blend node. Child names are this
// node's name plus a fixed suffix, so the next Prep finds the same children again, and renaming a
// suffix would leave the old child behind and create another.
sdk::Node carPaintGraph(const sdk::Node& self)
{
    const sdk::Scene scene = self.scene();
    const String name = self.name();
    const auto child = [&](const char* suffix, const char* type) {
        return findOrCreateNode(scene, name + suffix, String(type));
    };

    const sdk::Input color = inputOf(self, "color");
    const sdk::Input metallic = inputOf(self, "metallic");
    const sdk::Input roughness = inputOf(self, "roughness");
    const sdk::Input candyIn = inputOf(self, "candy");
    const sdk::Input flakeStrength = member(self, "flakes", "strength");
    const sdk::Input flakeSize = member(self, "flakes", "size");
    const sdk::Input flakeDensity = member(self, "flakes", "density");
    const sdk::Input flakeDeviation = member(self, "flakes", "deviation");
    const sdk::Input peelStrengthIn = member(self, "orangePeel", "strength");
    const sdk::Input peelSizeIn = member(self, "orangePeel", "size");
    const sdk::Input peelSmoothness = member(self, "orangePeel", "smoothness");
    const sdk::Input peelRandomness = member(self, "orangePeel", "randomness");
    const sdk::Input scratchSizeIn = member(self, "scratches", "size");
    const sdk::Input scratchWidthIn = member(self, "scratches", "width");
    const sdk::Input scratchDepthIn = member(self, "scratches", "depth");

    const double r = evaluated(roughness);
    const double m = metallic ? metallic.asReal(false, nullptr) : 0.0;
    const double candy = evaluated(candyIn);
    const double scratchSize = evaluated(scratchSizeIn);
    const double scratchWidth = evaluated(scratchWidthIn);
    double scratchDepth = evaluated(scratchDepthIn);
    // Inputs are rescaled here to what the child nodes receive: a flake strength of 0.5 becomes an
    // opacity of 50, and a peel size of 1 becomes a scale of 0.05. The tests below see these
    // scaled numbers.
    const double flakeOpacity = evaluated(flakeStrength) * 100;
    const double flakeScale = evaluated(flakeSize) * 0.5;
    const double density = evaluated(flakeDensity);
    const double deviation = evaluated(flakeDeviation);
    const double peelScale = evaluated(peelSizeIn) * 0.05;
    double peelStrength = evaluated(peelStrengthIn) * 0.25;
    const double smoothness = evaluated(peelSmoothness);
    const double randomness = evaluated(peelRandomness);

    // An effect needs all its listed magnitudes. Scratches with size 1 and depth 1 but width 0 are
    // off, and get no node.
    const bool scratchesOn = !tiny(scratchSize) && !tiny(scratchWidth) && !tiny(scratchDepth);
    const bool flakesOn = !tiny(flakeOpacity) && !tiny(flakeScale) && !tiny(density) && !tiny(deviation);
    const bool peelOn = !tiny(peelScale) && !tiny(peelStrength);
    const bool candyOn = !tiny(candy);

    const sdk::Node blend = child("__blend__", "blendMaterial");
    // The flakes conductor and its layer are made even with flakes off. The blend then has a
    // single slot, which holds the paint, so they are not among its materials.
    const sdk::Node flakesMat = child("__flakesMat__", "conductor");
    const sdk::Node paintMat = child("__paintMat__", "conductor");
    const sdk::Node flakesLayer = child("__flakesLayer__", "layer");
    const sdk::Node paintLayer = child("__paintLayer__", "layer");
    // Handles of effects that are off stay null, and the code below relies on that when it asks
    // for their outputs.
    const sdk::Node flakes = flakesOn ? child("__flakes__", "flakes") : sdk::Node();
    const sdk::Node peelTex = peelOn ? child("__orangePeelTex__", "voronoi") : sdk::Node();
    const sdk::Node peelBump = peelOn ? child("__orangePeelBump__", "bumpMap") : sdk::Node();
    const sdk::Node scratches = scratchesOn ? child("__scratches__", "scratches") : sdk::Node();

    Plan plan;
    plan.copy(self, blend);

    // Blend and layers. The slots are brought to their number in place, so a
    // Prep that finds them right touches nothing.
    plan.text(inputOf(blend, "mixing"), "unordered");
    const sdk::Input materials = inputOf(blend, "materials");
    // This must precede the slot lookups: slot 1 can be found only once the array has two
    // elements. Going back to one element is also what removes the flakes from the blend.
    planned::resizeElements(materials, flakesOn ? 2 : 1);
    // Gives an empty input when the element or its member is missing.
    const auto slot = [&](u64 i, const char* n) {
        const sdk::Input e = planned::element(materials, i);
        return e && e.hasInput(String(n)) ? static_cast<const sdk::Input&>(e).input(String(n)) : sdk::Input();
    };
    plan.node(slot(0, "material"), paintMat);
    plan.real(slot(0, "opacity"), 100);
    // The layer takes roughness in hundredths, so 0.3 becomes 30.
    plan.real(inputOf(paintLayer, "roughness"), r * 100);
    plan.link(inputOf(paintLayer, "roughness"), driver(roughness));
    // The flakes' clear layer stays perfectly smooth, whatever the paint's roughness, and the
    // empty output leaves it without a driver.
    plan.real(inputOf(flakesLayer, "roughness"), 0);
    plan.link(inputOf(flakesLayer, "roughness"), sdk::Output());
    plan.real(inputOf(paintLayer, "ior"), 1.35);
    plan.real(inputOf(flakesLayer, "ior"), 1.35);
    if (flakesOn) {
        plan.node(slot(1, "material"), flakesMat);
        plan.real(slot(1, "opacity"), flakeOpacity);
        plan.link(slot(1, "opacity"), driver(flakeStrength));
    }

    // Conductors.
    const Rgba paint = color ? color.asRgba(true, nullptr) : Rgba();
    plan.node(inputOf(flakesMat, "layer"), flakesLayer);
    // Both conductors take the same colour and the same driver, so flakes and paint change colour
    // together.
    plan.rgba(inputOf(flakesMat, "reflectance"), paint);
    plan.link(inputOf(flakesMat, "reflectance"), driver(color));
    plan.real(inputOf(flakesMat, "roughness"), 25);
    plan.node(inputOf(paintMat, "layer"), paintLayer);
    plan.rgba(inputOf(paintMat, "reflectance"), paint);
    plan.link(inputOf(paintMat, "reflectance"), driver(color));
    // More metallic means a smoother base: metallic 0 gives 80, 0.5 gives 50 and 1 gives 20. The
    // flakes keep their fixed 25.
    plan.real(inputOf(paintMat, "roughness"), (1 - m) * 60 + 20);
    plan.link(inputOf(paintMat, "roughness"), driver(metallic));
    // With flakes off both outputs are empty, so links from an earlier Prep do not linger on the
    // conductor.
    plan.link(inputOf(flakesMat, "normal"), outputOf(flakes, "outNormal"));
    plan.link(inputOf(flakesMat, "opacity"), outputOf(flakes, "outAlpha"));

    // The paint's normal: orange peel over scratches, either alone, or none.
    const sdk::Input paintNormal = inputOf(paintMat, "normal");
    // The peel pattern feeds the bump's map and the bump drives the paint's normal. Scratches,
    // when present, enter as the bump's own input normal, so the two effects are chained and the
    // paint still has one normal source.
    if (peelOn) {
        plan.link(paintNormal, outputOf(peelBump, "outNormal"));
        plan.link(inputOf(peelBump, "map"), outputOf(peelTex, "outValue"));
        plan.link(inputOf(peelBump, "normal"), scratchesOn ? outputOf(scratches, "outNormal") : sdk::Output());
        if (scratchesOn) {
            // Both effects are strengthened when they are combined. A peel strength input of 0.4
            // is 0.1 after scaling, then 0.175 with scratches or 0.125 alone. These factors must
            // be applied before the strength and depth are planned further down.
            scratchDepth *= 1.5;
            peelStrength *= 1.75;
        } else {
            peelStrength *= 1.25;
        }
    } else if (scratchesOn) {
        plan.link(paintNormal, outputOf(scratches, "outNormal"));
    } else {
        // Clears the normal left by an earlier Prep that had peel or scratches.
        plan.link(paintNormal, sdk::Output());
    }

    // Candy: both clear layers tinted by the colour at a brightness of 0.6
    // to the power candy.
    const sdk::Input paintTint = inputOf(paintLayer, "transmittance");
    const sdk::Input flakesTint = inputOf(flakesLayer, "transmittance");
    // The power node computes 0.6 to the candy amount and drives the colour node's brightness:
    // candy 1 gives 0.6, candy 2 gives 0.36, and values near 0 approach 1, an undimmed colour.
    if (candyOn) {
        const sdk::Node candyRgb = child("__candyRgb__", "rgbXform");
        const sdk::Node candyVal = child("__candyVal__", "scalarOp");
        const sdk::Input map = inputOf(candyRgb, "map");
        plan.rgba(map, paint);
        plan.link(map, driver(color));
        plan.link(inputOf(candyRgb, "brightness"), outputOf(candyVal, "outValue"));
        plan.real(inputOf(candyVal, "valueA"), 0.6);
        plan.real(inputOf(candyVal, "valueB"), candy);
        plan.link(inputOf(candyVal, "valueB"), driver(candyIn));
        plan.text(inputOf(candyVal, "operation"), "power");
        plan.link(paintTint, outputOf(candyRgb, "outColor"));
        plan.link(flakesTint, outputOf(candyRgb, "outColor"));
    } else {
        // White removes the tint, and the empty link detaches the candy colour node that an
        // earlier Prep may have connected.
        for (const sdk::Input& tint : {paintTint, flakesTint}) {
            plan.rgba(tint, Rgba(1, 1, 1, 1));
            plan.link(tint, sdk::Output());
        }
    }

    if (flakesOn) {
        plan.real(inputOf(flakes, "size"), flakeScale);
        plan.real(inputOf(flakes, "density"), density);
        plan.real(inputOf(flakes, "variation"), 0.5);
        plan.real(inputOf(flakes, "deviation"), deviation);
        plan.text(inputOf(flakes, "space"), "world");
        plan.link(inputOf(flakes, "size"), driver(flakeSize));
        plan.link(inputOf(flakes, "density"), driver(flakeDensity));
        plan.link(inputOf(flakes, "deviation"), driver(flakeDeviation));
    }

    if (peelOn) {
        // This is the strength after the combination factor above, not the plain scaled input.
        plan.real(inputOf(peelBump, "strength"), peelStrength);
        plan.link(inputOf(peelBump, "strength"), driver(peelStrengthIn));
        plan.text(inputOf(peelTex, "mode"), "voronoise");
        plan.flag(inputOf(peelTex, "chromatic"), false);
        plan.real(inputOf(peelTex, "scale"), peelScale);
        plan.real(inputOf(peelTex, "jitter"), randomness);
        plan.real(inputOf(peelTex, "smoothness"), smoothness);
        plan.text(inputOf(peelTex, "dimension"), "3D");
        plan.text(inputOf(peelTex, "space"), "uniform");
        // The sine and cosine of 45 degrees. The two rows below turn the pattern about the z axis,
        // and since c * c + c * c is 1 they do not scale it.
        constexpr double c = 0.7071067811865476;
        Mat4 turn = Mat4::identity();
        turn[0] = Vec4(c, c, 0, 0);
        turn[1] = Vec4(-c, c, 0, 0);
        plan.matrix(inputOf(peelTex, "xform"), turn);
        plan.real(inputOf(peelTex, "min"), -100);
        plan.real(inputOf(peelTex, "max"), 100);
        plan.flag(inputOf(peelTex, "invert"), true);
        plan.link(inputOf(peelTex, "scale"), driver(peelSizeIn));
        plan.link(inputOf(peelTex, "jitter"), driver(peelRandomness));
        plan.link(inputOf(peelTex, "smoothness"), driver(peelSmoothness));
        plan.link(inputOf(peelTex, "deviation"), driver(peelStrengthIn));
    }

    if (scratchesOn) {
        plan.real(inputOf(scratches, "scale"), scratchSize);
        plan.real(inputOf(scratches, "width"), scratchWidth);
        // Already multiplied by 1.5 when orange peel is on as well.
        plan.real(inputOf(scratches, "depth"), scratchDepth);
        plan.link(inputOf(scratches, "scale"), driver(scratchSizeIn));
        plan.link(inputOf(scratches, "width"), driver(scratchWidthIn));
        plan.link(inputOf(scratches, "depth"), driver(scratchDepthIn));
    }

    // Everything planned above is carried out here, so a setting added after this call would have
    // no effect.
    plan.apply();
    return blend;
}

} // namespace

} // namespace ox::nodes

using namespace ox::nodes;
using ox::nodes::planned::SmartRecord;

TOVRA_NODE_INIT_FREE(carPaint, SmartRecord)

TOVRA_NODE_API bool carPaintPrep(INode* node, void* userData)
{
    // Without a record there is nowhere to keep the result, so Prep fails before it touches the
    // scene.
    SmartRecord* record = recordPrep<SmartRecord>(node, userData);
    if (!record)
        return false;
    // Cleared before the build, so a failed one cannot leave the name of an earlier blend. Prep
    // still succeeds in that case, with an empty name.
    record->outNodeName = ox::String();
    const sdk::Node blend = carPaintGraph(sdk::Node(node));
    if (!blend)
        return true;
    // The children are prepped only now, after the plan has given them their values and links.
    // Their results are discarded, so a child that fails does not fail the car paint.
    record->outNodeName = blend.name();
    (void)blend.nodePrep();
    // The blend has just been prepped and is skipped if it turns up among its own dependencies, as
    // are null entries.
    for (const sdk::Node& dep : blend.dependencies(false, false))
        if (dep && dep != blend)
            (void)dep.nodePrep();
    return true;
}

TOVRA_NODE_API bool carPaintEval(EvalCtx* ctx, void* out) { return planned::smartEval(ctx, out); }
