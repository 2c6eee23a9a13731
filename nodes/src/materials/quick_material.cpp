// The quick material: one node whose `type` picks one of ten kinds (diffuse,
// metal, plastic, ceramic, glass, gem, architectural glass, liquid, emitter,
// leaf), each using a few of its inputs. Prep builds the kind's graph of
// engine materials under the base name node + "_" + type and names its top
// node through outNode; Changed keeps `priority` in step with the kind, so
// liquids win over glass and glass over everything else where they meet.
//
// Binds type, color, roughness and specularity; every other input is read
// through the node handle at Prep.

#include <cmath>
#include <vector>

#include <ox/math_routines.h>
#include <ox/path.h>

#include "framework/material_records.h"
#include "framework/node_lib.h"
#include "materials/expansion_plan.h"
#include "materials/smart_materials.h"

namespace ox::nodes {

namespace {

// One row per named gem. Keys must be lower case, because gemKind lowers the input text before it
// looks a gem up.
struct GemPreset {
    const char* key;
    double ior;
    Rgba transmittance;
};

const GemPreset kGems[] = {
    {"amber", 1.546, Rgba(1.0, 0.2086, 0.0, 1.0)},       {"amethyst", 1.544, Rgba(0.305, 0.1878, 0.4678, 1.0)},
    {"aquamarine", 1.577, Rgba(0.1329, 0.6105, 0.402, 1.0)}, {"diamond", 2.42, Rgba(1.0, 1.0, 1.0, 1.0)},
    {"emerald", 1.576, Rgba(0.0802, 0.5776, 0.1878, 1.0)}, {"ruby", 1.76, Rgba(0.7454, 0.0056, 0.1144, 1.0)},
    {"sapphire", 1.76, Rgba(0.0048, 0.0844, 0.491, 1.0)},
};

// The result points into the constant table, so it stays valid and nobody frees it. Null means the
// name has no row, and gemKind then uses the node's own index and colour.
const GemPreset* findGem(const String& key)
{
    for (const GemPreset& g : kGems)
        if (key == g.key)
            return &g;
    return nullptr;
}

// The stored colour's hue kept, saturation scaled by a, value mapped to
// value * b + c: the architectural glass's pale tint of its colour.
Rgba tintOf(const Rgba& color, double a, double b, double c)
{
    // With a 0.2, b 0.05 and c 0.95, a colour of saturation 1 and value 0.5 comes out at
    // saturation 0.2 and value 0.975. Since b + c is 1 in both uses, value 1 stays 1 and black
    // rises to c.
    math::HsvT<double> hsv = math::rgbToHsv(math::RgbT<double>(color.r, color.g, color.b));
    hsv.s *= a;
    hsv.v = hsv.v * b + c;
    Rgba out = math::hsvToRgba(hsv);
    out.a = 1.0;
    return out;
}

// The state one Prep shares between the kind functions. quickBuild sets self, scene and base
// before calling one of them; they only queue writes in plan, and quickBuild applies it after
// opacity, normal and bevel have been routed.
struct QuickBuild {
    sdk::Node self;
    sdk::Scene scene;
    String base;
    planned::Plan plan;
    // The blend's slots as this Prep leaves them (empty for other tops).
    std::vector<sdk::Node> slots;

