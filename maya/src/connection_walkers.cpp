// The connection walkers and node lookups (see connection_walkers.h).

#include "src/connection_walkers.h"

#include <maya/MFn.h>
#include <maya/MItDependencyGraph.h>
#include <maya/MItDependencyNodes.h>
#include <maya/MNodeClass.h>
#include <maya/MPlug.h>
#include <maya/MPlugArray.h>
#include <maya/MSelectionList.h>

#include "src/node.h"
#include "src/node_type_info.h"

namespace ox::tovra_maya {

// Follows Maya's connections from a plug to the nodes and plugs around it, finds nodes by name or
// plug-in type, and turns host type names into engine names. The single-step lookups resolve an
// attribute to a networked plug, collect its sources and wrap the source node in a handle; the
// longer walks use recursion or Maya's graph iterators. Nothing is kept between calls. A failed
// step gives a null or empty result, so lookups can be chained.
MPlug networkedPlug(const MFnDependencyNode& node, const MString& attribute)
{
    MStatus status;
    const MPlug plug = node.findPlug(attribute, true, &status);
    return status ? plug : MPlug();
}

namespace {

constexpr const char* kSettingsType = "tovraSettings";
constexpr const char* kPrefix = "tovra";

// The two flags ask for the plug as destination, not as source, so only incoming connections are
// listed. The null check here is what lets callers pass on the result of a failed lookup.
MPlugArray sourcesOf(const MPlug& plug)
{
    MPlugArray sources;
    if (!plug.isNull())
        plug.connectedTo(sources, true, false);
    return sources;
}

// path holds the plugs from the start to the one being expanded, not every plug seen. If A is fed
// by B and B by A, starting at A appends B, then A, and stops there because A is on path. A plug
// reached along two separate branches is therefore listed once for each.
void appendSources(const MPlug& plug, ox::ds::Vector<MPlug>& out, ox::ds::Vector<MPlug>& path)
{
    const MPlugArray sources = sourcesOf(plug);
    if (sources.length() == 0)
        return;
    path.push_back(plug);
    for (unsigned int i = 0; i < sources.length(); ++i) {
        const MPlug& source = sources[i];
        // Full: the vector doubles its capacity, from 2 when it has none.
        out.push_back(source);
        if (source.isConnected() && !path.contains(source))
            appendSources(source, out, path);
    }
    path.pop_back();
}

} // namespace

MObjectHandle connectedSourceNode(const MFnDependencyNode& node, MString attribute)
{
    return connectedSource(networkedPlug(node, attribute));
}

MObjectHandle connectedSource(MPlug plug)
{
    const MPlugArray sources = sourcesOf(plug);
    return sources.length() > 0 ? MObjectHandle(sources[0].node()) : MObjectHandle();
}

MObjectHandle connectedSourceOfType(MPlug plug, MString type)
{
    const MPlugArray sources = sourcesOf(plug);
    for (unsigned int i = 0; i < sources.length(); ++i) {
        const MObjectHandle source(sources[i].node());
        if (!isPluginNode(source))
            continue;
        const nodes::NodeTypeInfo& info =
            nodeTypeInfoOrEmpty(nodes::nodeTypeTable(), MFnDependencyNode(source.object()).typeName());
        if (nodes::hasBase(info, type))
            return source;
    }
    return MObjectHandle();
}

MObjectHandle connectedSourceOfType(MObjectHandle node, MString attribute, MString type)
{
    if (!node.isValid())
        return MObjectHandle();
    return connectedSourceOfType(networkedPlug(MFnDependencyNode(node.object()), attribute), type);
}

MObjectHandle findIesLight(MObjectHandle light)
{
    if (!light.isValid() || !isSpotLight(light))
        return MObjectHandle();
    return connectedSourceOfType(light, "tovraIesLight", "tovraIesLight");
}

void appendSourcePlugs(MPlug plug, ox::ds::Vector<MPlug>& out)
{
    ox::ds::Vector<MPlug> path;
    appendSources(plug, out, path);
}

MPlugArray existingPlugs(const MFnDependencyNode& node, const ox::ds::Vector<MString>& names)
{
    MPlugArray destinations;
    const MObject object = node.object();
    if (object.isNull())
        return destinations;
    for (const MString& name : names) {
        if (!node.hasAttribute(name))
            continue;
        const MPlug plug(object, node.attribute(name));
        plug.connectedTo(destinations, false, true);
        // Stops at the first attribute present, even an unconnected one: with names a and b both
        // on the node and only b connected, the result is empty.
        break;
    }
    return destinations;
}

int downstreamMeshes(MObjectHandle node, ox::ds::Vector<MObjectHandle>& out)
{
    // Cleared before the handle is tested, so no entries of an earlier call survive the early
    // return.
    out = ox::ds::Vector<MObjectHandle>();
    if (!node.isValid())
        return 0;
    MObject root = node.object();
    int count = 0;
    MItDependencyGraph it(root, MFn::kMesh, MItDependencyGraph::kDownstream, MItDependencyGraph::kBreadthFirst,
        MItDependencyGraph::kNodeLevel);
    for (; !it.isDone(); it.next()) {
        out.push_back(MObjectHandle(it.currentItem()));
        ++count;
    }
    return count;
}

bool findPolyPrimitive(MObjectHandle mesh, PolyPrimitiveInfo& out)
{
    out = PolyPrimitiveInfo();
    if (!mesh.isValid())
        return false;
    // Table order outranks distance: a match for an earlier row wins even when a later row's
    // creator sits closer to the mesh. Each row starts a new walk from the mesh.
    for (const PolyPrimitiveInfo& row : polyPrimitiveTypes()) {
        MObject root = mesh.object();
        MItDependencyGraph it(root, static_cast<MFn::Type>(row.mfnType), MItDependencyGraph::kUpstream,
            MItDependencyGraph::kBreadthFirst, MItDependencyGraph::kNodeLevel);
        for (; !it.isDone(); it.next()) {
            const MObject item = it.currentItem();
            // The iterator filters by function-set type, which several node types may share, so
            // the type name decides.
            if (nodeTypeName(MObjectHandle(item)) == row.mayaType) {
                out = row;
                out.creator = item;
                return true;
            }
        }
    }
    return false;
}

MObjectHandle nodeByName(ox::String name)
{
    MSelectionList list;
    list.add(MString(name.buf()), false);
    MObject node;
    if (list.length() == 0 || !list.getDependNode(0, node))
        return MObjectHandle();
    return MObjectHandle(node);
}

// Entries are appended to all, which is not emptied first. With nodes tovraSettings1,
// tovraSettings and tovraSettings2 of type tovraSettings, visited in that order, the second is
// returned; without it, tovraSettings2, the last seen.
MObjectHandle pluginNodeOfType(const MString& mayaType, ox::ds::Vector<MObjectHandle>* all)
{
    MObjectHandle named;
    MObjectHandle latest;
    for (MItDependencyNodes it; !it.isDone(); it.next()) {
        const MObject node = it.thisNode();
        const MFnDependencyNode fn(node);
        const nodes::NodeTypeEntry* entry = nodes::findNodeTypeInfo(nodes::nodeTypeTable(), fn.typeName());
        if (entry == nullptr || entry->value.mayaTypeName != mayaType)
            continue;
        latest = MObjectHandle(node);
        if (all)
            all->push_back(latest);
        if (fn.name() == mayaType) {
            named = latest;
            // Without all the search can end here; with it the walk goes on, so that later nodes
            // are collected too.
            if (!all)
                break;
        }
    }
    return named.isValid() ? named : latest;
}

MObjectHandle settingsNode() { return pluginNodeOfType(MString(kSettingsType)); }

MObjectHandle beautyPassNode()
{
    const MObjectHandle settings = settingsNode();
    if (!settings.isValid())
        return MObjectHandle();
    MStatus status;
    const MPlug plug = MFnDependencyNode(settings.object()).findPlug("beautyPass", true, &status);
    if (!status || plug.isNull())
        return MObjectHandle();
    MPlugArray sources;
    if (!plug.connectedTo(sources, true, false, &status) || !status || sources.length() == 0)
        return MObjectHandle();
    const MObject source = sources[0].node(&status);
    return status ? MObjectHandle(source) : MObjectHandle();
}

ox::String resolveTypeName(ox::String nodeOrTypeName)
{
    // A node is tried before a type, so a scene node that bears a type's name answers with its own
    // type.
    const MObjectHandle node = nodeByName(nodeOrTypeName);
    if (node.isValid())
        return nodeTypeName(node);
    const MString typeName = MNodeClass(MString(nodeOrTypeName.buf())).typeName();
    return typeName.length() != 0 ? ox::String(typeName.asUTF8()) : ox::String();
}

bool toEngineTypeName(ox::String mayaType, ox::String& out)
{
    out = ox::String();
    const ox::String prefix(kPrefix);
    // The length test rejects the bare prefix, for which the substring from 5 would be empty.
    if (!mayaType.startsWith(prefix) || mayaType.len() == prefix.len())
        return false;
    out = mayaType.substring(prefix.len()).uncapitalized(true);
    return true;
}

bool engineTypeNames(ox::String mayaType, ox::StringVector& out, bool includeSelf)
{
    out = ox::StringVector();
    const nodes::NodeTypeEntry* entry = nodes::findNodeTypeInfo(nodes::nodeTypeTable(), MString(mayaType.buf()));
    if (entry == nullptr)
        return false;
    ox::String name;
    if (includeSelf) {
        if (!toEngineTypeName(mayaType, name))
            return false;
        out.push_back(name);
    }
    // With includeSelf off, a type whose bases all lack the prefix ends with an empty list and so
    // false.
    for (const MString& base : entry->value.baseTypes)
        if (toEngineTypeName(ox::String(base.asUTF8()), name))
            out.push_back(name);
    return !out.empty();
}

ox::String plugName(MPlug plug)
{
    // Only the last flag, long names, is on; aliases are off, so giving an attribute an alias does
    // not change the result.
    return ox::String(plug.partialName(false, false, false, false, false, true).asUTF8());
}

} // namespace ox::tovra_maya
