// The principled material: a base colour with a metallic share, a specular
// coat and transmission and subsurface shares, expanded at Prep into an
// ordered blend of four engine lobes (metal, subsurface, transmission,
// diffuse) under one shared specular layer. Each fully opaque lobe hides the
// ones after it. The values are read stored and connections passed on as
// connections, so a texture on a member drives the lobe unconverted.

#include <algorithm>

#include "materials/planned_graph.h"

namespace ox::nodes {

namespace {

using planned::Plan;
using planned::driver;
using planned::member;

// An unconnected weight below this counts as off. A connected one skips the test, since its stored
// number says nothing about what the connection delivers.
constexpr double kOn = 1e-6;
constexpr double kByteScale = 0.00392156862745098; // 1 / 255

// A missing input reads as 0, so a node without that member behaves as if the weight were off.
double stored(const sdk::Input& in) { return in ? in.asReal(false, nullptr) : 0.0; }
bool connected(const sdk::Input& in) { return in && in.connected(); }

// The diffuse and metallic reflectance for the base colour c at weight w:
// colours given in bytes (any channel above 1) are scaled back to [0, 1].
Rgba baseReflectance(const Rgba& c, double w)
{
    // The range test runs on the weighted product, not on c itself. For example (255, 128, 0) at w
    // 0.5 becomes (127.5, 64, 0), which is over 1 and is scaled to about (0.5, 0.25, 0).
    Rgba out(c.r * w, c.g * w, c.b * w, 1);
    if (out.r > 1 || out.g > 1 || out.b > 1)
        out = Rgba(out.r * kByteScale, out.g * kByteScale, out.b * kByteScale, out.a * kByteScale);
    return out;
}

// Queues the whole state in one Plan and applies it at the end. A later write to an input replaces
// an earlier one, so defaults and clears come first and the conditional steps override them. Just
// the node lookups and the array resizing act at once.
sdk::Node principledGraph(const sdk::Node& self)
{
    const sdk::Scene scene = self.scene();
    const String name = self.name();
    // Children are found by name, so the next Prep reuses the same nodes. Changing a suffix would
    // make new nodes and leave the earlier ones in the scene.
    const auto child = [&](const char* suffix, const char* type) {
        return findOrCreateNode(scene, name + suffix, String(type));
    };
    const sdk::Node layer = child("_layer", "layer");
    const sdk::Node blend = child("_blend", "blendMaterial");
    const sdk::Node sss = child("_blendS", "subsurface");
    const sdk::Node diel = child("_blendD", "dielectric");
    const sdk::Node cond = child("_blendC", "conductor");
    const sdk::Node diffuse = child("_blendO", "orenNayar");

    const sdk::Input baseWeight = member(self, "base", "weight");
    const sdk::Input baseColor = member(self, "base", "color");
    const sdk::Input metallic = member(self, "base", "metallic");
    const sdk::Input metallicRoughness = member(self, "base", "metallicRoughness");
    const sdk::Input specWeight = member(self, "specular", "weight");
    const sdk::Input specIor = member(self, "specular", "ior");
    const sdk::Input specRoughness = member(self, "specular", "roughness");
    const sdk::Input trWeight = member(self, "transmission", "weight");
    const sdk::Input trColor = member(self, "transmission", "color");
    const sdk::Input trIor = member(self, "transmission", "ior");
    const sdk::Input trRoughness = member(self, "transmission", "roughness");
    const sdk::Input trDepth = member(self, "transmission", "depth");
    const sdk::Input ssWeight = member(self, "subsurface", "weight");
    const sdk::Input ssColor = member(self, "subsurface", "color");
    const sdk::Input ssRadius = member(self, "subsurface", "radius");
    const sdk::Input ssScale = member(self, "subsurface", "scale");
    const sdk::Input ssAnisotropy = member(self, "subsurface", "anisotropy");

    Plan plan;
    const sdk::Input materials = inputOf(blend, "materials");
    plan.text(inputOf(blend, "mixing"), "ordered");
    // Done at once rather than through the plan, because the slot handles taken further down need
    // existing elements. The array only grows here; a longer one keeps its length.
    if (materials && materials.inputCount() < 4)
        planned::resizeElements(materials, 4);

    // Subsurface and transmission lobes.
    plan.mirror(inputOf(sss, "color"), ssColor);
    plan.mirror(inputOf(sss, "radius"), ssRadius);
    plan.mirror(inputOf(sss, "scale"), ssScale);
    plan.mirror(inputOf(sss, "anisotropy"), ssAnisotropy);
    plan.mirror(inputOf(diel, "roughness"), trRoughness);
    plan.mirror(inputOf(diel, "ior"), trIor);
    plan.mirror(inputOf(diel, "transmittance"), trColor);
    plan.mirror(inputOf(diel, "depth"), trDepth);
    // Cleared here and set again by the coat step when specular is on. Without the clear, a
    // specular weight lowered to 0 would leave the old coat attached.
    plan.node(inputOf(diel, "layer"), sdk::Node());

    // Base colour, on the diffuse and the metallic lobe alike.
    const double w = stored(baseWeight);
    const bool weightDriven = connected(baseWeight);
    const bool colorDriven = connected(baseColor);
    // A node without a base colour falls back to mid grey, so at w 0.8 each channel is 0.4.
    const Rgba base = baseReflectance(baseColor ? baseColor.asRgba(false, nullptr) : Rgba(0.5, 0.5, 0.5, 1), w);
    const sdk::Input diffuseRefl = inputOf(diffuse, "reflectance");
    const sdk::Input condRefl = inputOf(cond, "reflectance");
    // Both lobes get the same write, which keeps the diffuse and metallic shares in one colour.
    const auto reflectances = [&](const auto& write) {
        write(diffuseRefl);
        write(condRefl);
    };
    // The starting state is a plain colour with no connection. It stands when nothing drives
    // weight or colour, and it drops the link of a texture that has since been removed.
    reflectances([&](const sdk::Input& in) {
        plan.rgba(in, base);
        plan.link(in, sdk::Output());
    });
    if (weightDriven || w >= kOn) {
        const sdk::Output colorSource = driver(baseColor);
        const sdk::Node colorNode = colorSource ? colorSource.node() : sdk::Node();
        // A complexIor source goes straight to both lobes, without the colorBlend and so without
        // the weight.
        if (colorNode && colorNode.isTypeOf(String("complexIor"))) {
            reflectances([&](const sdk::Input& in) { plan.link(in, colorSource); });
        } else if (weightDriven || colorDriven) {
            sdk::Node weightVector;
            if (weightDriven) {
                // The weight is a scalar but has to drive a colour input, so it passes through a
                // scalarToVector node. That node is looked up or made just when the weight is
                // driven.
                weightVector = child("_baseWeightS2V", "scalarToVector");
                const sdk::Input all = inputOf(weightVector, "all");
                plan.real(all, w);
                plan.link(all, driver(baseWeight));
            }
            // The multiplication has to happen in the graph once an input is driven. With a stored
            // weight of 0.5 and a textured colour, element 0 holds (0.5, 0.5, 0.5) in multiply
            // mode and element 1 carries the texture.
            const sdk::Node mix = child("_blendColorAO", "colorBlend");
            const sdk::Input colors = inputOf(mix, "colors");
            if (colors && colors.inputCount() < 2)
                planned::resizeElements(colors, 2);
            const sdk::Input first = planned::element(colors, 0);
            const sdk::Input second = planned::element(colors, 1);
            const auto part = [](const sdk::Input& e, const char* n) {
                return e && e.hasInput(String(n)) ? static_cast<const sdk::Input&>(e).input(String(n)) : sdk::Input();
            };
            plan.text(part(first, "blendMode"), "multiply");
            plan.rgba(part(first, "color"), Rgba(w, w, w, 1));
            // An empty output disconnects, so a weight that is no longer driven falls back to the
            // constant grey written just before.
            plan.link(part(first, "color"),
                      weightVector ? weightVector.output(String("outVec3")) : sdk::Output());
            plan.rgba(part(second, "color"), base);
            plan.link(part(second, "color"), colorSource);
            const sdk::Output mixed = mix ? mix.output(String("outColor")) : sdk::Output();
            reflectances([&](const sdk::Input& in) { plan.link(in, mixed); });
        }
    } else {
        // Only the value needs writing, as the links were already dropped in the starting state
        // above.
        reflectances([&](const sdk::Input& in) { plan.rgba(in, Rgba(0, 0, 0, 1)); });
    }

    plan.node(inputOf(diffuse, "layer"), sdk::Node());
    plan.mirror(inputOf(cond, "roughness"), metallicRoughness);
    plan.node(inputOf(cond, "layer"), sdk::Node());
    plan.node(inputOf(cond, "thinFilm"), sdk::Node());
    plan.node(inputOf(sss, "layer"), sdk::Node());

    // The specular coat shared by every lobe.
    if (connected(specWeight) || stored(specWeight) > 0) {
        for (const sdk::Node& lobe : {diffuse, sss, diel, cond})
            plan.node(inputOf(lobe, "layer"), layer);
        const sdk::Input opacity = inputOf(layer, "surfaceOpacity");
        // The weight is a share and the layer's opacity a percentage: a stored 0.25 becomes 25.
        plan.real(opacity, stored(specWeight) * 100);
        plan.link(opacity, driver(specWeight));
        plan.mirror(inputOf(layer, "roughness"), specRoughness);
        plan.mirror(inputOf(layer, "ior"), specIor);
        plan.node(inputOf(layer, "thinFilm"), sdk::Node());
        plan.text(inputOf(layer, "mediumOpacity"), "ignore");
        plan.node(inputOf(layer, "scattering"), sdk::Node());
        plan.flag(inputOf(layer, "multiScattering"), false);
    }

    // The lobes, each fully opaque one hiding those after it.
    const auto slot = [&](u64 i, const char* n) {
        // Gives an empty handle when the element or its member is missing.
        const sdk::Input e = planned::element(materials, i);
        return e && e.hasInput(String(n)) ? static_cast<const sdk::Input&>(e).input(String(n)) : sdk::Input();
    };
    // Empties all four slots before the cascade, which may stop early. Otherwise a lobe from
    // earlier settings would stay in a slot the cascade no longer reaches.
    for (u64 i = 0; i < 4; ++i)
        plan.node(slot(i, "material"), sdk::Node());
    // The stored weight is clamped before it becomes a percentage, so 0.3 gives 30 and 1.7 gives
    // 100.
    const auto fill = [&](u64 i, const sdk::Node& lobe, const sdk::Input& weight) {
        plan.node(slot(i, "material"), lobe);
        const sdk::Input opacity = slot(i, "opacity");
        plan.real(opacity, clampValue(stored(weight), 0, 1) * 100);
        plan.link(opacity, driver(weight));
    };
    // Each lobe has a fixed slot, and slots of unused lobes stay empty. With metallic 0.3,
    // subsurface 0 and transmission 1, slot 0 holds the conductor at 30, slot 2 the dielectric at
    // 100, and slots 1 and 3 stay empty.
    const auto cascade = [&] {
        if (connected(metallic) || stored(metallic) > kOn)
            fill(0, cond, metallic);
        // A connected weight never ends the cascade, because a texture may be below 1 at some
        // points and the later lobes must show there.
        if (!connected(metallic) && stored(metallic) > 0.999999)
            return;
        if (connected(ssWeight) || stored(ssWeight) > kOn)
            fill(1, sss, ssWeight);
        if (!connected(ssWeight) && stored(ssWeight) >= 1)
            return;
        if (connected(trWeight) || stored(trWeight) > kOn)
            fill(2, diel, trWeight);
        if (!(!connected(trWeight) && stored(trWeight) >= 1)) {
            // The diffuse lobe closes the stack at full opacity and takes whatever share the lobes
            // before it leave.
            plan.node(slot(3, "material"), diffuse);
            plan.real(slot(3, "opacity"), 100);
        }
    };
    cascade();

    // The copy passes over arrays, so the material slots planned above survive it.
    plan.copy(self, blend);
    // Must come before the caller asks the blend for its dependencies, since until now the links
    // exist only in the plan.
    plan.apply();
    return blend;
}

} // namespace

} // namespace ox::nodes

using namespace ox::nodes;
using ox::nodes::planned::SmartRecord;

TOVRA_NODE_INIT_FREE(principled, SmartRecord)

TOVRA_NODE_API bool principledPrep(INode* node, void* userData)
{
    SmartRecord* record = recordPrep<SmartRecord>(node, userData);
    if (!record)
        return false;
    // Emptied first, so a build that yields no blend leaves no name from an earlier Prep behind.
    record->outNodeName = ox::String();
    const sdk::Node blend = principledGraph(sdk::Node(node));
    if (!blend)
        return true;
    // The nodes the blend reaches, gathered before the name is handed out.
    const sdk::NodeVector deps = blend.dependencies(false, true);
    // The blend is left out of the loop below and prepared last, after the nodes it depends on.
    record->outNodeName = blend.name();
    for (const sdk::Node& dep : deps)
        if (dep && dep != blend)
            (void)dep.nodePrep();
    (void)blend.nodePrep();
    // The results of the inner Preps are dropped, so a child that fails to prepare does not fail
    // this node.
    return true;
}

TOVRA_NODE_API bool principledEval(EvalCtx* ctx, void* out) { return planned::smartEval(ctx, out); }