    sdk::Input own(const char* name) const { return inputOf(self, name); }
    sdk::Node make(const char* suffix, const char* type) const
    {
        return findOrCreateNode(scene, base + suffix, String(type));
    }
    // Reads the number held on the input itself, whereas evaluated() below asks for the evaluated
    // one. The two can differ once something drives the input.
    double stored(const char* name) const
    {
        const sdk::Input in = own(name);
        return in ? in.asReal(false, nullptr) : 0.0;
    }
    double evaluated(const char* name) const
    {
        const sdk::Input in = own(name);
        return in ? in.asReal(true, nullptr) : 0.0;
    }
    // Y is set to v and then follows whatever drives the node's input X.
    void followAt(const sdk::Input& y, const char* x, double v)
    {
        // v may be scaled or clamped by the caller, but a connection is passed on as it is. The
        // coat's roughness, for instance, stores half the node's value yet links to the same
        // driver.
        plan.real(y, v);
        plan.link(y, planned::driver(own(x)));
    }
    // Queues the same-named inputs of the node first, so whatever a kind function writes
    // afterwards wins. A kind must therefore call this before its own writes.
    sdk::Node top(const char* suffix, const char* type)
    {
        const sdk::Node t = make(suffix, type);
        plan.copy(self, t);
        return t;
    }
    // An unordered blend of at least n slots.
    void prepareBlend(const sdk::Node& blend, u64 n)
    {
        // Has to run before slot(), which addresses elements of the array and records materials
        // only within the n entries reserved here.
        plan.text(inputOf(blend, "mixing"), String("unordered"));
        ensureElements(inputOf(blend, "materials"), n);
        slots.assign(n, sdk::Node());
    }
    void slot(const sdk::Node& blend, u64 i, const sdk::Node& m)
    {
        // The material is also remembered here because route() and the bevel step need it while
        // the array write is still waiting in the plan.
        if (i < slots.size())
            slots[i] = m;
        plan.node(elementMember(inputOf(blend, "materials"), i, "material"), m);
    }
    sdk::Input slotOpacity(const sdk::Node& blend, u64 i) const
    {
        return elementMember(inputOf(blend, "materials"), i, "opacity");
    }
};

// Inputs evaluated once by quickBuild: r is roughness clamped to 0..100, s is specularity clamped
// to 0..1, and t is translucence clamped to 0..1. traw is the same translucence unclamped, for the
// places where larger values should keep counting.
struct QuickValues {
    double r = 0, s = 0, t = 0, traw = 0;
};

// Plastic and ceramic: a subsurface and a base under one clear coat.
struct CoatKind {
    // The settings in which plastic and ceramic differ. baseType and ceramic belong together: the
    // flag decides whether the base is written through roughness or through gd.
    const char* baseType;
    double coatIorScale;
    double sssScale;
    bool ceramic;
};

// Puts the subsurface in slot 0 at the translucence share and the base in slot 1 at 100. Both
// carry the same layer node, so the coat is set once for the two.
sdk::Node coatedKind(QuickBuild& b, const QuickValues& v, const CoatKind& k)
{
    const sdk::Node top = b.top("", "blendMaterial");
    const sdk::Node sss = b.make("_sss", "subsurface");
    const sdk::Node base = b.make("_base", k.baseType);
    const sdk::Node coat = b.make("_layer", "layer");
    b.prepareBlend(top, 2);
    b.slot(top, 0, sss);
    // Uses the clamped translucence, so 0.3 gives 30 and nothing goes past 100.
    b.plan.fixReal(b.slotOpacity(top, 0), v.t * 100.0);
    b.slot(top, 1, base);
    b.plan.fixReal(b.slotOpacity(top, 1), 100.0);

    // Specularity moves the coat's index from 1.2 at 0 up to 1.45 for plastic (scale 0.25) or 1.5
    // for ceramic (scale 0.3).
    b.plan.fixReal(inputOf(coat, "ior"), v.s * k.coatIorScale + 1.2);
    b.followAt(inputOf(coat, "roughness"), "roughness", v.r * 0.5);

    b.plan.node(inputOf(base, "layer"), coat);
    b.plan.mirror(inputOf(base, "reflectance"), b.own("color"));
    if (k.ceramic)
        b.plan.fixReal(inputOf(base, "roughness"), 90);
    else
        b.plan.fixReal(inputOf(base, "gd"), 50);

    b.plan.node(inputOf(sss, "layer"), coat);
    b.plan.mirror(inputOf(sss, "color"), b.own("color"));
    b.plan.mirror(inputOf(sss, "radius"), b.own("color"));
    // The unclamped value is used here: at translucence 2 the slot opacity stops at 100, while
    // plastic's scale still grows to 20.
    b.plan.fixReal(inputOf(sss, "scale"), v.traw * k.sssScale);
    // For plastic, translucence 0, 0.5 and 1 give 1, 0 and -1. Ceramic keeps -0.5 throughout.
    b.plan.fixReal(inputOf(sss, "anisotropy"), k.ceramic ? -0.5 : 1.0 - 2.0 * v.t);
    return top;
}

sdk::Node metalKind(QuickBuild& b)
{
    const sdk::Node top = b.top("", "conductor");
    // The copy in top() pairs inputs by name, so those named differently on the node, such as
    // topcoat for layer or metalAnisotropy for anisotropy, need a write of their own.
    b.plan.valueOf(inputOf(top, "layer"), b.own("topcoat"));
    b.plan.mirror(inputOf(top, "reflectance"), b.own("color"));
    b.plan.mirror(inputOf(top, "roughness"), b.own("roughness"));
    b.plan.mirror(inputOf(top, "anisotropy"), b.own("metalAnisotropy"));
    b.plan.mirror(inputOf(top, "rotation"), b.own("metalRotation"));
    return top;
}

sdk::Node glassKind(QuickBuild& b)
{
    const sdk::Node top = b.top("", "dielectric");
    b.followAt(inputOf(top, "depth"), "glassDepth", b.stored("glassDepth"));
    b.plan.mirror(inputOf(top, "transmittance"), b.own("color"));
    b.plan.mirror(inputOf(top, "ior"), b.own("glassIor"));
    b.plan.mirror(inputOf(top, "roughness"), b.own("roughness"));
    return top;
}

sdk::Node gemKind(QuickBuild& b)
{
    const sdk::Node top = b.top("", "dielectric");
    // Replaces the roughness that top() queued from the node: a gem is polished whatever the
    // node's roughness says.
    b.plan.fixReal(inputOf(top, "roughness"), 0);
    b.plan.fixReal(inputOf(top, "depth"), 0.2);
    b.plan.flag(inputOf(top, "dispersion"), true);
    // flag() sets only the value, so the unlink is needed to drop a connection that the copy in
    // top() may have brought along.
    b.plan.unlink(inputOf(top, "dispersion"));
    b.plan.fixReal(inputOf(top, "abbe"), 40);
    b.plan.flag(inputOf(top, "autoBoolean"), true);
    b.plan.unlink(inputOf(top, "autoBoolean"));

    const sdk::Input gemType = b.own("gemType");
    // Lowered so that "Ruby" finds the "ruby" row.
    const String key = gemType ? gemType.asString(false, nullptr).toLower(true) : String();
    const sdk::Input ior = inputOf(top, "ior");
    const sdk::Input transmittance = inputOf(top, "transmittance");
    if (const GemPreset* gem = findGem(key)) {
        // Fixing the value also cuts the connection, so changing from diamond to ruby removes the
        // link to the index table.
        b.plan.fixReal(ior, gem->ior);
        b.plan.fixRgba(transmittance, gem->transmittance);
        const bool diamond = key == "diamond";
        if (diamond || key == "sapphire") {
            // The two gems whose measured dispersion the renderer knows.
            const sdk::Node table = b.make("_ior", "complexIor");
            b.plan.text(inputOf(table, "type"), String(diamond ? "diamond" : "sapphire"));
            b.plan.flag(inputOf(table, "ignoreK"), !diamond);
            // This link replaces the disconnection queued by fixReal above, while the preset's
            // index remains as the stored value underneath.
            b.plan.link(ior, outputOf(table, "outAverage"));
        }
    } else {
        // An unlisted gem type is not an error; the user's own index and colour then apply,
        // connections included.
        b.plan.mirror(ior, b.own("gemIor"));
        b.plan.mirror(transmittance, b.own("color"));
    }
    return top;
}

sdk::Node archGlassKind(QuickBuild& b)
{
    const double w = b.stored("archGlassFilmWeight");
    const sdk::Input color = b.own("color");
    const Rgba stored = color ? color.asRgba(false, nullptr) : Rgba(1, 1, 1, 1);
    // With a film, the top is a blend of coating and sheet; without one, the sheet alone is the
    // top. Both cases use the "_sheet" suffix, so the same sheet node serves as a slot in one and
    // as the top in the other.
    if (std::fabs(w) >= 1e-12) {
        const sdk::Node top = b.top("_blend", "blendMaterial");
        const sdk::Node sheet = b.make("_sheet", "sheet");
        const sdk::Node film = b.make("_coating", "conductor");
        b.prepareBlend(top, 2);
        b.slot(top, 0, film);
        // A full film weight of 1 gives opacity 75, not 100.
        b.followAt(b.slotOpacity(top, 0), "archGlassFilmWeight", w * 75.0);
        b.slot(top, 1, sheet);
        b.plan.fixReal(inputOf(film, "roughness"), 0);
        b.plan.mirror(inputOf(film, "reflectance"), b.own("archGlassFilmColor"));
        // The tint is computed from the stored colour and written as a constant, so a texture on
        // color does not reach the sheet's transmittance.
        b.plan.fixRgba(inputOf(sheet, "transmittance"), tintOf(stored, 0.2, 0.05, 0.95));
        b.plan.mirror(inputOf(sheet, "ior"), b.own("archGlassIor"));
        return top;
    }
    const sdk::Node top = b.top("_sheet", "sheet");
    // Without the film the tint is a little stronger: a stored value of 0.5 becomes 0.95, against
    // 0.975 in the blend above.
    b.plan.fixRgba(inputOf(top, "transmittance"), tintOf(stored, 0.3, 0.1, 0.9));
    b.plan.mirror(inputOf(top, "ior"), b.own("archGlassIor"));
    b.plan.fixReal(inputOf(top, "roughness"), 0);
    return top;
}

sdk::Node liquidKind(QuickBuild& b)
{
    const sdk::Node top = b.top("", "dielectric");
    // The node's depth is scaled by ten, so 0.5 becomes 5. It is written as a fixed number, since
    // a connection would carry the unscaled value.
    b.plan.fixReal(inputOf(top, "depth"), b.stored("liquidDepth") * 10.0);
    b.plan.mirror(inputOf(top, "transmittance"), b.own("color"));
    b.plan.mirror(inputOf(top, "ior"), b.own("liquidIor"));
    b.plan.fixReal(inputOf(top, "roughness"), 0);
    return top;
}

sdk::Node emitterKind(QuickBuild& b)
{
    const sdk::Node top = b.top("", "emitter");
    b.plan.mirror(inputOf(top, "color"), b.own("color"));
    // valueOf takes only the stored unit and leaves the connection alone, hence the unlink after
    // it.
    b.plan.valueOf(inputOf(top, "unit"), b.own("emitterUnit"));
    b.plan.unlink(inputOf(top, "unit"));
    b.plan.mirror(inputOf(top, "energy"), b.own("emitterEnergy"));
    return top;
}

sdk::Node leafKind(QuickBuild& b, const QuickValues& v)
{
    const sdk::Node top = b.top("", "sheet");
    const sdk::Node scat = b.make("_scattering", "scattering");
    const sdk::Node cm = b.make("_cm", "rgbXform");
    b.plan.node(inputOf(top, "scattering"), scat);
    // Specularity 0 to 1 maps to an index from 1.05 to 1.5.
    b.plan.fixReal(inputOf(top, "ior"), v.s * 0.45 + 1.05);
    b.followAt(inputOf(top, "roughness"), "roughness", b.evaluated("roughness"));
    b.plan.fixRgba(inputOf(top, "transmittance"), Rgba(0.8, 0.8, 0.8, 1.0));

    // The colour goes through the rgbXform node on its way to the scattering, so hue and
    // saturation act on a texture as well as on a plain colour.
    b.plan.mirror(inputOf(cm, "map"), b.own("color"));
    b.plan.mirror(inputOf(cm, "hue"), b.own("leafHue"));
    b.plan.mirror(inputOf(cm, "saturation"), b.own("leafSaturation"));

    b.plan.link(inputOf(scat, "color"), outputOf(cm, "outColor"));
    b.plan.real(inputOf(scat, "albedo"), 1);
    // Centred on zero: translucence 0 gives -0.15, 0.5 gives 0 and 1 gives 0.15.
    b.plan.fixReal(inputOf(scat, "anisotropy"), v.traw * 0.3 - 0.15);
    return top;
}

// Also the fallback for any type text that quickBuild does not recognise.
sdk::Node diffuseKind(QuickBuild& b)
{
    const sdk::Node top = b.top("", "orenNayar");
    b.plan.valueOf(inputOf(top, "layer"), b.own("topcoat"));
    b.plan.mirror(inputOf(top, "reflectance"), b.own("color"));
    return top;
}

// A source routed to input `name` of the top node: for a blend, to each
// slot's material that has it, the blend's own left unconnected.
void route(QuickBuild& b, const sdk::Node& top, bool isBlend, const char* name, const sdk::Output& source)
{
    // An empty source disconnects, so a removed texture is cleared from every material too. The
    // blend's own input must be unlinked because top() has queued a copy of the node's connection
    // on it.
    const String n(name);
    if (isBlend) {
        if (top.hasInput(n))
            b.plan.unlink(inputOf(top, name));
        for (const sdk::Node& m : b.slots)
            if (m && m.hasInput(n))
                b.plan.link(inputOf(m, name), source);
    } else if (top.hasInput(n)) {
        b.plan.link(inputOf(top, name), source);
    }
}

bool quickBuild(INode* inode, QuickMaterialRecord& record)
{
    QuickBuild b;
    b.self = sdk::Node(inode);
    b.scene = b.self.scene();
    const sdk::Input typeInput = b.own("type");
    const String t = typeInput ? typeInput.asString(true, nullptr) : String();

    QuickValues v;
    // The kinds derive constants from these numbers, so they are evaluated here instead of read as
    // stored.
    v.r = clampValue(b.evaluated("roughness"), 0, 100);
    v.s = clampValue(b.evaluated("specularity"), 0, 1);
    v.traw = b.evaluated("translucence");
    v.t = clampValue(v.traw, 0, 1);

    const sdk::Output colorDriver = planned::driver(b.own("color"));
    const sdk::Node cn = colorDriver ? colorDriver.node() : sdk::Node();
    const Path colourFile = cn && cn.isPath() ? Path(cn.asPath(), true) : Path();
    // The texture's extra outputs are used only when its path names an actual file.
    const bool colourIsFile = colourFile.isFile();
    const sdk::Input opacity = b.own("opacity");
    const sdk::Input normal = b.own("normal");
    // The texture's alpha takes over only while opacity is left alone, meaning unconnected and at
    // 100. An opacity of 80, say, keeps its own value and the alpha is ignored.
    const bool useAlpha = !(opacity && opacity.connected()) && std::fabs(b.stored("opacity") - 100.0) < 1e-12 &&
                          cn && cn.hasOutput(String("outAlpha")) && colourIsFile;
    // An unconnected normal input is enough here, as there is no number to respect.
    const bool useNormal =
        !(normal && normal.connected()) && cn && cn.hasOutput(String("outNormal")) && colourIsFile;

    // A node "mat" of type "metal" builds under "mat_metal", so each kind has its own set of
    // nodes. Must be set before a kind function runs, because make() puts it in front of every
    // suffix.
    b.base = b.self.name() + "_" + t;

    sdk::Node top;
    if (t == "plastic")
        top = coatedKind(b, v, CoatKind{"orenNayar", 0.25, 10.0, false});
    else if (t == "ceramic")
        top = coatedKind(b, v, CoatKind{"conductor", 0.3, 0.5, true});
    else if (t == "metal")
        top = metalKind(b);
    else if (t == "glass")
        top = glassKind(b);
    else if (t == "gem")
        top = gemKind(b);
    else if (t == "archGlass")
        top = archGlassKind(b);
    else if (t == "liquid")
        top = liquidKind(b);
    else if (t == "emitter")
        top = emitterKind(b);
    else if (t == "leaf")
        top = leafKind(b, v);
    else
        top = diffuseKind(b);

    const bool isBlend = top.isTypeOf(String("blendMaterial"));
    // Runs after the kind function, which fills b.slots, and before apply. Queued later than the
    // copy in top(), these links decide what opacity and normal follow.
    route(b, top, isBlend, "opacity", useAlpha ? outputOf(cn, "outAlpha") : planned::driver(opacity));
    route(b, top, isBlend, "normal", useNormal ? outputOf(cn, "outNormal") : planned::driver(normal));

    const sdk::Input bevelInput = b.own("bevel");
    // For a blend the bevel goes to each slot's material and is cleared on the blend itself, where
    // top() may have copied it. Any other top takes it directly.
    const sdk::Node bevel = bevelInput ? bevelInput.asNode(false, nullptr) : sdk::Node();
    if (isBlend) {
        if (top.hasInput(String("bevel"), AttrType::Node))
            b.plan.node(inputOf(top, "bevel"), sdk::Node());
        for (const sdk::Node& m : b.slots)
            if (m && m.hasInput(String("bevel"), AttrType::Node))
                b.plan.node(inputOf(m, "bevel"), bevel);
        b.plan.unlink(inputOf(top, "normal"));
    } else if (top.hasInput(String("bevel"), AttrType::Node)) {
        b.plan.node(inputOf(top, "bevel"), bevel);
    }

    // The dependency walk below reads the real graph, so the plan has to be applied first.
    b.plan.apply();
    record.outNodeName = top ? top.name() : String();
    if (top)
        for (const sdk::Node& d : top.dependencies(false, true))
            if (d)
                (void)d.nodePrep();
    // Reports success whatever the inner Preps return.
    return true;
}

} // namespace
} // namespace ox::nodes

