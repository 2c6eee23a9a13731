// Attributes of tovraQuickMaterial: one node that its type enumeration sets to
// one of ten kinds of material, each kind using a few of the attributes. Every
// attribute exists whatever the kind.

#include "src/surface_shader.h"
#include "src/node_attributes.h"
#include "tovra_nodes/node_classes.h"

namespace ox::tovra_maya::nodes {

// Declares the inputs of all the material kinds side by side on one node, then outColor, the
// surface shader attributes tied to it, and the affects pairs. Nothing here depends on the chosen
// kind: type is an ordinary enumeration input, and the attributes that serve one kind are told
// apart by a prefix in their long names, such as gem, liquid or emitter. The class's attribute
// table, keyed by those names, links the steps, so creation comes first.
MStatus tovraQuickMaterial::initialize()
{
    const NodeTypeInfo* info = &nodeTypeInfo();
    const MObject none;

    attribute("vpshader") = addColorAttribute(info, "vpshader", "Viewport Shader", none, true, false, nullptr, 0, 0, 0);
    attribute("leafHue") = addRealAttribute(info, "leafHue", "Hue", none, true, false, nullptr, 0, -1, 1, -1, 1);
    attribute("leafSaturation") =
        addRealAttribute(info, "leafSaturation", "Saturation", none, true, false, nullptr, 0, -1, 1, -1, 1);
    attribute("color") =
        addColorAttribute(info, "color", "Color", none, true, false, nullptr, 0.5776, 0.5776, 0.5776);
    // The slider covers 0 to 1, but values up to 100000 are accepted when typed.
    attribute("translucence") =
        addRealAttribute(info, "translucence", "Translucence", none, true, false, nullptr, 0.25, 0, 100000, 0, 1);
    attribute("id") = addColorAttribute(info, "id", "Material ID", none, true, false, nullptr, 0, 0, 0);
    attribute("specularity") =
        addRealAttribute(info, "specularity", "Specularity", none, true, false, nullptr, 0.5, 0, 1, 0, 1);
    // Four attributes share the label IOR (archGlassIor, gemIor, glassIor, liquidIor), each with
    // its own default and slider span. Only the long name separates them, so scripts and the
    // affects list must use that.
    attribute("archGlassIor") =
        addRealAttribute(info, "archGlassIor", "IOR", none, true, false, nullptr, 1.51, 1.01, 20, 1.33, 1.83);
    attribute("metalAnisotropy") =
        addRealAttribute(info, "metalAnisotropy", "Anisotropy", none, true, false, nullptr, 0, 0, 100, 0, 100);
    // The default 2.42 is the refractive index of diamond and agrees with gemType's default below.
    // The lower limit is 1 here, against 1.01 for the glass and liquid indices.
    attribute("gemIor") = addRealAttribute(info, "gemIor", "IOR", none, true, false, nullptr, 2.42, 1, 20, 1, 2.5);
    attribute("roughness") =
        addRealAttribute(info, "roughness", "Roughness", none, true, false, nullptr, 0, 0, 100, 0, 100);
    attribute("priority") =
        addIntAttribute(info, "priority", "Priority", none, true, false, nullptr, 0, -1000000, 1000000, -10, 10);
    attribute("glassDepth") =
        addRealAttribute(info, "glassDepth", "Depth", none, true, false, nullptr, 3, 0, 1000000, 0, 25);
    attribute("archGlassFilmColor") =
        addColorAttribute(info, "archGlassFilmColor", "Film Color", none, true, false, nullptr, 0.7, 0.7, 0.7);
    // The default is an id from the first list. Ids and labels pair by position, so a new kind
    // goes into both at the same place: archGlass, seventh in one, is Arch Glass, seventh in the
    // other.
    attribute("type") = addEnumAttribute(info, "type", "Type", none, true, false, nullptr, "diffuse",
        {"diffuse", "metal", "plastic", "ceramic", "glass", "gem", "archGlass", "liquid", "emitter", "leaf"},
        {"Diffuse", "Metal", "Plastic", "Ceramic", "Glass", "Gem", "Arch Glass", "Liquid", "Emitter", "Leaf"});
    attribute("opacity") = addRealAttribute(info, "opacity", "Opacity", none, true, false, nullptr, 100, 0, 100, 0, 100);
    attribute("gemType") = addEnumAttribute(info, "gemType", "Type", none, true, false, nullptr, "diamond",
        {"custom", "amber", "amethyst", "aquamarine", "emerald", "diamond", "ruby", "sapphire"},
        {"Custom", "Amber", "Amethyst", "Aquamarine", "Emerald", "Diamond", "Ruby", "Sapphire"});
    attribute("emitterUnit") = addEnumAttribute(info, "emitterUnit", "Unit", none, true, false, nullptr, "lumen",
        {"lumen", "lux", "candela", "luminance", "watts", "exitance", "intensity", "radiance", "source"},
        {"Lumen (lm)", "Lux (lm/m\u00b2)", "Candela (lm/sr)", "Luminance - Nit (lm/m\u00b2sr)", "Watts (W)",
            "Radiant Excitance (W/m\u00b2)", "Radiant Intensity (W/sr)", "Radiance (W/m\u00b2sr)", "Source"});
    attribute("normal") = addVec3Attribute(info, "normal", "Bump/normal", none, true, false, nullptr, 0, 0, 0);
    attribute("topcoat") = addMessageAttribute(info, "topcoat", "Topcoat", none, true, false, nullptr);
    attribute("archGlassFilmWeight") =
        addRealAttribute(info, "archGlassFilmWeight", "Film Weight", none, true, false, nullptr, 0, 0, 1, 0, 1);
    attribute("bevel") = addMessageAttribute(info, "bevel", "Bevel", none, true, false, nullptr);
    attribute("glassIor") =
        addRealAttribute(info, "glassIor", "IOR", none, true, false, nullptr, 1.51, 1.01, 20, 1.31, 2.31);
    // The default 1.33, the index of water, is also the slider's lower end; values down to 1.01
    // have to be typed.
    attribute("liquidIor") =
        addRealAttribute(info, "liquidIor", "IOR", none, true, false, nullptr, 1.33, 1.01, 20, 1.33, 1.83);
    // The slider ends at 180, half of the 360 that the hard limit allows.
    attribute("metalRotation") =
        addRealAttribute(info, "metalRotation", "Rotation", none, true, false, nullptr, 0, 0, 360, 0, 180);
    attribute("liquidDepth") =
        addRealAttribute(info, "liquidDepth", "Depth", none, true, false, nullptr, 50, 0, 100000, 0, 10);
    attribute("emitterEnergy") =
        addRealAttribute(info, "emitterEnergy", "Energy", none, true, false, nullptr, 1000, 0, 1000000000, 0, 5000);
    attribute("outColor") = addColorAttribute(info, "outColor", "Out Color", none, false, false, nullptr, 0, 0, 0);

    // Needs the outColor made just above. A failure is reported, and the method still goes on to
    // declare the affects pairs and return kSuccess.
    const MStatus surface = addSurfaceShaderAttributes(surfaceOutputs(), attribute("outColor"));
    if (surface != MS::kSuccess)
        surface.pAPIerror("tovra_nodes", __LINE__);

    // Holds 24 of the 27 inputs; priority and the message attributes topcoat and bevel are left
    // out. A new input has to be named here as well, spelled as its long name.
    static const char* const kAffecting[] = {
        "vpshader", "leafHue", "leafSaturation", "color", "translucence", "id", "specularity", "archGlassIor",
        "metalAnisotropy", "gemIor", "roughness", "glassDepth", "archGlassFilmColor", "type", "opacity", "gemType",
        "emitterUnit", "normal", "archGlassFilmWeight", "glassIor", "liquidIor", "metalRotation", "liquidDepth",
        "emitterEnergy",
    };
    // The pairs are fixed for the node type, not for the chosen kind: changing gemIor marks
    // outColor stale even while type is diffuse.
    for (const char* input : kAffecting)
        declareAffects(attribute(input), attribute("outColor"), __LINE__);
    return MS::kSuccess;
}

} // namespace ox::tovra_maya::nodes
