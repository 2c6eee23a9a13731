// Attributes of the render flags an object carries (visibility, shadows and
// boolean mode) and of the region a camera renders within.

#include "src/node.h"
#include "src/node_attributes.h"
#include "tovra_nodes/node_classes.h"

namespace ox::tovra_maya::nodes {

// Declares two independent node types by storing, under each long name, the handle returned by an
// attribute helper. Maya calls an initialize method once, when its node type is registered, so
// nothing here runs per object or per frame. The render flags come partly from a table and partly
// from single calls, while the region is built call by call. Neither type declares dependencies
// between attributes, because both hold inputs only.
MStatus tovraRenderFlags::initialize()
{
    const NodeTypeInfo* info = &nodeTypeInfo();
    const MObject none;
    // The nice names drop the full stops of the abbreviated definition labels.
    static const struct {
        const char* longName;
        const char* niceName;
        bool value;
    } kSwitches[] = {
        {"captureShadows", "Capture Shadows", false},
        {"visibleInReflection", "Visible in Refl", true},
        {"visibleToCamera", "Visible to Camera", true},
        {"castShadows", "Cast Shadows", true},
    };
    // Attributes are created in table order, so a new row also shifts the place of everything
    // created after the loop.
    for (const auto& flag : kSwitches)
        attribute(flag.longName) =
            addBoolAttribute(info, flag.longName, flag.niceName, none, true, false, nullptr, flag.value);
    attribute("boolean") = addEnumAttribute(info, "boolean", "Boolean", none, true, false, nullptr, "off",
        {"off", "cut", "subtract", "remove"}, {"Off", "Cut", "Subtract", "Remove"});
    // This flag and the next are created after boolean; as rows of the table above they would come
    // ahead of it.
    attribute("visibleInRefraction") =
        addBoolAttribute(info, "visibleInRefraction", "Visible in Refr", none, true, false, nullptr, true);
    attribute("visibleToIndirect") =
        addBoolAttribute(info, "visibleToIndirect", "Visible to Indir", none, true, false, nullptr, true);
    return MS::kSuccess;
}

MStatus tovraRegion::initialize()
{
    const NodeTypeInfo* info = &nodeTypeInfo();
    const MObject none;
    attribute("blowUpRestricted") =
        addBoolAttribute(info, "blowUpRestricted", "Restricted", none, true, false, nullptr, false);
    // The vector helper takes only the two default components, so offset and size get no limits
    // here, unlike the real and integer attributes elsewhere.
    attribute("offset") = addVec2Attribute(info, "offset", "Offset", none, true, false, nullptr, 0, 0);
    attribute("blowUp") = addBoolAttribute(info, "blowUp", "Blow Up", none, true, false, nullptr, false);
    attribute("size") = addVec2Attribute(info, "size", "Size", none, true, false, nullptr, 0, 0);
    return MS::kSuccess;
}

} // namespace ox::tovra_maya::nodes
