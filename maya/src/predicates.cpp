// Host node predicates and the static type tables they share.

#include "src/predicates.h"

#include <maya/MFn.h>
#include <maya/MFnDagNode.h>
#include <maya/MFnDependencyNode.h>
#include <maya/MObject.h>
#include <maya/MPlug.h>
#include <maya/MPlugArray.h>

#include <initializer_list>
#include <utility>

namespace ox::tovra_maya {

namespace {

// The validity test comes first because object() is only meaningful for a node that still exists.
// hasFn also accepts kinds derived from the given one, so this test is wider than the exact
// apiType comparison in typeOrLookAlike.
bool hasFn(const MObjectHandle& node, MFn::Type type)
{
    return node.isValid() && node.object().hasFn(type);
}

// Compares the exact type name, for plug-in types that have no function-set constant of their own
// to test with hasFn; a type derived from the named one does not match.
bool typeNameIs(const MObjectHandle& node, const char* name)
{
    return node.isValid() && nodeTypeName(node) == name;
}

ox::ds::Vector<MString> names(std::initializer_list<const char*> list)
{
    ox::ds::Vector<MString> out;
    out.reserve(list.size());
    for (const char* n : list)
        out.push_back(MString(n));
    return out;
}

// A plug's value, or the preset when the node has no such attribute or it
// cannot be read.
bool boolPlug(const MFnDependencyNode& fn, const char* name, bool preset)
{
    MStatus status;
    // The status is tested before the plug is used, so a node without the attribute takes the
    // preset. For example, "visibility" with preset true answers true on a node that has no such
    // attribute.
    const MPlug plug = fn.findPlug(MString(name), true, &status);
    if (!status || plug.isNull())
        return preset;
    // The same status variable is overwritten by the read, so the last line judges the read and no
    // longer the lookup.
    const bool value = plug.asBool(&status);
    return status ? value : preset;
}

int intPlug(const MFnDependencyNode& fn, const char* name, int preset)
{
    MStatus status;
    const MPlug plug = fn.findPlug(MString(name), true, &status);
    if (!status || plug.isNull())
        return preset;
    const int value = plug.asInt(&status);
    return status ? value : preset;
}

// Visible, not templated and in a visible display layer, for a valid node.
bool visibleNode(const MObjectHandle& node)
{
    if (!node.isValid())
        return false;
    const MFnDependencyNode fn(node.object());
    // The presets (visible, not templated) let a node without these attributes pass. The layer
    // test, which has to follow a connection, runs only once the two cheaper ones have passed.
    // Only the node's own plugs and layer are read; its DAG parents are not walked.
    return boolPlug(fn, "visibility", true) && !boolPlug(fn, "template", false) && isDisplayLayerVisible(node);
}

// A host type by its kind alone, or a look-alike that is not a plug-in node.
bool typeOrLookAlike(const MObjectHandle& node, MFn::Type type, const ox::ds::Vector<MString>& attributes)
{
    // isAlive asks less than isValid: a node that was deleted but is still held in memory passes
    // here and can match by kind. The look-alike branch cannot accept such a node, because
    // hasAttributes asks for isValid.
    if (!node.isAlive())
        return false;
    if (node.object().apiType() == type)
        return true;
    // Nodes of this plug-in are excluded so that one whose attributes happen to have the same
    // names is not taken for a host texture.
    return !isPluginNode(node) && hasAttributes(node, attributes);
}

const ox::ds::Vector<MString>& lambertSet()
{
    // Built on the first call and kept until the module goes, so the returned reference stays
    // usable and later calls allocate nothing. The other sets and tables in this file work the
    // same way.
    static const ox::ds::Vector<MString> set =
        names({"color", "transparency", "ambientColor", "incandescence", "diffuse"});
    return set;
}

const ox::ds::Vector<MString>& standardSurfaceSet()
{
    static const ox::ds::Vector<MString> set =
        names({"baseColor", "diffuseRoughness", "specularColor", "transmissionColor", "subsurfaceColor"});
    return set;
}

const ox::ds::Vector<MString>& aiStandardSet()
{
    static const ox::ds::Vector<MString> set = names({"Ks", "Kr", "Kt"});
    return set;
}

} // namespace

const ox::ds::Vector<TypeNameEntry>& supportedLightTypes()
{
    // A 0 marks a type without a built-in function-set constant, which can then be recognised by
    // name only. isLightTypeName searches this table, while isSupportedLight does its own tests,
    // so a new light type needs both changed.
    static const ox::ds::Vector<TypeNameEntry> table = {
        TypeNameEntry{MObjectHandle(), "pointLight", MFn::kPointLight},
        TypeNameEntry{MObjectHandle(), "spotLight", MFn::kSpotLight},
        TypeNameEntry{MObjectHandle(), "areaLight", MFn::kAreaLight},
        TypeNameEntry{MObjectHandle(), "directionalLight", MFn::kDirectionalLight},
        TypeNameEntry{MObjectHandle(), "aiPhotometricLight", 0},
    };
    return table;
}

const ox::ds::Vector<PolyPrimitiveInfo>& polyPrimitiveTypes()
{
    // The second column is the engine's name and the third the host's, and they can differ, as
    // "disk" and "polyDisc" do. isPolyPrimitiveType compares only the host's name.
    static const ox::ds::Vector<PolyPrimitiveInfo> table = {
        PolyPrimitiveInfo{MObjectHandle(), "plane", "polyPlane", MFn::kPolyPlane},
        PolyPrimitiveInfo{MObjectHandle(), "sphere", "polySphere", MFn::kPolySphere},
        PolyPrimitiveInfo{MObjectHandle(), "disk", "polyDisc", 0},
        PolyPrimitiveInfo{MObjectHandle(), "cylinder", "polyCylinder", MFn::kPolyCylinder},
        PolyPrimitiveInfo{MObjectHandle(), "box", "polyCube", MFn::kPolyCube},
    };
    return table;
}

bool isPointLight(MObjectHandle node) { return hasFn(node, MFn::kPointLight); }
bool isSpotLight(MObjectHandle node) { return hasFn(node, MFn::kSpotLight); }
bool isDirectionalLight(MObjectHandle node) { return hasFn(node, MFn::kDirectionalLight); }
bool isAreaLight(MObjectHandle node) { return hasFn(node, MFn::kAreaLight) || isAiAreaLight(node); }
bool isAiAreaLight(MObjectHandle node) { return typeNameIs(node, "aiAreaLight"); }
bool isAiMeshLight(MObjectHandle node) { return typeNameIs(node, "aiMeshLight"); }
bool isAiPhotometricLight(MObjectHandle node) { return typeNameIs(node, "aiPhotometricLight"); }

bool isArnoldLight(MObjectHandle node)
{
    return isAiAreaLight(node) || isAiPhotometricLight(node) || isAiMeshLight(node);
}

bool isSupportedLight(MObjectHandle node)
{
    // isAreaLight already covers "aiAreaLight", so that type needs no test of its own here. An
    // "aiMeshLight" passes isArnoldLight but not this test.
    return isAreaLight(node) || hasFn(node, MFn::kPointLight) || isSpotLight(node) ||
        hasFn(node, MFn::kDirectionalLight) || isAiPhotometricLight(node);
}

bool isLightTypeName(MObjectHandle node)
{
    // An exact name lookup in the table, narrower than isSupportedLight: an "aiAreaLight" is
    // supported but has no row, so it answers false here.
    if (!node.isValid())
        return false;
    const ox::String name = nodeTypeName(node);
    for (const TypeNameEntry& row : supportedLightTypes())
        if (name == row.typeName)
            return true;
    return false;
}

bool isPolyPrimitiveType(MObjectHandle node)
{
    if (!node.isValid())
        return false;
    const ox::String name = nodeTypeName(node);
    for (const PolyPrimitiveInfo& row : polyPrimitiveTypes())
        if (name == row.mayaType)
            return true;
    return false;
}

bool isIesLight(MObjectHandle node) { return typeNameIs(node, "tovraIesLight"); }

bool isGeometryPath(MDagPath path)
{
    return path.isValid() &&
        (path.hasFn(MFn::kMesh) || path.hasFn(MFn::kSubdiv) || path.hasFn(MFn::kNurbsSurface));
}

bool isIntermediateObject(MObjectHandle node)
{
    // A node outside the DAG cannot be an intermediate object, so it answers false before the DAG
    // function set is attached to it.
    if (!hasFn(node, MFn::kDagNode))
        return false;
    const MFnDagNode fn(node.object());
    return fn.isIntermediateObject();
}

bool isDisplayLayerVisible(MObjectHandle node)
{
    if (!node.isValid())
        return false;
    const MFnDependencyNode fn(node.object());
    MStatus status;
    const MPlug drawOverride = fn.findPlug(MString("drawOverride"), true, &status);
    if (!status || drawOverride.isNull())
        return true;
    MPlugArray sources;
    // The flags ask for incoming connections only: a display layer drives the node's drawOverride.
    // With no source the node is in no layer, and nothing hides it.
    drawOverride.connectedTo(sources, true, false, &status);
    if (!status || sources.length() == 0)
        return true;
    // An input plug has at most one source, so the first entry is the layer.
    const MFnDependencyNode layer(sources[0].node());
    // Display type 1 is the template mode: a visible layer with 0 or 2 keeps its nodes visible,
    // one with 1 does not.
    return boolPlug(layer, "visibility", true) && intPlug(layer, "displayType", 0) != 1;
}

bool isNodeVisible(MObjectHandle node) { return visibleNode(node); }

bool isPathVisible(MDagPath path)
{
    MStatus status;
    const MFnDagNode dag(path, &status);
    // If the function set cannot be attached, this test is skipped and visibleNode alone decides.
    // isNodeVisible never makes the intermediate test, so the two can differ for the same shape.
    if (status && dag.isIntermediateObject())
        return false;
    return visibleNode(MObjectHandle(path.node()));
}

bool isPluginNode(MObjectHandle node)
{
    if (!node.isValid())
        return false;
    const MFnDependencyNode fn(node.object());
    // Searches the whole registry table, including types that the start-up filter leaves
    // unregistered.
    return nodes::findNodeTypeInfo(nodes::nodeTypeTable(), fn.typeName()) != nullptr;
}

bool getNodeTypeInfo(MObjectHandle node, nodes::NodeTypeInfo& out)
{
    out = nodes::NodeTypeInfo();
    if (!isPluginNode(node))
        return false;
    const MFnDependencyNode fn(node.object());
    // isPluginNode has just found this type name in the same table, so the empty fallback record
    // is not expected here.
    out = nodes::nodeTypeInfoOrEmpty(nodes::nodeTypeTable(), fn.typeName());
    return true;
}

ox::String nodeTypeName(MObjectHandle node)
{
    if (!node.isValid())
        return ox::String();
    const MFnDependencyNode fn(node.object());
    // asUTF8 points into the temporary that typeName returns, so the string has to be built within
    // this one expression.
    return ox::String(fn.typeName().asUTF8());
}

bool hasAttributes(MObjectHandle node, const ox::ds::Vector<MString>& attributes)
{
    if (!node.isValid() || node.object().isNull())
        return false;
    const MFnDependencyNode fn(node.object());
    for (const MString& name : attributes)
        if (!fn.hasAttribute(name))
            return false;
    return true;
}

// These three go by attributes alone, without the plug-in node exclusion of isChecker and its
// like. Host materials derived from lambert, such as blinn and phong, therefore pass isLambert
// too.
bool isLambert(MObjectHandle node) { return hasAttributes(node, lambertSet()); }
bool isStandardSurface(MObjectHandle node) { return hasAttributes(node, standardSurfaceSet()); }
bool isAiStandard(MObjectHandle node) { return hasAttributes(node, aiStandardSet()); }

bool isChecker(MObjectHandle node)
{
    static const ox::ds::Vector<MString> set = names({"color1", "color2", "invert"});
    return typeOrLookAlike(node, MFn::kChecker, set);
}

bool isFileTexture(MObjectHandle node)
{
    static const ox::ds::Vector<MString> set = names({"fileTexture"});
    return typeOrLookAlike(node, MFn::kFileTexture, set);
}

bool isGrid(MObjectHandle node)
{
    static const ox::ds::Vector<MString> set = names({"lineColor", "fillerColor", "uWidth", "vWidth"});
    return typeOrLookAlike(node, MFn::kGrid, set);
}

bool isPlace2dTexture(MObjectHandle node)
{
    static const ox::ds::Vector<MString> set =
        names({"mirrorU", "mirrorV", "wrapU", "wrapV", "stagger", "repeat", "offset", "rotate"});
    return typeOrLookAlike(node, MFn::kPlace2dTexture, set);
}

bool isTranslatableShadingNode(MObjectHandle node)
{
    return isLambert(node) || isStandardSurface(node) || isAiStandard(node) || isGrid(node) || isChecker(node) ||
        isFileTexture(node) || isPlace2dTexture(node);
}

bool typeNameStartsWith(const MObject& node, const char* prefix)
{
    // Takes a plain object, not a handle, and makes no validity check: the caller must pass an
    // existing dependency node.
    return ox::String(MFnDependencyNode(node).typeName().asUTF8()).startsWith(ox::String(prefix));
}

bool hasAnyFn(const MObject& node, std::initializer_list<MFn::Type> kinds)
{
    // One match is enough, and an empty list answers false, the opposite of hasAttributes with an
    // empty list.
    for (MFn::Type kind : kinds)
        if (node.hasFn(kind))
            return true;
    return false;
}

} // namespace ox::tovra_maya
