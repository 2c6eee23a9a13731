#pragma once
// The value side of attributes as MEL and scene files name them: plug names
// with element ranges, typed value lists, the flags setAttr keeps, a mesh's
// stored data and the attributes added to single nodes. Private to the library.
#include "mel/mel.h"
#include "scene/scene.h"

#include <string>
#include <vector>

namespace tovra_host::detail {

// The most elements one statement may size or set: counts in a file are not
// trusted to allocate from. The poly creators make no mesh with a longer
// list and the writer saves none, so that whatever is saved opens again.
constexpr long long kMaxElements = 4'000'000;
// The most uv sets a mesh may have.
constexpr int kMaxUvSets = 64;

// The parts of a mesh's geometry a scene file stores as plugs.
// The stored geometry plugs: a mesh's parts, and a NURBS surface's data
// ("cached", the whole surface in one value).
enum class MeshPart { None, Points, Edges, Faces, Normals, Tweaks, UvPoints, UvName, CurrentUv, Surface };

// One plug a statement names, resolved on one node.
struct PlugTarget {
    MObject node;
    // Null for a mesh's stored data and for attributes the stand-in does not model.
    MObject attribute;
    // One index per level of the attribute's chain (-1: no element).
    std::vector<int> indices;
    // A range "[first:last]" at this chain level (or of the mesh part) sets
    // consecutive elements from one value list; -1 when there is none.
    int rangeLevel = -1;
    int first = 0;
    int last = 0;
    bool hasRange = false;
    MeshPart meshPart = MeshPart::None;
    int uvSet = 0;
    // The plug's name relative to the node, as written (".uvst[0].uvsp[0:3]").
    std::string relative;
    // The name with the node, for messages.
    std::string fullName;
};

// The nodes and plugs a name means: "node.attr", "|dag|path.attr",
// ":node.attr" (root namespace) or ".attr" (the selected nodes). False with
// the host's message when a node or name is missing (an attribute the
// stand-in does not model is still a target, with a null attribute).
bool resolvePlugs(const std::string& name, std::vector<PlugTarget>& out, std::string& error);

// The type name the host answers for an attribute ("double3", "string", "enum", ...).
std::string attributeTypeName(const MObject& attribute);
// Numbers as a scene file writes them: the shortest text that reads back the same.
std::string formatNumber(double value);
std::string formatFloat(float value);
// A value of a numeric attribute of the type: a float attribute's at float
// precision, which is all the host keeps of it.
std::string formatValue(MFnNumericData::Type type, double value);

// The host's nice name of a long attribute name ("translateX" -> "Translate X").
std::string niceNameOf(const std::string& longName);

// Attributes added to one node (addAttr and MFnDependencyNode::addAttribute).
MStatus addDynamicAttribute(const MObject& node, const MObject& attribute, std::string* error = nullptr);
MStatus removeDynamicAttribute(const MObject& node, const MObject& attribute);

// The setAttr command.
MStatus setAttrCommand(const ParsedStatement& statement, MelValue& result);

// Whether the mesh takes its geometry from a creator or another mesh (history).
bool meshHasHistory(const MObject& mesh);
// Whether a NURBS surface takes its surface from a connection to "create".
bool surfaceHasHistory(const MObject& surface);

} // namespace tovra_host::detail