using namespace ox::nodes;

TOVRA_NODE_INIT_FREE(quickMaterial, QuickMaterialRecord)

TOVRA_NODE_API bool quickMaterialPrep(ox::nodes::INode* node, void* userData)
{
    QuickMaterialRecord* record = recordPrep<QuickMaterialRecord>(node, userData);
    return record ? quickBuild(node, *record) : false;
}

TOVRA_NODE_API bool quickMaterialEval(ox::nodes::EvalCtx* ctx, void* out)
{
    const QuickMaterialRecord* record = evalRecord<QuickMaterialRecord>(ctx);
    // Answers only for the outNode output, and only with the name Prep stored; the graph is not
    // touched here.
    if (!record || !record->outNode.is(ctx))
        return false;
    return writeOut(out, record->outNodeName);
}

// Liquids are meant to sit inside glass, and glass to cut into whatever it
// meets: a change of kind sets the priority that makes that so.
TOVRA_NODE_API void quickMaterialChanged(ox::nodes::IInput* changed)
{
    if (!changed)
        return;
    const ox::tovra_sdk::Input input(changed);
    const ox::tovra_sdk::Node node = input.node();
    if (!node)
        return;
    const ox::tovra_sdk::Input type = inputOf(node, "type");
    const ox::String kind = type ? type.asString(false, nullptr) : ox::String();
    // Only a change of type goes further, so a priority set by hand lasts until the kind is next
    // changed.
    if (input.name() != "type")
        return;
    ox::i64 priority = 0;
    if (kind == "liquid")
        priority = 2;
    else if (kind == "glass" || kind == "gem" || kind == "archGlass")
        priority = 1;
    ox::tovra_sdk::Input target = inputOf(node, "priority");
    // Written only when it differs, which avoids a needless change event.
    if (target && target.asInt(false, nullptr) != priority)
        target.setInt(priority);
}
