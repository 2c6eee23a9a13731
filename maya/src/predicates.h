#pragma once
// What a host node is, for the change tracking, the material preview, the
// connection walkers and the exporter: a supported light, a poly primitive,
// renderable geometry, hidden or templated, one of the plug-in's node types,
// or a host shading node the exporter can translate.
//
// Every predicate takes its handle or path by value, has no side effects and
// answers false for a handle that refers to no node. Shading predicates that
// test attribute sets also recognise look-alike nodes of other renderers.

#include <maya/MDagPath.h>
#include <maya/MFn.h>
#include <maya/MObject.h>
#include <maya/MObjectHandle.h>
#include <maya/MString.h>

#include <ox/ds/vector.h>
#include <ox/string.h>
#include <ox/types.h>

#include <initializer_list>

#include "src/node_type_info.h"

namespace ox::tovra_maya {

// One row of a static type table; the node is the null handle in the tables.
struct TypeNameEntry {
    MObjectHandle node;
    ox::String typeName;
    i32 mfnType = 0; // the node kind's function-set type, 0 when it has none
};

// A row of the primitive table, and the answer of a primitive lookup (whose
// creator is then the creator node found).
struct PolyPrimitiveInfo {
    MObjectHandle creator;
    ox::String primitiveType; // the engine primitive
    ox::String mayaType;      // the host's creator node type
    i32 mfnType = 0;
};

// The five light types the renderer supports; built once, never changed.
const ox::ds::Vector<TypeNameEntry>& supportedLightTypes();
// The five host poly primitive creators the renderer turns into primitives.
const ox::ds::Vector<PolyPrimitiveInfo>& polyPrimitiveTypes();

bool isPointLight(MObjectHandle node);
bool isSpotLight(MObjectHandle node);
bool isDirectionalLight(MObjectHandle node);
// A host area light or an "aiAreaLight".
bool isAreaLight(MObjectHandle node);
bool isAiAreaLight(MObjectHandle node);
bool isAiMeshLight(MObjectHandle node);
bool isAiPhotometricLight(MObjectHandle node);
bool isArnoldLight(MObjectHandle node);
// Area (host or "aiAreaLight"), point, spot, directional or photometric;
// ambient, linear and mesh lights are not supported.
bool isSupportedLight(MObjectHandle node);
bool isLightTypeName(MObjectHandle node);
bool isPolyPrimitiveType(MObjectHandle node);
bool isIesLight(MObjectHandle node);
// A mesh, subdivision surface or NURBS surface.
bool isGeometryPath(MDagPath path);
bool isIntermediateObject(MObjectHandle node);
// Not an intermediate object, visible, not templated and in a visible,
// non-template display layer (or in none).
bool isPathVisible(MDagPath path);
bool isNodeVisible(MObjectHandle node);
bool isDisplayLayerVisible(MObjectHandle node);
// The node's type is one of the plug-in's node types.
bool isPluginNode(MObjectHandle node);

// The registry record of a host type name, or the shared empty record.
using nodes::nodeTypeInfoOrEmpty;

// Resets out to an empty record, then copies the registry record of the
// node's type into it; false (out empty) when the node is no plug-in node.
bool getNodeTypeInfo(MObjectHandle node, nodes::NodeTypeInfo& out);

// The node's type name; empty for a handle that is not valid.
ox::String nodeTypeName(MObjectHandle node);
// The node has every named attribute (an empty list: true).
bool hasAttributes(MObjectHandle node, const ox::ds::Vector<MString>& names);

bool isLambert(MObjectHandle node);
bool isStandardSurface(MObjectHandle node);
bool isAiStandard(MObjectHandle node);
// The host's own type, or a node that is not a plug-in node with the type's attributes.
bool isChecker(MObjectHandle node);
bool isFileTexture(MObjectHandle node);
bool isGrid(MObjectHandle node);
bool isPlace2dTexture(MObjectHandle node);
// A host shading node whose change can concern an exported material.
bool isTranslatableShadingNode(MObjectHandle node);

// The node's host type name begins with `prefix`.
bool typeNameStartsWith(const MObject& node, const char* prefix);
// The node has at least one of the function sets.
bool hasAnyFn(const MObject& node, std::initializer_list<MFn::Type> kinds);

} // namespace ox::tovra_maya
