// The commands that connect nodes: connectAttr, disconnectAttr and sets
// (set and shading-group membership, whole objects and faces).
#include "mel/mel_scene_edit.h"

#include "scene/geometry.h"
#include "scene/scene.h"

#include <maya/MDagPath.h>
#include <maya/MDagPathArray.h>
#include <maya/MFnDependencyNode.h>
#include <maya/MFnSet.h>
#include <maya/MFnSingleIndexedComponent.h>
#include <maya/MGlobal.h>
#include <maya/MPlugArray.h>
#include <maya/MSelectionList.h>

#include <algorithm>

namespace tovra_host::detail {

namespace {

using M = MSyntax;

// The path a DAG node is named by: the full path written, else its first one.
bool pathNamed(const std::string& name, const MObject& node, MDagPath& out)
{
    MDagPathArray paths;
    // A node without a path gives false and leaves out untouched, so callers need a default of
    // their own.
    if (!MDagPath::getAllPathsTo(node, paths))
        return false;
    out = paths[0];
    // Only a name starting with '|' or ':' is taken as a full path. Others, including partial ones
    // such as "grp|cube", get the first path.
    if (name.empty() || (name[0] != '|' && name[0] != ':'))
        return true;
    std::string plain;
    // Drops the colons that only mark the root namespace, at the very start or right after a '|',
    // and keeps those inside a name: "|:grp|:ns:cube" becomes "|grp|ns:cube", which can then be
    // compared with fullPathName.
    for (std::size_t i = 0; i < name.size(); ++i)
        if (!(name[i] == ':' && (i == 0 || name[i - 1] == '|')))
            plain += name[i];
    for (unsigned int i = 0; i < paths.length(); ++i)
        if (plain == paths[i].fullPathName().asChar()) {
            out = paths[i];
            return true;
        }
    // A full name that equals none of the paths is still answered with the first path, so true
    // does not prove an exact match.
    return true;
}

// A plug as MEL names it ("node.a[2].b", "|dag|path.iog", ":default.attr").
struct NamedPlug {
    // The text as written, kept for messages, since plug may be null and then has no name to show.
    std::string text;
    MObject node;
    std::string attribute; // the text after the node's name
    MPlug plug;            // null when the attribute is not one this host models
};

// False (reported) when the text names no node.
bool resolvePlug(const std::string& text, NamedPlug& out)
{
    // Clears what an earlier use left, so that plug is null unless this call finds one.
    out = NamedPlug();
    out.text = text;
    // The split is at the first dot, as attribute paths contain dots themselves: "node.a[2].b"
    // gives "node" and "a[2].b". Text with no dot, or with nothing before or after it, is refused.
    const std::size_t dot = text.find('.');
    if (dot == std::string::npos || dot == 0 || dot + 1 == text.size()) {
        noObjectMatches(text);
        return false;
    }
    const std::string nodeName = text.substr(0, dot);
    out.node = nodeNamed(nodeName);
    // Tried only when no node answers to the name, so an existing node takes precedence.
    if (out.node.isNull())
        out.node = missingDefaultNode(nodeName);
    if (out.node.isNull()) {
        noObjectMatches(nodeName);
        return false;
    }
    out.attribute = text.substr(dot + 1);
    MStatus found;
    // The name is rebuilt from the node's record, so a DAG path before the dot does not have to be
    // understood by plugByName.
    MPlug plug = plugByName(Access::record(out.node)->name + "." + out.attribute, &found);
    // An attribute that is not found still returns true, with plug left null. Callers must test
    // for that: connectAttr keeps or reports the pair, and disconnectAttr searches the kept
    // connections.
    if (!found || plug.isNull())
        return true;
    // A DAG node's instance plugs without an index are those of the instance
    // the name picks (the first one for a plain name).
    if (out.node.hasFn(MFn::kDagNode)) {
        MDagPath path;
        // Instance 0 stands when the node yields no path.
        unsigned int instance = 0;
        if (pathNamed(nodeName, out.node, path))
            instance = path.instanceNumber();
        const std::vector<Record*> chain = attributeChain(Access::record(plug.attribute()));
        // A reference into the plug, so writing an index changes the plug itself; this has to be
        // done before it is copied to out. Entry i belongs to level i of the chain, and a negative
        // entry means no index was given. For a path with instance number 1, "path.iog" thus
        // becomes element 1.
        std::vector<int>& indices = Access::indices(plug);
        for (std::size_t i = 0; i < chain.size() && i < indices.size(); ++i)
            if (indices[i] < 0 && chain[i]->attribute->longName == "instObjGroups")
                indices[i] = static_cast<int>(instance);
    }
    out.plug = plug;
    return true;
}

// The deepest array level of the plug that names no element, or -1.
int openArrayLevel(const MPlug& plug)
{
    const std::vector<Record*> chain = attributeChain(Access::record(plug.attribute()));
    const std::vector<int>& indices = Access::indices(plug);
    // Runs from the last level to the first; the decrement inside the condition lets the unsigned
    // counter visit 0 and stop without wrapping. Levels that are not arrays are passed over even
    // if their index is negative.
    for (std::size_t i = chain.size(); i-- > 0;)
        if (i < indices.size() && chain[i]->attribute->array && indices[i] < 0)
            return static_cast<int>(i);
    return -1;
}

// The MEL messages name plugs in their short form, as they always have.
std::string plugText(const MPlug& plug) { return plug.partialName(true).asChar(); }

void keepConnection(const NamedPlug& source, const NamedPlug& destination, bool nextAvailable)
{
    Lock lock(scene().mutex);
    // Stores the attributes as text and not as plugs, because a plug may be null for exactly the
    // connections kept here. The list is shared scene state, hence the lock.
    scene().keptConnections.push_back(
        {source.node, source.attribute, destination.node, destination.attribute, nextAvailable});
}

// --- connectAttr -----------------------------------------------------------------------

MStatus connectAttrCommand(const ArgData& a, MelValue& result)
{
    // The syntax already limits the objects to two, so this is what catches one or none.
    if (a.objects.size() != 2)
        return commandFailure("connectAttr", "a source and a destination plug are expected.");
    NamedPlug source, destination;
    // The second name is not resolved when the first fails, so a command with two bad names
    // reports just the first.
    if (!resolvePlug(a.objects[0], source) || !resolvePlug(a.objects[1], destination))
        return MS::kFailure;
    const bool nextAvailable = a.count("na") != 0;
    const bool opening = openingFile();
    // While a file is opening, an unknown attribute must not fail the command. At other times it
    // is an error, and if both are missing the message names the source.
    if (source.plug.isNull() || destination.plug.isNull()) {
        if (opening) {
            // What this host does not model is kept and written back.
            keepConnection(source, destination, nextAvailable);
            return MS::kSuccess;
        }
        const bool sourceMissing = source.plug.isNull();
        return commandFailure("connectAttr", std::string("The ") + (sourceMissing ? "source" : "destination")
                + " attribute '" + (sourceMissing ? source.text : destination.text) + "' cannot be found.");
    }
    // A copy, so that the search for a free element writes its index here and leaves destination
    // as it was resolved.
    MPlug target = destination.plug;
    if (const int level = openArrayLevel(target); level >= 0) {
        if (!nextAvailable)
            return commandFailure("connectAttr",
                "The destination '" + destination.text + "' is an array: name an element or use -nextAvailable.");
        // The lowest element that takes no connection yet.
        for (int index = 0;; ++index) {
            // Each try rewrites the index in place and asks again. With elements 0 and 2 connected
            // it stops at 1, so gaps are filled before the array grows.
            Access::indices(target)[static_cast<std::size_t>(level)] = index;
            if (!target.isDestination())
                break;
        }
    }
    MPlugArray incoming;
    // Asks only for the incoming side. A plug has at most one source in Maya, so the first entry
    // is the whole answer.
    if (target.connectedTo(incoming, true, false)) {
        // Repeating an existing connection is a warning and a success, with the same result text
        // as a new one. It is tested before -force, so the connection is not broken and made
        // again.
        if (incoming[0] == source.plug) {
            MGlobal::displayWarning(
                MString(("'" + plugText(source.plug) + "' is already connected to '" + plugText(target) + "'.")
                            .c_str()));
            result = MelValue::ofString("Connected " + plugText(source.plug) + " to " + plugText(target) + ".");
            return MS::kSuccess;
        }
        if (!a.count("f"))
            return commandFailure("connectAttr", "'" + plugText(target) + "' already has an incoming connection from '"
                    + plugText(incoming[0]) + "'; use -force to replace it.");
        // The old source has to go first, as the destination can hold only one.
        disconnectPlugs(incoming[0], target);
    }
    // Both attributes exist at this point but may still not fit together. During opening the pair
    // is kept as written so that loading goes on; otherwise the command fails.
    if (!connectPlugs(source.plug, target)) {
        if (opening) {
            MGlobal::displayWarning(MString(("The connection from '" + source.text + "' to '" + destination.text
                + "' does not fit the attributes of this host; kept as written.")
                                                .c_str()));
            keepConnection(source, destination, nextAvailable);
            return MS::kSuccess;
        }
        return commandFailure("connectAttr",
            "cannot connect '" + plugText(source.plug) + "' to '" + plugText(target) + "'.");
    }
    result = MelValue::ofString("Connected " + plugText(source.plug) + " to " + plugText(target) + ".");
    return MS::kSuccess;
}

// --- disconnectAttr --------------------------------------------------------------------

MStatus disconnectAttrCommand(const ArgData& a, MelValue&)
{
    if (a.objects.size() != 2)
        return commandFailure("disconnectAttr", "a source and a destination plug are expected.");
    NamedPlug source, destination;
    if (!resolvePlug(a.objects[0], source) || !resolvePlug(a.objects[1], destination))
        return MS::kFailure;
    // Shared by the branches below, so that a missing connection reads the same whether it was
    // sought among the plugs or among the kept ones.
    const auto noConnection = [&] {
        return commandFailure("disconnectAttr",
            "There is no connection from '" + source.text + "' to '" + destination.text + "' to disconnect.");
    };
    // With a null plug on either side there is no plug connection to break, so only the kept list
    // can hold this pair.
    if (source.plug.isNull() || destination.plug.isNull()) {
        Scene& s = scene();
        Lock lock(s.mutex);
        // Attributes are compared as text, so a kept connection is found only under the spelling
        // it was kept with. The lock is held from the search through the erase, which keeps the
        // iterator valid.
        const auto at = std::find_if(s.keptConnections.begin(), s.keptConnections.end(), [&](const KeptConnection& c) {
            return c.source == source.node && c.sourceAttribute == source.attribute && c.destination == destination.node
                && c.destinationAttribute == destination.attribute;
        });
        if (at == s.keptConnections.end())
            return noConnection();
        s.keptConnections.erase(at);
        return MS::kSuccess;
    }
    if (openArrayLevel(destination.plug) >= 0) {
        // An array named whole: the source's connection to any of its elements.
        MPlugArray targets;
        // Asks for outgoing connections only, since the search starts from the source.
        source.plug.connectedTo(targets, false, true);
        // Elements of one array share their attribute, so node and attribute identify the array
        // without its index. The first match is disconnected and the search ends there; further
        // elements fed by the same source stay connected.
        for (unsigned int i = 0; i < targets.length(); ++i)
            if (targets[i].node() == destination.node && targets[i].attribute() == destination.plug.attribute())
                return disconnectPlugs(source.plug, targets[i]) ? MStatus(MS::kSuccess) : noConnection();
        return noConnection();
    }
    return disconnectPlugs(source.plug, destination.plug) ? MStatus(MS::kSuccess) : noConnection();
}

// --- sets ------------------------------------------------------------------------------

// One member as written: a node, a DAG path, or a mesh's faces "obj.f[0:5]".
struct Member {
    MObject node;
    // Left invalid for nodes outside the DAG; withMember tests this to choose how the member is
    // passed.
    MDagPath path;          // DAG members
    std::vector<int> faces; // empty: whole
};

// A face range "f[3]" or "f[0:5]" (first and last, inclusive).
bool parseFaces(const std::string& text, long long& first, long long& last)
{
    // Four characters is the shortest form, as in "f[3]".
    if (text.size() < 4 || text.compare(0, 2, "f[") != 0 || text.back() != ']')
        return false;
    // Removes the leading "f[" and the closing bracket, three characters in all: "f[0:5]" has six,
    // which leaves "0:5".
    const std::string inside = text.substr(2, text.size() - 3);
    const std::size_t colon = inside.find(':');
    // Without a colon the position is npos, and substr then yields the whole text.
    if (!parseInt(inside.substr(0, colon), first))
        return false;
    // A single face is a range of one: "f[3]" gives first 3 and last 3 unless a second number
    // follows.
    last = first;
    if (colon != std::string::npos && !parseInt(inside.substr(colon + 1), last))
        return false;
    // Negative and reversed ranges such as "f[5:2]" are refused, so callers may loop from first to
    // last.
    return first >= 0 && last >= first;
}

// False (reported) when a member names nothing, or faces a mesh has not.
bool resolveMembers(const std::vector<std::string>& names, std::vector<Member>& out)
{
    for (const std::string& text : names) {
        // With no dot the position is npos and the node's name is the whole text.
        const std::size_t dot = text.find('.');
        const std::string nodeName = text.substr(0, dot);
        MObject node = nodeNamed(nodeName);
        if (node.isNull()) {
            noObjectMatches(text);
            return false;
        }
        // -1 means no faces were written. A parsed range starts at 0 or above, so testing first is
        // enough to tell the cases apart.
        long long first = -1, last = -1;
        if (dot != std::string::npos && !parseFaces(text.substr(dot + 1), first, last)) {
            noObjectMatches(text);
            return false;
        }
        Member member{node, MDagPath(), {}};
        std::vector<Member> found;
        if (node.hasFn(MFn::kDagNode)) {
            pathNamed(nodeName, node, member.path);
            // A transform stands for its shapes.
            if (!node.hasFn(MFn::kShape))
                for (const MObject& child : nodeData(node)->children) {
                    if (!child.hasFn(MFn::kShape))
                        continue;
                    // The child is pushed onto a copy of the path found for the transform, so the
                    // shape is addressed through that same instance and the next child starts from
                    // the transform again.
                    MDagPath p = member.path;
                    p.push(child);
                    found.push_back({child, p, {}});
                }
        }
        // Nothing was expanded: the name is a shape, a node outside the DAG, or a transform with
        // no shape directly below it. It then stands for itself.
        if (found.empty())
            found.push_back(member);
        if (first >= 0)
            for (Member& m : found) {
                // Faces are the mesh's: a range past its last face is refused
                // before anything is made of it.
                const MeshGeometry* mesh = m.path.isValid() ? meshOf(m.node) : nullptr;
                // Anything without a mesh counts as having 0 faces, so a range on it is refused. A
                // mesh of 6 faces accepts "f[0:5]" and refuses "f[0:6]". Under a transform with
                // several shapes, each of them must have the faces.
                const long long count = mesh ? static_cast<long long>(mesh->counts.size()) : 0;
                if (last >= count) {
                    noObjectMatches(text);
                    return false;
                }
                // Runs only after the check above, so a huge range cannot fill the list.
                for (long long f = first; f <= last; ++f)
                    m.faces.push_back(static_cast<int>(f));
            }
        out.insert(out.end(), found.begin(), found.end());
    }
    return true;
}

// Hands the member to a set call as the set takes it: a node, a path, or a path and its faces.
template <typename SetCall>
MStatus withMember(const Member& m, SetCall call)
{
    // The number and type of the arguments given to call select the overload of the set's method,
    // so this test order matters: a member without a path must not reach the path forms.
    if (!m.path.isValid())
        return call(m.node);
    if (m.faces.empty())
        return call(m.path);
    MFnSingleIndexedComponent component;
    // The component only holds the face indices; the path passed with it says which mesh they
    // belong to.
    MObject faces = component.create(MFn::kMeshPolygonComponent);
    for (int f : m.faces)
        component.addElement(f);
    return call(m.path, faces);
}

MStatus addMember(MFnSet& set, const Member& m)
{
    // The parameter pack lets one lambda take a node, a path, or a path with faces, and forward it
    // to the matching addMember.
    return withMember(m, [&](const auto&... member) { return set.addMember(member...); });
}

MStatus removeMember(MFnSet& set, const Member& m)
{
    return withMember(m, [&](const auto&... member) { return set.removeMember(member...); });
}

std::vector<std::string> memberNames(const ArgData& a)
{
    // Objects written in the command win; the selection is used only when there are none. Selected
    // nodes go back as names so that resolveMembers expands transforms for them as well.
    if (!a.objects.empty())
        return a.objects;
    std::vector<std::string> names;
    for (const MObject& n : selectedNodes())
        names.push_back(displayName(n, true));
    return names;
}

// Three modes tried in order: a query, then an edit of an existing set, then the making of a new
// one. The edit flags act whether or not -edit was given.
MStatus setsCommand(const ArgData& a, MelValue& result)
{
    if (a.query) {
        // The members of one set: DAG members by path, faces as "path.f[i]".
        if (a.objects.size() != 1)
            return commandFailure("sets", "-query takes one set.");
        const MObject node = nodeNamed(a.objects[0]);
        if (node.isNull())
            return noObjectMatches(a.objects[0]);
        MStatus isSet;
        MFnSet set(node, &isSet);
        if (!isSet)
            return commandFailure("sets", "'" + a.objects[0] + "' is not a set.");
        MSelectionList members;
        // False leaves sets inside this set listed as members instead of replacing them by their
        // contents.
        set.getMembers(members, false);
        std::vector<std::string> answer;
        for (unsigned int i = 0; i < members.length(); ++i) {
            MDagPath path;
            MObject component;
            // Members outside the DAG have no path, so this test fails for them and they are named
            // through their node below.
            if (members.getDagPath(i, path, component) && path.isValid()) {
                const std::string name = path.fullPathName().asChar();
                // No component means the whole object is the member, which is answered by its path
                // alone.
                if (component.isNull()) {
                    answer.push_back(name);
                    continue;
                }
                MFnSingleIndexedComponent faces(component);
                // Faces are answered one by one, not as ranges: faces 0 to 2 of a mesh give three
                // strings ending in ".f[0]", ".f[1]" and ".f[2]".
                for (int f = 0; f < faces.elementCount(); ++f)
                    answer.push_back(name + ".f[" + std::to_string(faces.element(f)) + "]");
                continue;
            }
            MObject member;
            members.getDependNode(i, member);
            answer.push_back(displayName(member));
        }
        result = MelValue::ofStrings(std::move(answer));
        return MS::kSuccess;
    }
    const char* edits[] = {"fe", "add", "rm"};
    // The first flag present, in the order of this list, is the only one carried out, because its
    // branch returns.
    for (const char* flag : edits) {
        if (!a.count(flag))
            continue;
        const std::string setName = a.use(flag)->args[0];
        const MObject node = nodeNamed(setName);
        if (node.isNull())
            return noObjectMatches(setName);
        MStatus isSet;
        MFnSet set(node, &isSet);
        if (!isSet)
            return commandFailure("sets", "'" + setName + "' is not a set.");
        std::vector<Member> members;
        // The members are all resolved before the set is touched, so one wrong name leaves the set
        // as it was.
        if (!resolveMembers(memberNames(a), members))
            return MS::kFailure;
        const bool removing = std::string(flag) == "rm";
        for (const Member& m : members) {
            const MStatus s = removing ? removeMember(set, m) : addMember(set, m);
            // A removal that fails is passed over and the loop goes on, whereas a member that
            // cannot be added stops the command.
            if (!s && !removing)
                return commandFailure("sets", "cannot add '" + displayName(m.node, true) + "' to '" + setName + "'.");
        }
        return MS::kSuccess;
    }
    // Only reached when none of the edit flags was given, so -edit alone does not fall through and
    // make a new set.
    if (a.edit)
        return commandFailure("sets", "-edit needs -forceElement, -addElement or -remove.");
    // A new set; a renderable one is a shading group.
    bool renderable = false;
    if (a.count("r"))
        parseBool(a.use("r")->args[0], renderable);
    std::vector<Member> members;
    // With -empty neither the objects nor the selection are looked at. Otherwise they are resolved
    // before the set is created, so a bad name does not leave a stray set behind.
    if (!a.count("em") && !resolveMembers(memberNames(a), members))
        return MS::kFailure;
    const std::string typeName = renderable ? "shadingEngine" : "objectSet";
    // The default request is the same for both node types, so an unnamed shading group asks for
    // "set1" as well.
    const std::string name = a.count("n") ? a.use("n")->args[0] : std::string("set1");
    MStatus made;
    const MObject node = createNodeOfType(typeName, name, MObject(), &made);
    if (!made)
        return commandFailure("sets", "cannot create the set '" + name + "'.");
    MFnSet set(node);
    for (const Member& m : members)
        if (!addMember(set, m))
            return commandFailure("sets", "cannot add '" + displayName(m.node, true) + "' to '" + name + "'.");
    // Answers the name the node carries, which scripts should use instead of the one they asked
    // for.
    result = MelValue::ofString(displayName(node));
    return MS::kSuccess;
}

} // namespace

void addConnectionCommands(BuiltinTable& table)
{
    {
        SyntaxData s;
        s.add("f", "force");
        s.add("na", "nextAvailable");
        s.add("l", "lock", {M::kBoolean});
        s.add("rd", "referenceDest", {M::kString});
        s.objectFormat = M::kStringObjects;
        // Only the upper limit; the command itself insists on exactly two.
        s.maxObjects = 2;
        table["connectAttr"] = {s, connectAttrCommand};
    }
    {
        SyntaxData s;
        s.add("na", "nextAvailable");
        s.objectFormat = M::kStringObjects;
        s.maxObjects = 2;
        table["disconnectAttr"] = {s, disconnectAttrCommand};
    }
    {
        SyntaxData s;
        s.edit = true;
        s.query = true;
        s.add("fe", "forceElement", {M::kString});
        s.add("add", "addElement", {M::kString});
        s.add("rm", "remove", {M::kString});
        s.add("n", "name", {M::kString});
        s.add("em", "empty");
        s.add("r", "renderable", {M::kBoolean});
        s.add("nss", "noSurfaceShader", {M::kBoolean});
        s.add("t", "text", {M::kString});
        // No object limit is set here, as a set takes any number of members; the query checks for
        // its single set itself.
        s.objectFormat = M::kStringObjects;
        table["sets"] = {s, setsCommand};
    }
}

} // namespace tovra_host::detail
