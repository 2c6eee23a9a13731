// Attributes of tovraSettings, the scene's render settings: output name and
// folder, display colour space, thread counts and priority, IPR preferences,
// scene-wide switches and the links to the nodes that make up the scene.
// The engine input ocioConfig has no Maya attribute.

#include "src/node.h"
#include "src/node_attributes.h"
#include "tovra_nodes/node_classes.h"

namespace ox::tovra_maya::nodes {

// Registers the scene-wide settings as one flat list of inputs, with no compounds, outputs or
// declared dependencies. Plain values such as numbers, switches and choices sit directly on the
// node, while the sun, camera, passes and materials are message links to other nodes. Several
// settings exist twice, once plain and once with an ipr prefix, and the two copies have separate
// defaults and limits. The calls are independent of each other, so their order decides only the
// order in which the attributes are created.
MStatus tovraSettings::initialize()
{
    const NodeTypeInfo* info = &nodeTypeInfo();
    const MObject none;

    attribute("iprNavigation") = addEnumAttribute(info, "iprNavigation", "Navigation", none, true, false, nullptr,
        "rhino", {"maya", "rhino", "sketchup"}, {"Maya", "Rhino", "Sketchup"});
    // The quoted enumValues name selects the list of choices. It differs from the one the render
    // passes use, so the two lists can differ even though the default text is the same.
    attribute("colorSpace") = addColorSpaceAttribute(info, "colorSpace", "Color Space", none, true, false, nullptr,
        "settings_colorSpace_enumValues", "Maya Display Transform");
    // A choice between two keys, not a boolean like useGpu, so code reading it has to expect an
    // enum value. The bevel attribute works the same way.
    attribute("displacement") = addEnumAttribute(info, "displacement", "Displacement", none, true, false, nullptr,
        "enabled", {"enabled", "disabled"}, {"Enabled", "Disabled"});
    attribute("outputName") = addStringAttribute(info, "outputName", "Name", none, true, false, nullptr, "");
    attribute("priority") = addEnumAttribute(info, "priority", "Priority", none, true, false, nullptr, "low",
        {"low", "normal", "high"}, {"Low", "Normal", "High"});
    // The numbers are default, hard minimum, hard maximum, then slider minimum and maximum.
    // Negative counts are accepted: the slider covers -2 to 8, but -16 can still be typed because
    // it lies within -1024 to 1024.
    attribute("iprThreads") =
        addIntAttribute(info, "iprThreads", "Threads", none, true, false, nullptr, 0, -1024, 1024, -2, 8);
    // These links are single connections; extraPasses further down is the one that takes several.
    attribute("sun") = addMessageAttribute(info, "sun", "Sun", none, true, false, nullptr);
    attribute("noiseAndGrain") = addMessageAttribute(info, "noiseAndGrain", "Noise/Grain", none, true, false, nullptr);
    attribute("liveLights") = addMessageAttribute(info, "liveLights", "Live Lights", none, true, false, nullptr);
    attribute("environment") = addMessageAttribute(info, "environment", "Environment", none, true, false, nullptr);
    attribute("camera") = addMessageAttribute(info, "camera", "Camera", none, true, false, nullptr);
    attribute("beautyPass") = addMessageAttribute(info, "beautyPass", "Beauty Pass", none, true, false, nullptr);
    // Two blanks: the nice name is stored exactly as the engine labels it.
    attribute("iprPreview") = addEnumAttribute(info, "iprPreview", "Preview  mode", none, true, false, nullptr, "off",
        {"off", "on"}, {"Off", "On"});
    attribute("displayImage") = addEnumAttribute(info, "displayImage", "Display Image", none, true, false, nullptr,
        "render", {"render", "level", "samples", "guilty", "relaxing", "all"},
        {"Render", "Level", "Samples", "Guilty", "Relaxing", "All"});
    // Needs the signed helper because -1 is both the default and the lowest value. The plain
    // subdivLevel starts at 0 and is unsigned, so the two ranges are not interchangeable.
    attribute("iprSubdivLevel") =
        addIntAttribute(info, "iprSubdivLevel", "Subd Level", none, true, false, nullptr, -1, -1, 64, -1, 6);
    attribute("overrideMaterial") =
        addMessageAttribute(info, "overrideMaterial", "Override Material", none, true, false, nullptr);
    attribute("subdivLevel") =
        addUIntAttribute(info, "subdivLevel", "Subd Level", none, true, false, nullptr, 0, 0, 64, 0, 8);
    // The scale runs from 10 to 100, not 0 to 1, and starts at its upper limit. Hard and slider
    // ranges are equal, so it can be lowered but never raised above 100 or brought to zero.
    attribute("iprScale") = addRealAttribute(info, "iprScale", "Scale", none, true, false, nullptr, 100, 10, 100, 10, 100);
    // The second flag is true, which makes this a list, so one settings node can link to many pass
    // nodes. The beauty pass has its own single link.
    attribute("extraPasses") = addMessageAttribute(info, "extraPasses", "Extra Passes", none, true, true, nullptr);
    attribute("threads") = addIntAttribute(info, "threads", "Threads", none, true, false, nullptr, 0, -1024, 1024, -2, 8);
    attribute("defaultMaterial") =
        addMessageAttribute(info, "defaultMaterial", "Default Material", none, true, false, nullptr);
    attribute("iprDenoise") = addBoolAttribute(info, "iprDenoise", "Denoise", none, true, false, nullptr, false);
    attribute("falseColor") = addEnumAttribute(info, "falseColor", "False Color", none, true, false, nullptr,
        "inferno", {"inferno", "magma", "turbo", "viridis"}, {"Inferno", "Magma", "Turbo", "Viridis"});
    // The default of 8 sits at the end of the slider, though values up to 64 can be typed. Nothing
    // here ties it to subdivLevel, which has the same limits and may be set higher than this one.
    attribute("maxSubdivLevel") =
        addUIntAttribute(info, "maxSubdivLevel", "Max Subd Level", none, true, false, nullptr, 8, 0, 64, 0, 8);
    attribute("bevel") = addEnumAttribute(info, "bevel", "Bevel", none, true, false, nullptr, "enabled",
        {"enabled", "disabled"}, {"Enabled", "Disabled"});
    attribute("useGpu") = addBoolAttribute(info, "useGpu", "Use GPU", none, true, false, nullptr, true);
    attribute("groundPlane") = addMessageAttribute(info, "groundPlane", "Ground Plane", none, true, false, nullptr);
    attribute("outputDir") = addStringAttribute(info, "outputDir", "Dir", none, true, false, nullptr, "");
    return MS::kSuccess;
}

} // namespace ox::tovra_maya::nodes
