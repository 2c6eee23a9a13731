// The simple smart materials (glass, water, ceramic, plastic, metal, urethane,
// polypropylene) and what every smart material shares: finding or making the
// generated nodes, copying the parent's inputs onto the top node, and the
// Eval that names the top node.
//
// A Prep first gathers every write it means to make into a plan, then applies
// the plan: an input that the copy step sets and a setting then overwrites
// (the conductor's roughness under a ceramic, for one) is written once, with
// its final value, and not at all when it already holds it. Writing it twice
// would change it back and forth at every Prep and raise scene events each
// time, which an interactive render answers with another Prep.

#include "materials/smart_materials.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <ox/math_routines.h>

#include "framework/material_records.h"
#include "materials/planned_graph.h"

namespace ox::nodes {

namespace {

bool sameReal(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

bool sameRgba(const Rgba& a, const Rgba& b)
{
    return sameReal(a.r, b.r) && sameReal(a.g, b.g) && sameReal(a.b, b.b) && sameReal(a.a, b.a);
}

} // namespace

sdk::Node findOrCreateNode(sdk::Scene scene, String name, String type)
{
    if (!scene)
        return sdk::Node();
    if (sdk::Node found = scene.findNode(name))
        return found;
    return scene.createNode(type, name, String());
}

sdk::Input inputOf(const sdk::Node& node, const char* name)
{
    const String n(name);
    if (!node || !node.hasInput(n))
        return sdk::Input();
    return node.input(n);
}

double clampValue(double x, double lo, double hi)
{
    if (std::isnan(x))
        return lo;
    return std::min(std::max(x, lo), hi);
}

void writeReal(sdk::Input input, double value)
{
    if (!input)
        return;
    if (input.type() == AttrType::Real && sameReal(input.asReal(false, nullptr), value))
        return;
    input = value;
}

void writeRgba(sdk::Input input, const Rgba& value)
{
    if (!input)
        return;
    if (input.type() == AttrType::Rgba && sameRgba(input.asRgba(false, nullptr), value))
        return;
    input = value;
}

void writeNode(sdk::Input input, const sdk::Node& value)
{
    if (!input)
        return;
    if (input.type() == AttrType::Node && input.asNode(false, nullptr) == value)
        return;
    input = value;
}

void writeValueOf(sdk::Input input, const sdk::Input& source)
{
    if (!input || !source)
        return;
    const AttrType type = source.type();
    const bool sameType = input.type() == type;
    switch (type) {
    case AttrType::Null:
        // An untyped input holds nothing to give.
        return;
    case AttrType::Real:
        writeReal(input, source.asReal(false, nullptr));
        return;
    case AttrType::Rgba:
        writeRgba(input, source.asRgba(false, nullptr));
        return;
    case AttrType::Node:
        writeNode(input, source.asNode(false, nullptr));
        return;
    case AttrType::Int:
        if (sameType && input.asInt(false, nullptr) == source.asInt(false, nullptr))
            return;
        break;
    case AttrType::UInt:
        if (sameType && input.asUInt(false, nullptr) == source.asUInt(false, nullptr))
            return;
        break;
    case AttrType::Bool:
        if (sameType && input.asBool(false, nullptr) == source.asBool(false, nullptr))
            return;
        break;
    case AttrType::String:
        if (sameType && input.asString(false, nullptr) == source.asString(false, nullptr))
            return;
        break;
    default:
        // The SDK's own setters leave an equal vector or matrix alone.
        break;
    }
    input.set(source);
}

void follow(sdk::Input input, const sdk::Output& output)
{
    if (!input)
        return;
    if (!output) {
        if (input.connected())
            input.disconnect();
        return;
    }
    if (input.output() == output)
        return;
    input.connect(output);
}

void mirror(sdk::Input input, const sdk::Input& source)
{
    if (!input || !source)
        return;
    writeValueOf(input, source);
    follow(input, source.output());
}

Rgba urethaneScatteringColor(const Rgba& color, double t)
{
    const double r = color.r, g = color.g, b = color.b;
    const double luma = 0.3 * r + 0.59 * g + 0.11 * b;
    const double hue = math::rgbToHue(math::RgbT<double>(r, g, b));
    const double hi = std::max(r, std::max(g, b));
    const double lo = std::min(r, std::min(g, b));
    const double chroma = hi - lo;
    const double saturation = std::fabs(chroma) >= 1e-12 ? chroma / hi : 0.0;
    const double value = std::min(1.0, hi + std::sqrt(hi) * (1.0 - hi) * (1.0 - luma) * t);
    Rgba out = math::hsvToRgba(math::HsvT<double>(hue, saturation, value));
    out.a = 1.0;
    return out;
}

namespace {

// What one smart material's Prep works with: the node, its scene, the plan
// of writes and the children to prepare at the end, in order.
struct SmartBuild {
    sdk::Node self;
    sdk::Scene scene;
    planned::Plan plan;
    std::vector<sdk::Node> prepOrder;

