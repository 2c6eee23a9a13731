// Host shaders as engine materials. Three families are translated here, each
// by a fixed order of tests on its weights and colours: the Lambert family
// (lambert, blinn, phong and look-alikes), standardSurface-style and
// aiStandard-style shaders; the plug-in's own materials are exported as
// plug-in nodes. The engine types are "emitter", "dielectric", "conductor"
// (optionally coated by a "layer") and "lambert".

#include <maya/MFnDependencyNode.h>
#include <maya/MPlug.h>

#include <algorithm>

#include "src/exporter/exporter.h"
#include "src/exporter/shading.h"
#include "src/predicates.h"

namespace ox::tovra_maya {

using ox::tovra_sdk::Node;
using Rgba = ox::math::RgbaT<double>;

namespace {

// Host type codes of the two Lambert-family shaders with a highlight.
constexpr int kBlinnApiType = 373;
constexpr int kPhongApiType = 374;
constexpr double kWeightThreshold = 0.001;

const MColor kOpaqueBlack(0.0f, 0.0f, 0.0f, 1.0f);

// Lightness of a colour (the mean of its largest and smallest channel);
// alpha takes no part.
double lightness(const Rgba& c)
{
    return (std::max({c.r, c.g, c.b}) + std::min({c.r, c.g, c.b})) / 2.0;
}

// Connects the input to the first texture found on its host colour; without
// one the input is left unconnected.
void connectTexture(ox::tovra_sdk::Input input, const ColorInput& color)
{
    if (color.nodes.empty())
        input.disconnect();
    else
        input |= color.nodes.front().output("outColor");
}

MColor weighted(const MColor& color, double weight)
{
    return color * static_cast<float>(weight);
}

// Connects the input to the first texture found on its host colour, scaled
// by the host weight that scales the colour's own value: the host multiplies
// a textured colour by the weight as it does a plain one, and a connected
// input takes the texture alone. A weight of 1 connects the texture
// directly; any other goes through a multiplying node named after the
// material and the input, found again by that name on the next translation.
void connectWeightedTexture(Exporter& exporter, Node material, const char* inputName, const ColorInput& color,
    double weight)
{
    // A material first made as another type has the input only ad hoc: no
    // node is made for it then.
    ox::tovra_sdk::Input input = material[inputName];
    const Node definition = material.isNull() ? Node() : exporter.scene.findDef(material.type());
    if (definition.isNull() || !definition.hasInput(inputName) || color.nodes.empty() || weight == 1.0) {
        connectTexture(input, color);
        return;
    }
    const ox::String name = material.name() + "_" + inputName + "Weight";
    Node multiply = exporter.ensureNode("vectorOp", name, ox::String());
    if (!multiply.isTypeOf("vectorOp")) {
        connectTexture(input, color);
        return;
    }
    // The host's product is in floats (MColor times a float).
    const double w = static_cast<float>(weight);
    multiply["operation"] = "multiply";
    multiply["valueA"] |= color.nodes.front().output("outColor");
    multiply["valueB"] = ox::math::VecT<3, double>(w, w, w);
    input |= multiply.output("outVec3");
}

} // namespace

Node getOrCreateLayer(ox::tovra_sdk::Scene scene, Node material)
{
    // A node without a "layer" input (a material first exported as another
    // type) cannot hold a coat: making one would only leave an orphan behind
    // on every translation.
    if (material.isNull() || !material.hasInput("layer"))
        return Node();
    Node layer = material["layer"].asNode();
    if (layer.isNull()) {
        layer = scene.createNode("layer", material.name() + "_layer", ox::String());
        material["layer"] = layer;
    }
    return layer;
}

Node Exporter::findOrCreateNode(MObjectHandle object, const ox::String& type)
{
    const Node existing = exportedNode(object);
    return existing.isNull() ? createNode(object, type) : existing;
}

MStatus Exporter::readColorInput(MFnDependencyNode& node, const MString& attribute, ColorInput& out)
{
    out.color = kOpaqueBlack;
    float* channels[] = {&out.color.r, &out.color.g, &out.color.b, &out.color.a};
    const char* suffixes[] = {"R", "G", "B", "A"};
    for (int i = 0; i < 4; ++i) {
        const MPlug plug = node.findPlug(attribute + suffixes[i], true);
        float value = 0.0f;
        if (!plug.isNull() && plug.getValue(value) == MS::kSuccess)
            *channels[i] = value;
    }
    return collectTextures(MObjectHandle(node.object()), attribute, out);
}

Node Exporter::exportMaterial(MObjectHandle shader)
{
    if (!shader.isValid())
        return Node();
    const Node existing = exportedNode(shader);
    if (!existing.isNull() && skipExported)
        return existing;
    Node result;
    if (isAiStandard(shader)) {
        result = exportAiStandard(shader);
    } else if (isStandardSurface(shader)) {
        result = exportStandardSurface(shader);
    } else if (isPluginNode(shader)) {
        exportPluginNode(shader);
        result = exportedNode(shader);
    } else {
        result = existing;
    }
    return result.isNull() ? exportLambert(shader) : result;
}

Node Exporter::exportLambert(MObjectHandle shader)
{
    if (!shader.isValid())
        return Node();
    MFnDependencyNode fn(shader.object());
    ColorInput color, incandescence, transparency, translucence, specular;
    readColorInput(fn, MString("color"), color);
    readColorInput(fn, MString("incandescence"), incandescence);
    readColorInput(fn, MString("transparency"), transparency);
    readColorInput(fn, MString("translucence"), translucence);
    readColorInput(fn, MString("specularColor"), specular);
    for (const ColorInput* input : {&color, &incandescence, &transparency, &translucence, &specular})
        chainPlacements(input->nodes);
    const double diffuse = plugValue(fn, MString("diffuse"), 0.6);
    const double eccentricity = plugValue(fn, MString("eccentricity"), 0.0);
    const int apiType = static_cast<int>(shader.object().apiType());

    Node material;
    if (incandescence.color != kOpaqueBlack) {
        material = findOrCreateNode(shader, "emitter");
        const Rgba glow = toRgba(incandescence.color);
        material["color"] = glow;
        material["energy"] = 10.0 * lightness(glow);
        connectTexture(material["color"], incandescence);
    } else if (transparency.color != kOpaqueBlack) {
        material = findOrCreateNode(shader, "dielectric");
        material["transmittance"] = toRgba(weighted(transparency.color, diffuse));
        material["roughness"] = 0.0;
        material["ior"] = 1.51;
        material["depth"] = 3.0;
        connectWeightedTexture(*this, material, "transmittance", transparency, diffuse);
    } else if (apiType == kBlinnApiType) {
        material = findOrCreateNode(shader, "conductor");
        material["reflectance"] = toRgba(weighted(color.color, diffuse));
        material["roughness"] = 100.0 * eccentricity;
        connectWeightedTexture(*this, material, "reflectance", color, diffuse);
    } else if (apiType == kPhongApiType) {
        material = findOrCreateNode(shader, "conductor");
        Node coat = getOrCreateLayer(scene, material);
        coat["ior"] = 1.15;
        coat["roughness"] = std::max(50.0 * eccentricity, 1.0);
        material["reflectance"] = toRgba(weighted(color.color, diffuse));
        material["roughness"] = 100.0;
        connectWeightedTexture(*this, material, "reflectance", color, diffuse);
    } else {
        material = findOrCreateNode(shader, "lambert");
        material["reflectance"] = toRgba(weighted(color.color, diffuse));
        connectWeightedTexture(*this, material, "reflectance", color, diffuse);
    }
    return material;
}

Node Exporter::exportStandardSurface(MObjectHandle shader)
{
    if (!shader.isValid())
        return Node();
    MFnDependencyNode fn(shader.object());
    ColorInput base, specular, transmission, subsurface, coat, emission;
    readColorInput(fn, MString("baseColor"), base);
    readColorInput(fn, MString("specularColor"), specular);
    readColorInput(fn, MString("transmissionColor"), transmission);
    readColorInput(fn, MString("subsurfaceColor"), subsurface);
    readColorInput(fn, MString("coatColor"), coat);
    readColorInput(fn, MString("emissionColor"), emission);
    for (const ColorInput* input : {&base, &specular, &transmission, &subsurface, &coat, &emission})
        chainPlacements(input->nodes);
    const double baseWeight = plugValue(fn, MString("base"), 0.0);
    const double specularWeight = plugValue(fn, MString("specular"), 0.0);
    const double transmissionWeight = plugValue(fn, MString("transmission"), 0.0);
    const double emissionWeight = plugValue(fn, MString("emission"), 0.0);
    const double diffuseRoughness = plugValue(fn, MString("diffuseRoughness"), 0.0);
    const double specularRoughness = plugValue(fn, MString("specularRoughness"), 0.0);
    const double extraRoughness = plugValue(fn, MString("transmissionExtraRoughness"), 0.0);

    Node material;
    if (exportEmitters && emissionWeight > kWeightThreshold) {
        material = findOrCreateNode(shader, "emitter");
        const Rgba glow = toRgba(emission.color);
        material["color"] = glow;
        material["energy"] = 10.0 * emissionWeight * lightness(glow);
        connectTexture(material["color"], emission);
    } else if (transmissionWeight > kWeightThreshold) {
        material = findOrCreateNode(shader, "dielectric");
        material["transmittance"] = toRgba(transmission.color);
        material["roughness"] = std::max(100.0 * extraRoughness, 1.0);
        material["ior"] = 1.51;
        material["depth"] = 3.0;
        connectTexture(material["transmittance"], transmission);
    } else if (specularWeight > kWeightThreshold) {
        material = findOrCreateNode(shader, "conductor");
        Node layer = getOrCreateLayer(scene, material);
        layer["ior"] = 1.25;
        layer["roughness"] = std::max(100.0 * specularRoughness, 1.0);
        material["reflectance"] = toRgba(weighted(base.color, baseWeight));
        material["roughness"] = std::max(50.0 * (diffuseRoughness + 1.0), 1.0);
        connectWeightedTexture(*this, material, "reflectance", base, baseWeight);
    } else {
        material = findOrCreateNode(shader, "lambert");
        material["reflectance"] = toRgba(weighted(base.color, baseWeight));
        connectWeightedTexture(*this, material, "reflectance", base, baseWeight);
    }
    return material;
}

Node Exporter::exportAiStandard(MObjectHandle shader)
{
    if (!shader.isValid())
        return Node();
    MFnDependencyNode fn(shader.object());
    ColorInput color, ks, kr, kt, ksss, emission;
    readColorInput(fn, MString("color"), color);
    readColorInput(fn, MString("KsColor"), ks);
    readColorInput(fn, MString("KrColor"), kr);
    readColorInput(fn, MString("KtColor"), kt);
    readColorInput(fn, MString("KsssColor"), ksss);
    readColorInput(fn, MString("emissionColor"), emission);
    for (const ColorInput* input : {&color, &ks, &kr, &kt, &emission})
        chainPlacements(input->nodes);
    const double ksWeight = plugValue(fn, MString("Ks"), 0.0);
    const double krWeight = plugValue(fn, MString("Kr"), 0.0);
    const double ktWeight = plugValue(fn, MString("Kt"), 0.0);
    const double emissionWeight = plugValue(fn, MString("emission"), 0.0);
    const double specularRoughness = plugValue(fn, MString("specularRoughness"), 0.0);
    const double refractionRoughness = plugValue(fn, MString("refractionRoughness"), 0.0);
    const double ior = plugValue(fn, MString("ior"), 1.51);

    Node material;
    if (exportEmitters && emissionWeight > kWeightThreshold) {
        material = findOrCreateNode(shader, "emitter");
        const Rgba glow = toRgba(emission.color);
        material["color"] = glow;
        material["energy"] = 10.0 * emissionWeight * lightness(glow);
        connectTexture(material["color"], emission);
    } else if (ktWeight > kWeightThreshold) {
        material = findOrCreateNode(shader, "dielectric");
        material["transmittance"] = toRgba(kt.color);
        material["roughness"] = 100.0 * refractionRoughness;
        material["ior"] = ior;
        material["depth"] = 3.0;
        connectTexture(material["transmittance"], kt);
    } else if (ksWeight > kWeightThreshold) {
        material = findOrCreateNode(shader, "conductor");
        Node layer = getOrCreateLayer(scene, material);
        layer["ior"] = 1.15;
        layer["roughness"] = std::max(50.0 * specularRoughness, 1.0);
        material["reflectance"] = toRgba(color.color);
        material["roughness"] = 100.0;
        connectTexture(material["reflectance"], color);
    } else if (krWeight > kWeightThreshold) {
        material = findOrCreateNode(shader, "conductor");
        material["reflectance"] = toRgba(color.color);
        material["roughness"] = 100.0 * specularRoughness;
        connectTexture(material["reflectance"], color);
    } else {
        material = findOrCreateNode(shader, "lambert");
        material["reflectance"] = toRgba(color.color);
        connectTexture(material["reflectance"], color);
    }
    return material;
}

} // namespace ox::tovra_maya
