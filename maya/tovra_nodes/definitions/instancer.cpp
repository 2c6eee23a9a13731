// Attributes of tovraInstancer, the transform whose children appear once per
// instance. The engine's index buffers of material sets and its per-step
// instance transforms are buffers and get no host attribute.

#include "src/node.h"
#include "src/node_attributes.h"
#include "tovra_nodes/node_classes.h"

namespace ox::tovra_maya::nodes {

namespace {

using T = tovraInstancer;

// Sets up an instancing transform with three arrays of compounds: channels, materials and time
// steps. For each, tovraInstancer::initialize passes a callback to addCompoundAttribute, which
// hands it the compound; the callback then creates the children with that compound as their
// parent. Children are registered in the same table as top-level attributes, so the compound's
// name is put in front of theirs.
void initializeChannels(MFnCompoundAttribute& channels)
{
    T::attribute("channels_channel") = addStringAttribute(
        &T::nodeTypeInfo(), "channels_channel", "Channel", channels.object(), true, false, nullptr, "");
    T::attribute("channels_texture") = addMessageAttribute(
        &T::nodeTypeInfo(), "channels_texture", "Texture", channels.object(), true, false, nullptr);
}

// The prefix matters here: the child is "materials_material", while plain "material" is a separate
// top-level attribute. With one child per element, the compound still leaves room for more fields.
void initializeMaterials(MFnCompoundAttribute& materials)
{
    T::attribute("materials_material") = addMessageAttribute(
        &T::nodeTypeInfo(), "materials_material", "Material", materials.object(), true, false, nullptr);
}

// A step's matrix stands as the xform triple; the table keeps its Scale.
void initializeSteps(MFnCompoundAttribute& steps)
{
    // Time is a fraction limited to 0 to 1, for typed values as well as the slider.
    T::attribute("steps_time") = addRealAttribute(
        &T::nodeTypeInfo(), "steps_time", "Time", steps.object(), true, false, nullptr, 0, 0, 1, 0, 1);
    T::attribute("steps_xform") =
        addXformAttributes(&T::nodeTypeInfo(), "steps_xform", "Transform", steps.object(), true, false, nullptr);
}

} // namespace

// Creates inputs alone, so there are no affects relations to declare.
MStatus tovraInstancer::initialize()
{
    const NodeTypeInfo* info = &nodeTypeInfo();
    const MObject none;

    attribute("subdivision") = addMessageAttribute(info, "subdivision", "Subdivision", none, true, false, nullptr);
    attribute("material") = addMessageAttribute(info, "material", "Material", none, true, false, nullptr);
    // Starts at "inherit", the first key, so a new node neither forces its visibility on nor off.
    attribute("visibility") = addEnumAttribute(info, "visibility", "Visibility", none, true, false, nullptr,
        "inherit", {"inherit", "visible", "hidden"}, {"Inherit", "Visible", "Hidden"});
    // The two flags make it an input and an array. The callback is passed by name, and its
    // children hang under this compound and not under the node itself.
    attribute("channels") =
        addCompoundAttribute(info, "channels", "Channels", none, true, true, nullptr, initializeChannels);
    attribute("materials") =
        addCompoundAttribute(info, "materials", "Materials", none, true, true, nullptr, initializeMaterials);
    attribute("steps") = addCompoundAttribute(info, "steps", "Steps", none, true, true, nullptr, initializeSteps);
    attribute("renderFlags") = addMessageAttribute(info, "renderFlags", "Render Flags", none, true, false, nullptr);
    // An array of message connections, one element per child, unlike the single subdivision,
    // material and renderFlags connections.
    attribute("children") = addMessageAttribute(info, "children", "Children", none, true, true, nullptr);
    return MS::kSuccess;
}

} // namespace ox::tovra_maya::nodes