    sdk::Node child(const char* suffix, const char* type) const
    {
        return findOrCreateNode(scene, self.name() + suffix, String(type));
    }
    sdk::Input own(const char* name) const { return inputOf(self, name); }
    double evalReal(const char* name) const
    {
        const sdk::Input in = own(name);
        return in ? in.asReal(true, nullptr) : 0.0;
    }
    Rgba evalRgba(const char* name) const
    {
        const sdk::Input in = own(name);
        return in ? in.asRgba(true, nullptr) : Rgba();
    }
    sdk::Output driverOf(const char* name) const
    {
        const sdk::Input in = own(name);
        return in ? in.output() : sdk::Output();
    }
};

sdk::Input in(const sdk::Node& node, const char* name) { return inputOf(node, name); }

// Part of every smart material's Prep around the type's own graph: the
// bindings, the name reset, the graph, the name and the children's Prep.
template <class R, class Build>
bool smartPrep(INode* node, void* userData, Build build)
{
    R* record = recordPrep<R>(node, userData);
    if (!record)
        return false;
    record->outNodeName = String();
    SmartBuild b;
    b.self = sdk::Node(node);
    b.scene = b.self.scene();
    const sdk::Node top = build(*record, b);
    b.plan.apply();
    record->outNodeName = top ? top.name() : String();
    for (const sdk::Node& child : b.prepOrder)
        if (child)
            (void)child.nodePrep();
    return true;
}

template <class R>
bool smartEval(EvalCtx* ctx, void* out)
{
    const R* record = evalRecord<R>(ctx);
    if (!record || !record->outNode.is(ctx))
        return false;
    return writeOut(out, record->outNodeName);
}

// ---- the seven graphs -------------------------------------------------------------

// A dielectric whose transmittance is the colour, reached at depth.
sdk::Node glassGraph(SmartBuild& b)
{
    const sdk::Node base = b.child("_base", "dielectric");
    b.plan.copy(b.self, base);
    b.plan.real(in(base, "depth"), 10);
    b.plan.mirror(in(base, "transmittance"), b.own("color"));
    b.plan.mirror(in(base, "roughness"), b.own("roughness"));
    b.plan.mirror(in(base, "ior"), b.own("ior"));
    b.prepOrder = {base};
    return base;
}

sdk::Node waterGraph(SmartBuild& b)
{
    const sdk::Node base = b.child("_base", "dielectric");
    b.plan.copy(b.self, base);
    b.plan.real(in(base, "depth"), 1000);
    // The ior reaches the dielectric through the copy alone.
    b.plan.mirror(in(base, "transmittance"), b.own("color"));
    b.prepOrder = {base};
    return base;
}

// A coloured rough conductor under a clear layer whose ior grows with the
// specularity.
struct CoatedConstants {
    double baseRoughness;
    double iorScale;
    double iorOffset;
};
constexpr CoatedConstants kCeramic{92.5, 0.2, 1.35};
constexpr CoatedConstants kPlastic{100.0, 0.35, 1.05};

sdk::Node coatedGraph(SmartBuild& b, const CoatedConstants& k)
{
    const sdk::Node base = b.child("_base", "conductor");
    const sdk::Node layer = b.child("_layer", "layer");
    b.plan.copy(b.self, base);
    b.plan.node(in(base, "layer"), layer);
    b.plan.mirror(in(base, "reflectance"), b.own("color"));
    b.plan.real(in(base, "roughness"), k.baseRoughness);
    b.plan.real(in(layer, "ior"), clampValue(b.evalReal("specularity"), 0, 1) * k.iorScale + k.iorOffset);
    b.plan.real(in(layer, "roughness"), clampValue(b.evalReal("roughness"), 0, 100) * 0.5);
    b.prepOrder = {base, layer};
    return base;
}

sdk::Node metalGraph(SmartBuild& b)
{
    const sdk::Node custom = b.child("_custom", "conductor");
    b.plan.copy(b.self, custom);
    const sdk::Input roughness = in(custom, "roughness");
    b.plan.real(roughness, clampValue(b.evalReal("roughness"), 0, 100) * 0.5);
    // A connected roughness drives the conductor as it is, not halved.
    b.plan.link(roughness, b.driverOf("roughness"));

    const sdk::Input type = b.own("type");
    const String kind = type ? type.asString(false, nullptr) : String();
    const sdk::Input reflectance = in(custom, "reflectance");
    if (kind != "custom") {
        const sdk::Node ior = b.child("_ior", "complexIor");
        b.plan.valueOf(in(ior, "type"), type);
        // The preset node's colour is read before its Prep in this pass, so
        // it is the fallback only; the connection carries the real value.
        b.plan.apply();
        const sdk::Output color = ior ? ior.output(String("outColor")) : sdk::Output();
        if (color)
            b.plan.rgba(reflectance, color.asRgba(nullptr));
        b.plan.link(reflectance, color);
        b.prepOrder = {ior, custom};
    } else {
        b.plan.mirror(reflectance, b.own("color"));
        b.prepOrder = {custom};
    }
    return custom;
}

sdk::Node urethaneGraph(SmartBuild& b)
{
    const double t = b.evalReal("translucence");
    const double anisotropy = t * 1.372 - 0.49;
    const Rgba scattering = urethaneScatteringColor(b.evalRgba("color"), t);

    const sdk::Node base = b.child("_base", "dielectric");
    const sdk::Node layer = b.child("_layer", "layer");
    const sdk::Node sss = b.child("_sss", "scattering");
    b.plan.copy(b.self, base);

    const sdk::Input layerRoughness = in(layer, "roughness");
    b.plan.real(layerRoughness, b.evalReal("roughness") * 0.5);
    b.plan.link(layerRoughness, b.driverOf("roughness"));
    b.plan.rgba(in(layer, "transmittance"), Rgba(1, 1, 1, 1));
    b.plan.real(in(layer, "ior"), 1.5);
    b.plan.node(in(layer, "scattering"), sss);

    b.plan.rgba(in(sss, "color"), scattering);
    b.plan.real(in(sss, "anisotropy"), anisotropy);

    b.plan.real(in(base, "roughness"), 0);
    b.plan.rgba(in(base, "transmittance"), Rgba(1, 1, 1, 1));
    b.plan.real(in(base, "ior"), 1.5);
    b.plan.node(in(base, "layer"), layer);
    b.prepOrder = {base, layer, sss};
    return base;
}

sdk::Node polypropyleneGraph(SmartBuild& b)
{
    const double transparency = b.evalReal("transparency");

    const sdk::Node base = b.child("_base", "dielectric");
    const sdk::Node layer = b.child("_layer", "layer");
    const sdk::Node sss = b.child("_sss", "scattering");
    b.plan.copy(b.self, base);

    const sdk::Output roughnessDriver = b.driverOf("roughness");
    const sdk::Input layerRoughness = in(layer, "roughness");
    b.plan.real(layerRoughness, b.evalReal("roughness") * 0.5);
    b.plan.link(layerRoughness, roughnessDriver);
    b.plan.rgba(in(layer, "transmittance"), Rgba(1, 1, 1, 1));
    b.plan.real(in(layer, "ior"), 1.49);
    b.plan.node(in(layer, "scattering"), sss);

    b.plan.mirror(in(sss, "color"), b.own("color"));
    b.plan.real(in(sss, "anisotropy"), transparency * 0.995);
    b.plan.real(in(sss, "albedo"), 1);

    const sdk::Input baseRoughness = in(base, "roughness");
    b.plan.real(baseRoughness, b.evalReal("roughness") * 0.5);
    b.plan.link(baseRoughness, roughnessDriver);
    b.plan.rgba(in(base, "transmittance"), Rgba(1, 1, 1, 1));
    b.plan.real(in(base, "ior"), 1.49);
    b.plan.node(in(base, "layer"), layer);
    b.plan.real(in(base, "depth"), 0);
    b.prepOrder = {base, layer, sss};
    return base;
}

} // namespace

void copyInputs(sdk::Node from, sdk::Node to)
{
    planned::Plan plan;
    plan.copy(from, to);
    plan.apply();
}

} // namespace ox::nodes

using namespace ox::nodes;

#define TOVRA_SMART_MATERIAL(type, Record, graph)                                                \
    TOVRA_NODE_INIT_FREE(type, Record)                                                           \
    TOVRA_NODE_API bool type##Prep(ox::nodes::INode* node, void* userData)                       \
    {                                                                                            \
        return smartPrep<Record>(node, userData, [](Record&, SmartBuild& b) { return graph; });  \
    }                                                                                            \
    TOVRA_NODE_API bool type##Eval(ox::nodes::EvalCtx* ctx, void* out) { return smartEval<Record>(ctx, out); }

TOVRA_SMART_MATERIAL(glass, GlassRecord, glassGraph(b))
TOVRA_SMART_MATERIAL(water, WaterRecord, waterGraph(b))
TOVRA_SMART_MATERIAL(ceramic, CeramicRecord, coatedGraph(b, kCeramic))
TOVRA_SMART_MATERIAL(plastic, PlasticRecord, coatedGraph(b, kPlastic))
TOVRA_SMART_MATERIAL(metal, MetalRecord, metalGraph(b))
TOVRA_SMART_MATERIAL(urethane, UrethaneRecord, urethaneGraph(b))
TOVRA_SMART_MATERIAL(polypropylene, PolypropyleneRecord, polypropyleneGraph(b))
