// The uber material: a layered material with a base (diffuse and metallic),
// a specular coat, transmission, subsurface scattering, a thin medium in the
// coat and a thin film. Prep builds an ordered blendMaterial of six slots
// (0 the coat alone, 1 metal, 2 subsurface, 3 transmission, 4 unused,
// 5 diffuse) whose substrates share one specular sheet when a coat is
// needed; outNode names the blend.
//
// Inputs are the members of six objects (base, specular, transmission,
// subsurface, thinMedium, thinFilm), read through the node handle; the record
// binds only outNode. Generated nodes are named after the node with the
// infix "t1gy2fk_w4" (blend, then S, D, C, O for its substrates) or with a
// suffix for the optional helpers.

#include <cmath>
#include <string>

#include "framework/node_lib.h"
#include "materials/expansion_plan.h"
#include "materials/smart_materials.h"

namespace ox::nodes {

// What Prep hands to Eval: uberBuild writes outNodeName and uberEval only reads it back, so an
// Eval gives the name settled by the last Prep.
struct UberRecord {
    Out outNode{"outNode"};
    String outNodeName;

    auto bindings() { return std::tie(outNode); }
};

namespace {

// Part of the name under which a later Prep finds its nodes again. With another infix the lookup
// would miss the nodes already in a scene and make a second set beside them.
constexpr const char* kUberInfix = "t1gy2fk_w4";
// Sizes both the blend's materials array and the local slot array in uberBuild, so it must stay
// above the highest slot index used there, 5.
constexpr u64 kUberSlots = 6;

// True when any channel, alpha included, is apart by 1e-12 or more. A NaN channel compares false
// and so counts as no difference.
bool differs(const Rgba& a, const Rgba& b)
{
    return std::fabs(a.r - b.r) >= 1e-12 || std::fabs(a.g - b.g) >= 1e-12 || std::fabs(a.b - b.b) >= 1e-12 ||
           std::fabs(a.a - b.a) >= 1e-12;
}

// The node that drives an input, or an empty handle.
sdk::Node driverNode(const sdk::Input& in)
{
    const sdk::Output out = planned::driver(in);
    return out ? out.node() : sdk::Node();
}

bool isConnected(const sdk::Input& in) { return in && in.connected(); }
// Reads the value held by the input itself, not what a connection would deliver, so callers test
// isConnected separately; an empty handle gives 0.
double stored(const sdk::Input& in) { return in ? in.asReal(false, nullptr) : 0.0; }

// The weighted base colour: colour times weight, alpha 1; beyond 1 in any
// channel the triple is taken as 8-bit values and scaled by 1/255, alpha
// included.
Rgba uberWeightedColor(const Rgba& color, double weight)
{
    // Colour (0.8, 0.4, 0.2) at weight 2 gives (1.6, 0.8, 0.4); red is beyond 1, so the result is
    // about (0.0063, 0.0031, 0.0016) with alpha 0.0039. A channel at exactly 1 does not trigger
    // the scaling.
    Rgba w(color.r * weight, color.g * weight, color.b * weight, 1.0);
    if (w.r > 1.0 || w.g > 1.0 || w.b > 1.0) {
        const double k = 0.00392156862745098;
        w = Rgba(w.r * k, w.g * k, w.b * k, k);
    }
    return w;
}

// Gathers nearly all writes in one plan and applies it near the end, so a default planned early
// can be replaced by a later setting. Two small helper graphs, the tint and the albedo product,
// are applied on the spot because their outputs are read while the main plan is still being built.
bool uberBuild(INode* inode, UberRecord& record)
{
    record.outNodeName = String();
    const sdk::Node self(inode);
    const sdk::Scene scene = self.scene();
    const String n = self.name();
    const auto member = [&](const char* path) { return pathInput(self, path); };
    // For the optional helpers, called only in the branches that need them. A helper from an
    // earlier Prep is found by name and stays in the scene when its branch is no longer taken.
    const auto make = [&](const char* suffix, const char* type) {
        return findOrCreateNode(scene, n + suffix, String(type));
    };
    // A node called paint gets the blend paintt1gy2fk_w4 and the subsurface substrate
    // paintt1gy2fk_w4S.
    const String mid = n + kUberInfix;
    const auto makeMid = [&](const char* letter, const char* type) {
        return findOrCreateNode(scene, mid + letter, String(type));
    };

    const String applyTo = member("thinFilm.applyTo") ? member("thinFilm.applyTo").asString(false, nullptr) : String();
    const sdk::Input thickness = member("thinFilm.thickness");
    // A connected thickness counts as a film even if its stored value is 0, since the connection
    // may deliver something else.
    const bool hasFilm = isConnected(thickness) || stored(thickness) > 0.0;

    planned::Plan plan;
    // The blend and its four substrates are found or made at every Prep, whatever the weights; the
    // slots decide which of them are used.
    const sdk::Node blend = makeMid("", "blendMaterial");
    const sdk::Node sss = makeMid("S", "subsurface");
    const sdk::Node diel = makeMid("D", "dielectric");
    const sdk::Node cond = makeMid("C", "conductor");
    const sdk::Node oren = makeMid("O", "orenNayar");
    // Comes before the other writes so that they override it. It can also carry the node's normal
    // and bevel to the blend, which the last steps take off again.
    plan.copy(self, blend);

    plan.text(inputOf(blend, "mixing"), String("ordered"));
    const sdk::Input materials = inputOf(blend, "materials");
    // Done at once rather than planned: the element handles taken below need the six elements to
    // exist.
    ensureElements(materials, kUberSlots);

    plan.mirror(inputOf(sss, "color"), member("subsurface.color"));
    plan.mirror(inputOf(sss, "radius"), member("subsurface.radius"));
    plan.mirror(inputOf(sss, "scale"), member("subsurface.scale"));
    plan.mirror(inputOf(sss, "anisotropy"), member("subsurface.anisotropy"));
    // Clears a sheet left by an earlier Prep. If a coat is needed now, the sheet planned further
    // down replaces this empty node; the other substrates' layer inputs work the same way.
    plan.node(inputOf(sss, "layer"), sdk::Node());

    for (const char* m : {"roughness", "anisotropy", "rotation", "ior"})
        plan.mirror(inputOf(diel, m), member((std::string("transmission.") + m).c_str()));
    plan.mirror(inputOf(diel, "transmittance"), member("transmission.color"));
    for (const char* m : {"depth", "abbe", "dispersion"})
        plan.mirror(inputOf(diel, m), member((std::string("transmission.") + m).c_str()));
    plan.node(inputOf(diel, "layer"), sdk::Node());
    // Stays empty: a film goes to the conductor, the sheet or both, not to this dielectric.
    plan.node(inputOf(diel, "thinFilm"), sdk::Node());

    // Base colour.
    const sdk::Input weight = member("base.weight");
    const sdk::Input color = member("base.color");
    const double k = stored(weight);
    const Rgba wc = uberWeightedColor(color ? color.asRgba(false, nullptr) : Rgba(0, 0, 0, 1), k);
    const sdk::Input orenRefl = inputOf(oren, "reflectance");
    const sdk::Input condRefl = inputOf(cond, "reflectance");
    plan.fixRgba(orenRefl, wc);
    plan.fixRgba(condRefl, wc);
    // A connected weight keeps the colour graph alive even if its stored value is 0; an
    // unconnected one under 1e-6 makes both reflectances plain black.
    if (isConnected(weight) || k >= 1e-6) {
        // A complexIor drives both reflectances directly, without the colorBlend in between.
        if (driverNode(color).isTypeOf(String("complexIor"))) {
            plan.link(orenRefl, planned::driver(color));
            plan.link(condRefl, planned::driver(color));
        } else if (isConnected(weight) || isConnected(color)) {
            sdk::Node s2v;
            // A connected weight is a scalar while the blend element takes a colour, so it is
            // spread over three channels first. If only the colour is connected, s2v stays empty.
            if (isConnected(weight)) {
                s2v = make("_baseWeightS2V", "scalarToVector");
                plan.real(inputOf(s2v, "all"), k);
                plan.link(inputOf(s2v, "all"), planned::driver(weight));
            }
            const sdk::Node ao = make("_blendColorAO", "colorBlend");
            const sdk::Input colors = inputOf(ao, "colors");
            ensureElements(colors, 2);
            plan.text(elementMember(colors, 0, "blendMode"), String("multiply"));
            plan.rgba(elementMember(colors, 0, "color"), Rgba(k, k, k, 1));
            plan.link(elementMember(colors, 0, "color"), outputOf(s2v, "outVec3"));
            plan.rgba(elementMember(colors, 1, "color"), wc);
            plan.link(elementMember(colors, 1, "color"), planned::driver(color));
            plan.link(orenRefl, outputOf(ao, "outColor"));
            plan.link(condRefl, outputOf(ao, "outColor"));
        }
    } else {
        plan.rgba(orenRefl, Rgba(0, 0, 0, 1));
        plan.rgba(condRefl, Rgba(0, 0, 0, 1));
    }

    plan.mirror(inputOf(oren, "gd"), member("base.diffuseRoughness"));
    plan.node(inputOf(oren, "layer"), sdk::Node());
    plan.mirror(inputOf(cond, "roughness"), member("base.metallicRoughness"));
    plan.mirror(inputOf(cond, "anisotropy"), member("base.anisotropy"));
    plan.mirror(inputOf(cond, "rotation"), member("base.rotation"));
    plan.node(inputOf(cond, "layer"), sdk::Node());
    plan.node(inputOf(cond, "thinFilm"), sdk::Node());

    // Remains empty without a film; both places that attach it are guarded by hasFilm.
    sdk::Node tf;
    if (hasFilm) {
        tf = make("_TF", "thinFilm");
        plan.mirror(inputOf(tf, "ior"), member("thinFilm.ior"));
        plan.mirror(inputOf(tf, "thickness"), thickness);
        if (applyTo == "metallic" || applyTo == "both")
            plan.node(inputOf(cond, "thinFilm"), tf);
    }

    // The slots' materials as this Prep leaves them: the normal and bevel
    // steps below read them from here, since the writes are made at the end.
    sdk::Node slot[kUberSlots];
    // Keeps the local array and the planned write in step. Setting an element's material without
    // it would leave that material out of the normal and bevel loop.
    const auto setSlot = [&](u64 i, const sdk::Node& m) {
        slot[i] = m;
        plan.node(elementMember(materials, i, "material"), m);
    };
    // Empties all slots first, so that a lobe switched off since the last Prep does not linger in
    // the blend.
    for (u64 i = 0; i < kUberSlots; ++i)
        setSlot(i, sdk::Node());

    // Thin medium.
    const sdk::Input tmWeight = member("thinMedium.weight");
    const sdk::Input tmColor = member("thinMedium.color");
    const sdk::Input tmAlbedo = member("thinMedium.albedo");
    const sdk::Input tmScattering = member("thinMedium.scattering");
    const bool weightOn = isConnected(tmWeight) || stored(tmWeight) > 0.0;
    const bool tintOn = isConnected(tmColor) || (tmColor && differs(tmColor.asRgba(false, nullptr), Rgba(1, 1, 1, 1)));
    const bool scatterOn = (isConnected(tmAlbedo) || stored(tmAlbedo) > 0.0) &&
                           (isConnected(tmScattering) ||
                            (tmScattering && differs(tmScattering.asRgba(false, nullptr), Rgba(0, 0, 0, 1))));
    // The medium needs weight and something to show. Weight 0.5 with a white colour and black
    // scattering, none connected, has neither tint nor scatter, so there is no medium whatever the
    // albedo.
    const bool mediumOn = weightOn && (tintOn || scatterOn);
    const sdk::Input substrate = member("thinMedium.substrate");
    // Only the exact text "disabled" turns the substrates off; a missing input leaves them on.
    const bool substrateOn = !(substrate && substrate.asString(false, nullptr) == "disabled");

    // Coat.
    const sdk::Input specWeight = member("specular.weight");
    // The sheet also carries the medium, and is the whole material when the substrates are off, so
    // either calls for it even at specular weight 0. A thin film alone does not.
    if (isConnected(specWeight) || stored(specWeight) > 0.0 || !substrateOn || mediumOn) {
        const sdk::Node sheet = make("_sheet", "sheet");
        if (!substrateOn) {
            setSlot(0, sheet);
            plan.real(elementMember(materials, 0, "opacity"), 100);
        }
        // All four substrates get the same sheet, including those that end up in no slot. This
        // must be planned after the empty layers above, or the empty ones would win.
        for (const sdk::Node& s : {oren, sss, diel, cond})
            plan.node(inputOf(s, "layer"), sheet);
        // The weight is a fraction and the opacity a percentage: a stored 0.4 becomes 40.
        plan.real(inputOf(sheet, "surfaceOpacity"), stored(specWeight) * 100.0);
        plan.link(inputOf(sheet, "surfaceOpacity"), planned::driver(specWeight));
        for (const char* m : {"roughness", "anisotropy", "rotation", "ior"})
            plan.mirror(inputOf(sheet, m), member((std::string("specular.") + m).c_str()));
        plan.node(inputOf(sheet, "thinFilm"), sdk::Node());
        plan.text(inputOf(sheet, "mediumOpacity"), String("ignore"));
        plan.flag(inputOf(sheet, "multiScattering"), false);

        const sdk::Input transmittance = inputOf(sheet, "transmittance");
        if (tintOn) {
            const sdk::Node tcb = make("_tcb", "colorBlend");
            const sdk::Input colors = inputOf(tcb, "colors");
            ensureElements(colors, 2);
            // The tint node's own inputs are written first: its colour is
            // read below as the transmittance's stored fallback.
            planned::Plan tint;
            tint.text(elementMember(colors, 0, "blendMode"), String("multiply"));
            // The medium's weight enters as the opacity of the tint element; the other element is
            // white at full opacity.
            tint.mirror(elementMember(colors, 0, "color"), tmColor);
            tint.mirror(elementMember(colors, 0, "opacity"), tmWeight);
            tint.text(elementMember(colors, 1, "blendMode"), String("normal"));
            tint.fixRgba(elementMember(colors, 1, "color"), Rgba(1, 1, 1, 1));
            tint.fixReal(elementMember(colors, 1, "opacity"), 1);
            tint.apply();
            // Prepared before it is read, so the fallback is its real colour
            // from the first Prep on, and the next Prep finds it unchanged.
            if (tcb)
                (void)tcb.nodePrep();
            const sdk::Output out = outputOf(tcb, "outColor");
            plan.rgba(transmittance, out ? out.asRgba(nullptr) : Rgba(1, 1, 1, 1));
            plan.link(transmittance, out);
        } else {
            plan.fixRgba(transmittance, Rgba(1, 1, 1, 1));
        }

        if (scatterOn) {
            const sdk::Node lss = make("_lss", "scattering");
            plan.node(inputOf(sheet, "scattering"), lss);
            plan.mirror(inputOf(lss, "color"), tmScattering);
            plan.mirror(inputOf(lss, "anisotropy"), member("thinMedium.anisotropy"));
            const sdk::Input lssAlbedo = inputOf(lss, "albedo");
            // With a connected factor the product must be worked out by a node, because it can
            // vary after Prep. Two unconnected factors are simply multiplied here: albedo 0.8 and
            // weight 0.5 store 0.4.
            if (isConnected(tmAlbedo) || isConnected(tmWeight)) {
                const sdk::Node lssa = make("_lssa", "scalarOp");
                planned::Plan product;
                product.mirror(inputOf(lssa, "valueA"), tmAlbedo);
                product.mirror(inputOf(lssa, "valueB"), tmWeight);
                product.text(inputOf(lssa, "operation"), String("multiply"));
                // Applied and prepared before the output is read below, so that the stored
                // fallback is the real product already. Otherwise the next Prep could find a
                // different value and write again, raising a change event.
                product.apply();
                if (lssa)
                    (void)lssa.nodePrep();
                const sdk::Output out = outputOf(lssa, "outValue");
                plan.real(lssAlbedo, out ? out.asReal(nullptr) : 0.0);
                plan.link(lssAlbedo, out);
            } else {
                plan.fixReal(lssAlbedo, stored(tmAlbedo) * stored(tmWeight));
            }
        } else {
            // Drops a scattering node attached by an earlier Prep.
            plan.node(inputOf(sheet, "scattering"), sdk::Node());
        }
        if (hasFilm && (applyTo == "specular" || applyTo == "both"))
            plan.node(inputOf(sheet, "thinFilm"), tf);
    }

    // The substrates, each covering what is left under the ones before it.
    if (substrateOn) {
        // Places one substrate if its weight is connected or above 1e-6, and returns true when
        // nothing after it can show. A connected weight never ends the chain, since its value may
        // fall below full.
        const auto lobe = [&](u64 i, const char* path, const sdk::Node& m, bool strict, double whole) {
            const sdk::Input w = member(path);
            const double v = stored(w);
            if (isConnected(w) || v > 1e-6) {
                setSlot(i, m);
                const sdk::Input opacity = elementMember(materials, i, "opacity");
                // A stored 0.25 gives 25, and 1.5 is held at 100.
                plan.real(opacity, clampValue(v, 0, 1) * 100.0);
                plan.link(opacity, planned::driver(w));
            }
            // An unconnected lobe at full weight hides everything under it.
            return !isConnected(w) && (strict ? v > whole : v >= whole);
        };
        // The order of the calls is the order of covering, and the short circuit leaves later
        // slots empty. Metallic 0.3, subsurface 0 and transmission 1, all unconnected, fill slot 1
        // at 30 and slot 3 at 100, and the diffuse is not placed.
        if (!lobe(1, "base.metallic", cond, true, 0.999999) && !lobe(2, "subsurface.weight", sss, false, 1.0) &&
            !lobe(3, "transmission.weight", diel, false, 1.0)) {
            // The diffuse has no weight of its own here: at 100 it takes whatever the lobes before
            // it leave.
            setSlot(5, oren);
            plan.real(elementMember(materials, 5, "opacity"), 100);
        }
    }

    // Normal and bevel reach every slot's material, not the blend.
    const sdk::Output normalSource = planned::driver(inputOf(self, "normal"));
    const sdk::Node bevel = inputOf(self, "bevel") ? inputOf(self, "bevel").asNode(false, nullptr) : sdk::Node();
    // Nodes are looked up by name whatever their type, so the node under the blend's name need not
    // be a blendMaterial.
    if (blend.isTypeOf(String("blendMaterial"))) {
        plan.unlink(inputOf(blend, "normal"));
        if (blend.hasInput(String("bevel"), AttrType::Node))
            plan.node(inputOf(blend, "bevel"), sdk::Node());
        // Empty slots are skipped. The sheet takes part only when it stands alone in slot 0.
        for (const sdk::Node& m : slot) {
            if (m && m.hasInput(String("normal")))
                plan.link(inputOf(m, "normal"), normalSource);
            if (m && m.hasInput(String("bevel"), AttrType::Node))
                plan.node(inputOf(m, "bevel"), bevel);
        }
    } else {
        plan.link(inputOf(blend, "normal"), normalSource);
        if (blend.hasInput(String("bevel"), AttrType::Node))
            plan.node(inputOf(blend, "bevel"), bevel);
        plan.unlink(inputOf(blend, "normal"));
    }

    // Must come before the dependencies are listed and prepared, so that they are those of the new
    // graph with its final values.
    plan.apply();
    // Without a blend the name stays empty, yet the Prep still returns true.
    record.outNodeName = blend ? blend.name() : String();
    if (blend) {
        for (const sdk::Node& d : blend.dependencies(false, true))
            if (d)
                (void)d.nodePrep();
        (void)blend.nodePrep();
    }
    return true;
}

} // namespace
} // namespace ox::nodes

using namespace ox::nodes;

TOVRA_NODE_INIT_FREE(uber, UberRecord)

TOVRA_NODE_API bool uberPrep(ox::nodes::INode* node, void* userData)
{
    UberRecord* record = recordPrep<UberRecord>(node, userData);
    return record ? uberBuild(node, *record) : false;
}

// Answers for outNode alone and builds nothing; a request for another output, or a missing record,
// gives false.
TOVRA_NODE_API bool uberEval(ox::nodes::EvalCtx* ctx, void* out)
{
    const UberRecord* record = evalRecord<UberRecord>(ctx);
    if (!record || !record->outNode.is(ctx))
        return false;
    return writeOut(out, record->outNodeName);
}
