// Sets and shading groups, components, render layers and set queries.
//
// A DAG object is a member of a set through a connection from its
// "instObjGroups[instance]" into the set's "dagSetMembers"; faces through
// "instObjGroups[instance].objectGroups[k]", whose faces the mesh keeps.
// Other nodes join through "message" into "dnSetMembers".
#include "core/detail.h"
#include "core/host_state.h"
#include "scene/scene.h"

#include <maya/MDagPathArray.h>
#include <maya/MFnComponent.h>
#include <maya/MFnDependencyNode.h>
#include <maya/MFnMesh.h>
#include <maya/MFnRenderLayer.h>
#include <maya/MFnSet.h>
#include <maya/MFnSingleIndexedComponent.h>
#include <maya/MGlobal.h>
#include <maya/MPlugArray.h>
#include <maya/MSelectionList.h>

#include <tovra_host/host.h>

#include <algorithm>
#include <limits>
#include <optional>
#include <set>

using namespace tovra_host::detail;

namespace {

// Takes the elements as given: nothing here sorts them, drops repeats or checks their range. The
// list is taken by value, so a component made from a mesh's stored faces is a copy, and later
// edits to it leave the set membership alone.
MObject newComponent(MFn::Type kind, std::vector<int> elements)
{
    MObject object = Access::makeObject(kind, {kind, MFn::kSingleIndexedComponent, MFn::kComponent}, "kComponent");
    Access::record(object)->elements = std::move(elements);
    return object;
}

// Answers an empty string for a plug whose attribute has no data, so a caller's name comparison
// simply fails and needs no null check of its own.
std::string attributeName(const MPlug& plug)
{
    const AttributeData* a = attributeData(plug.attribute());
    return a ? a->longName : std::string();
}

// Answers a null plug when the node has no "instObjGroups". setsFedBy turns that into an empty
// list and addWhole into kInvalidParameter.
MPlug instancePlug(const MObject& node, unsigned int instance)
{
    MStatus status;
    const MPlug groups = MFnDependencyNode(node).findPlug("instObjGroups", true, &status);
    return status ? groups.elementByLogicalIndex(instance) : MPlug();
}

// The sets a member plug feeds.
std::vector<MObject> setsFedBy(const MPlug& member)
{
    // The answer is a copy, so callers may disconnect the plug while they walk it.
    std::vector<MObject> out;
    if (member.isNull())
        return out;
    MPlugArray destinations;
    // Only connections that leave the plug are asked for, since membership always runs from the
    // member to the set.
    member.connectedTo(destinations, false, true);
    for (unsigned int d = 0; d < destinations.length(); ++d) {
        const MObject node = destinations[d].node();
        // A set may be connected through its other attributes too; only an arrival at one of the
        // two member lists counts as membership.
        const std::string name = attributeName(destinations[d]);
        if (node.hasFn(MFn::kSet) && (name == "dagSetMembers" || name == "dnSetMembers"))
            out.push_back(node);
    }
    return out;
}

// Connects the member at one past the highest logical index in use: with elements 0, 1 and 4 the
// new one is 5, and an empty list starts at 0. Gaps are not filled again. It does not look for an
// existing membership, so callers must check first or the set would list the member twice.
MStatus connectMember(const MPlug& member, const MObject& set, const char* list)
{
    MStatus status;
    const MPlug members = MFnDependencyNode(set).findPlug(list, true, &status);
    if (!status)
        return MS::kInvalidParameter;
    unsigned int next = 0;
    for (unsigned int e = 0; e < members.numElements(); ++e)
        next = std::max(next, members.elementByPhysicalIndex(e).logicalIndex() + 1);
    return connectPlugs(member, members.elementByLogicalIndex(next));
}

// Answers kFailure when the plug does not feed the set, which removeMember uses to tell whether
// anything was removed. The destinations are gathered before the first disconnect, so the loop
// does not walk connections while they change.
MStatus disconnectMember(const MPlug& member, const MObject& set)
{
    MPlugArray destinations;
    member.connectedTo(destinations, false, true);
    MStatus result = MS::kFailure;
    for (unsigned int d = 0; d < destinations.length(); ++d)
        if (destinations[d].node() == set)
            result = disconnectPlugs(member, destinations[d]);
    return result;
}

// One face group of a mesh instance. The plug carries the connection to the set; the index is the
// element's logical index, which with the instance number keys the face list in
// NodeData::groupFaces.
struct Group {
    MPlug plug;
    int index;
};

// The "objectGroups" elements of one instance that exist.
std::vector<Group> groupsOf(const MObject& node, unsigned int instance)
{
    std::vector<Group> out;
    // "objectGroups" is the first child of an "instObjGroups" element.
    const MPlug groups = instancePlug(node, instance).child(0);
    for (unsigned int e = 0; e < groups.numElements(); ++e) {
        const MPlug g = groups.elementByPhysicalIndex(e);
        // The logical index is kept, not the position e: elements 0 and 3 lie at positions 0 and
        // 1, but their faces are stored under 0 and 3.
        out.push_back({g, static_cast<int>(g.logicalIndex())});
    }
    return out;
}

// The map's operator[] makes an empty list when the group has none yet, so even a query may add an
// entry. The reference stays good while other groups are added, because std::map does not move its
// entries. The node must have node data, as it is dereferenced unchecked.
std::vector<int>& facesOf(const MObject& node, unsigned int instance, int group)
{
    return nodeData(node)->groupFaces[{static_cast<int>(instance), group}];
}

// Answers 0 for a node without a mesh, so the range check in addMember refuses every face there.
int faceCount(const MObject& node)
{
    const MeshGeometry* mesh = meshOf(node);
    if (!mesh)
        return 0;
    return static_cast<int>(MFnMesh(node).numPolygons());
}

// Takes faces out of every shading group but the one given.
void releaseFaces(const MObject& node, unsigned int instance, const std::set<int>& faces, const MObject& keep)
{
    for (const Group& g : groupsOf(node, instance))
        for (const MObject& set : setsFedBy(g.plug)) {
            // Only shading groups exclude one another. A face may lie in several ordinary sets at
            // once, so their groups are left alone.
            if (set == keep || !set.hasFn(MFn::kShadingEngine))
                continue;
            std::vector<int>& list = facesOf(node, instance, g.index);
            // With the group holding 0, 1, 2, 3 and faces 1 and 2 to release, 0 and 3 stay, still
            // in order.
            list.erase(std::remove_if(list.begin(), list.end(), [&](int f) { return faces.count(f) != 0; }), list.end());
            // A group without faces must not stay connected, or the set would go on listing the
            // mesh as a member with an empty component.
            if (list.empty())
                disconnectMember(g.plug, set);
        }
}

// Puts faces of one instance into a set, in the group that already feeds it or else in a new one.
// For a shading group the faces first leave the other shading groups. Take a mesh of six faces
// with no groups, wholly in A: adding faces 2 and 3 to B breaks the whole connection, gives A
// group 0 with 0, 1, 4, 5, and gives B group 1 with 2, 3. addMember has already checked that the
// faces exist and are not an empty list.
MStatus addFaces(const MObject& set, const MDagPath& path, std::vector<int> faces)
{
    const MObject node = path.node();
    const unsigned int instance = path.instanceNumber();
    const bool shading = set.hasFn(MFn::kShadingEngine);
    const MPlug whole = instancePlug(node, instance);
    if (shading) {
        // A whole-object assignment elsewhere keeps the faces that do not move.
        for (const MObject& other : setsFedBy(whole)) {
            if (!other.hasFn(MFn::kShadingEngine))
                continue;
            // The whole object is in this shading group already, so the faces are too; a group of
            // their own would list them twice.
            if (other == set)
                return MS::kSuccess;
            // This must come before the call for the remaining faces. That call looks at the same
            // plug, and if it still fed the other group it would take the early success above and
            // store nothing.
            disconnectMember(whole, other);
            std::vector<int> rest;
            for (int f = 0; f < faceCount(node); ++f)
                if (std::find(faces.begin(), faces.end(), f) == faces.end())
                    rest.push_back(f);
            // When the new faces cover the whole mesh nothing remains, and the other shading group
            // just loses the object.
            if (!rest.empty())
                addFaces(other, path, rest);
        }
        // The set itself is passed as the one to keep, so faces it already holds are not taken out
        // and put back.
        releaseFaces(node, instance, std::set<int>(faces.begin(), faces.end()), set);
    }
    // A set keeps one group per instance here: new faces join the group that already feeds it.
    // Adding 2 and 5 to a group holding 1, 2 gives 1, 2, 5.
    for (const Group& g : groupsOf(node, instance)) {
        const std::vector<MObject> sets = setsFedBy(g.plug);
        if (std::find(sets.begin(), sets.end(), set) == sets.end())
            continue;
        std::vector<int>& list = facesOf(node, instance, g.index);
        for (int f : faces)
            if (std::find(list.begin(), list.end(), f) == list.end())
                list.push_back(f);
        std::sort(list.begin(), list.end());
        return MS::kSuccess;
    }
    // The new group is numbered past the highest existing one, so that it cannot take over the
    // face list of a group in use: after 0 and 2 comes 3.
    int next = 0;
    for (const Group& g : groupsOf(node, instance))
        next = std::max(next, g.index + 1);
    const MPlug group = whole.child(0).elementByLogicalIndex(static_cast<unsigned int>(next));
    // A component keeps its faces in the order they were added, while the stored lists are sorted
    // and free of repeats.
    std::sort(faces.begin(), faces.end());
    faces.erase(std::unique(faces.begin(), faces.end()), faces.end());
    // The faces are stored before the connection is made, so the set never has a connected group
    // whose faces are still to come.
    facesOf(node, instance, next) = faces;
    return connectMember(group, set, "dagSetMembers");
}

// Connects the whole instance to the set, once: a second add succeeds and changes nothing. Only
// the path's own instance joins; other instances of the same node have their own plug and keep
// their memberships.
MStatus addWhole(const MObject& set, const MDagPath& path)
{
    const MObject node = path.node();
    const unsigned int instance = path.instanceNumber();
    const MPlug whole = instancePlug(node, instance);
    if (whole.isNull())
        return MS::kInvalidParameter;
    const std::vector<MObject> current = setsFedBy(whole);
    if (std::find(current.begin(), current.end(), set) != current.end())
        return MS::kSuccess;
    if (set.hasFn(MFn::kShadingEngine)) {
        // An object takes one shading: it leaves the others, whole and by faces.
        for (const MObject& other : current)
            if (other.hasFn(MFn::kShadingEngine))
                disconnectMember(whole, other);
        // This also drops face groups that feed the very set being joined, since the whole object
        // now covers them. Their face lists stay stored but no longer count, because membership is
        // read through the connections.
        for (const Group& g : groupsOf(node, instance))
            for (const MObject& other : setsFedBy(g.plug))
                if (other.hasFn(MFn::kShadingEngine))
                    disconnectMember(g.plug, other);
    }
    return connectMember(whole, set, "dagSetMembers");
}

// Turns the set's connections back into selection items: a path for a whole instance, a path with
// a face component for a group, a bare node for anything else. Items are added to what the list
// already holds.
void collectMembers(const MObject& set, MSelectionList& members)
{
    MStatus status;
    MFnDependencyNode fn(set);
    for (const char* list : {"dagSetMembers", "dnSetMembers"}) {
        const MPlug plug = fn.findPlug(list, true, &status);
        if (!status)
            continue;
        for (unsigned int e = 0; e < plug.numElements(); ++e) {
            MPlugArray sources;
            plug.elementByPhysicalIndex(e).connectedTo(sources, true, false);
            // An element may outlast its connection; without a source it stands for no member.
            if (sources.length() == 0)
                continue;
            const MPlug source = sources[0];
            const MObject node = source.node();
            const std::string name = attributeName(source);
            // For a face group the first index is the instance and the second the group, the same
            // pair that keys the stored faces.
            const std::vector<int>& indices = Access::indices(source);
            if (name == "instObjGroups" || name == "objectGroups") {
                MDagPathArray paths;
                MDagPath::getAllPathsTo(node, paths);
                // A plug without a definite instance is read as instance 0, since a negative index
                // would turn into a huge unsigned one.
                const unsigned int instance = indices.empty() ? 0u : static_cast<unsigned int>(std::max(indices[0], 0));
                // The connection may name an instance that the node does not have: index 2 on a
                // node with two paths is skipped rather than read past the end.
                if (instance >= paths.length())
                    continue;
                // Stays null for a whole object, which is how the calls that take a path and
                // component tell it from faces.
                MObject component;
                if (name == "objectGroups")
                    component = newComponent(MFn::kMeshPolygonComponent,
                        facesOf(node, instance, indices.size() > 1 ? indices[1] : 0));
                members.add(paths[instance], component);
            } else {
                // The source was neither of the group attributes, so the node joined as itself,
                // without a path or instance.
                members.add(node);
            }
        }
    }
}

} // namespace

// --- Face groups from component lists --------------------------------------------------------------

namespace tovra_host::detail {

namespace {

// More faces than any mesh the stand-in can hold: a list past it is refused.
constexpr long kMostFaces = 1L << 26;

// Accepts digits only: no sign, no space, no empty text. Empty text comes from ranges such as
// "f[:5]" or "f[3:]", which are thereby refused.
std::optional<long> wholeNumber(const std::string& text)
{
    if (text.empty() || text.size() > 10 || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    return std::stol(text);
}

} // namespace

// All or nothing: one bad item discards the faces read before it. An empty list of items is valid
// and gives an empty list of faces, which is different from no answer. "f[4:6]" with "f[5]" reads
// as 4, 5, 6, 5 and comes out as 4, 5, 6.
std::optional<std::vector<int>> parseFaceComponents(const std::vector<std::string>& items)
{
    std::vector<int> faces;
    for (const std::string& item : items) {
        // The shortest valid item has four characters, as in "f[7]".
        if (item.size() < 4 || item.compare(0, 2, "f[") != 0 || item.back() != ']')
            return std::nullopt;
        // Three characters go: the two in front and the closing bracket. "f[480:485]" has ten, so
        // seven remain, "480:485".
        const std::string range = item.substr(2, item.size() - 3);
        // "f[*]" (every face) is known only once the mesh is: no list can hold it.
        const std::size_t colon = range.find(':');
        // Without a colon the whole text is the first number and also the last, so "f[7]" is the
        // range 7 to 7. In "1:2:3" the second part is "2:3", which is not a number and is refused.
        const std::optional<long> first = wholeNumber(range.substr(0, colon));
        const std::optional<long> last = colon == std::string::npos ? first : wholeNumber(range.substr(colon + 1));
        // The size is checked before the range is expanded, so an enormous range costs no memory.
        // Repeats count toward the limit, as they are dropped only at the end. A range holds one
        // face more than last minus first, so exactly kMostFaces entries still pass.
        if (!first || !last || *last < *first || *last - *first + static_cast<long>(faces.size()) >= kMostFaces
            || *last > std::numeric_limits<int>::max())
            return std::nullopt;
        for (long f = *first; f <= *last; ++f)
            faces.push_back(static_cast<int>(f));
    }
    std::sort(faces.begin(), faces.end());
    faces.erase(std::unique(faces.begin(), faces.end()), faces.end());
    return faces;
}

// Faces may come in any order and with repeats: 7, 3, 4, 5, 4 gives "f[3:5]" and "f[7]".
// parseFaceComponents reads the result back to the same sorted faces; no faces give no items.
std::vector<std::string> faceComponentItems(const std::vector<int>& faces)
{
    std::vector<int> sorted = faces;
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    std::vector<std::string> items;
    for (std::size_t i = 0; i < sorted.size();) {
        // i is the start of a run and j its last face. A run of one is written without a colon,
        // and the next run starts just after j.
        std::size_t j = i;
        while (j + 1 < sorted.size() && sorted[j + 1] == sorted[j] + 1)
            ++j;
        items.push_back("f[" + std::to_string(sorted[i]) + (j > i ? ":" + std::to_string(sorted[j]) : std::string()) + "]");
        i = j + 1;
    }
    return items;
}

// Replaces the group's faces rather than adding to them. It neither connects the group to a set
// nor compares the faces with the mesh. A node without data or a negative index is ignored without
// a report.
void setGroupComponents(const MObject& mesh, int instance, int group, std::vector<int> faces)
{
    NodeData* data = nodeData(mesh);
    if (!data || instance < 0 || group < 0)
        return;
    // Keeps the stored list sorted and free of repeats, as addFaces does.
    std::sort(faces.begin(), faces.end());
    faces.erase(std::unique(faces.begin(), faces.end()), faces.end());
    Lock lock(scene().mutex);
    data->groupFaces[{instance, group}] = std::move(faces);
}

} // namespace tovra_host::detail

// Sets the faces of a group from component words, for a plug that names the "objectGrpCompList" of
// a definite instance and group. Any other plug is an invalid parameter.
MStatus tovra_host::setComponentList(const std::string& plugName, const std::vector<std::string>& items)
{
    MStatus status;
    const MPlug plug = tovra_host::findPlug(plugName, &status);
    const AttributeData* a = status ? attributeData(plug.attribute()) : nullptr;
    const std::vector<int>& indices = Access::indices(plug);
    if (!a || a->longName != "objectGrpCompList" || indices.size() != 3 || indices[0] < 0 || indices[1] < 0)
        return MS::kInvalidParameter;
    // The words are parsed before anything is written, so a malformed list leaves the group as it
    // was.
    const std::optional<std::vector<int>> faces = parseFaceComponents(items);
    if (!faces)
        return MS::kInvalidParameter;
    // The group element exists from now on, as a set value makes it.
    plug.parent().child(1).setValue(plug.parent().child(1).asInt());
    setGroupComponents(plug.node(), indices[0], indices[1], *faces);
    return MS::kSuccess;
}

// --- Components -----------------------------------------------------------------------------------

MFnComponent::MFnComponent(const MObject& object, MStatus* status)
{
    const MStatus s = setObject(object);
    if (status)
        *status = s;
}
MFn::Type MFnComponent::type() const { return MFn::kComponent; }
int MFnComponent::elementCount(MStatus* status) const
{
    // A function set with no object answers 0 with kInvalidParameter; a component without elements
    // answers 0 with kSuccess.
    const Record* r = Access::record(m_object);
    return r ? answer(status, MS::kSuccess, static_cast<int>(r->elements.size())) : answer(status, MS::kInvalidParameter, 0);
}
MFn::Type MFnComponent::componentType(MStatus* status) const
{
    return answer(status, m_object.isNull() ? MS::kInvalidParameter : MS::kSuccess, m_object.apiType());
}
// Also true when there is no component at all, since the count is then 0. Only the status tells
// the two apart.
bool MFnComponent::isEmpty(MStatus* status) const { return elementCount(status) == 0; }

MFnSingleIndexedComponent::MFnSingleIndexedComponent(const MObject& object, MStatus* status)
{
    const MStatus s = setObject(object);
    if (status)
        *status = s;
}
MFn::Type MFnSingleIndexedComponent::type() const { return MFn::kSingleIndexedComponent; }
// Makes an empty face component and attaches the function set to it, so that addElement can fill
// it. Any other component type is refused, and the function set then keeps the object it had.
MObject MFnSingleIndexedComponent::create(MFn::Type componentType, MStatus* status)
{
    if (componentType != MFn::kMeshPolygonComponent)
        return answer(status, MS::kInvalidParameter, MObject());
    m_object = newComponent(componentType, {});
    return answer(status, MS::kSuccess, m_object);
}
MStatus MFnSingleIndexedComponent::addElement(int element)
{
    Record* r = Access::record(m_object);
    if (!r || element < 0)
        return MS::kInvalidParameter;
    // A repeated element is not an error: it succeeds and changes nothing. Elements stay in the
    // order they were added, which is the order element and getElements give.
    if (std::find(r->elements.begin(), r->elements.end(), element) == r->elements.end())
        r->elements.push_back(element);
    return MS::kSuccess;
}
// Stops at the first bad element and keeps the ones before it: 3, -1, 5 adds 3, reports
// kInvalidParameter and never reaches 5.
MStatus MFnSingleIndexedComponent::addElements(const MIntArray& elements)
{
    for (unsigned int i = 0; i < elements.length(); ++i)
        if (MStatus s = addElement(elements[i]); !s)
            return s;
    return MS::kSuccess;
}
// The index is a position in the order of adding, not a face number: after adding 9 and then 4,
// index 0 gives 9.
int MFnSingleIndexedComponent::element(int index, MStatus* status) const
{
    const Record* r = Access::record(m_object);
    if (!r || index < 0 || index >= static_cast<int>(r->elements.size()))
        return answer(status, MS::kInvalidParameter, 0);
    return answer(status, MS::kSuccess, r->elements[static_cast<std::size_t>(index)]);
}
MStatus MFnSingleIndexedComponent::getElements(MIntArray& elements) const
{
    const Record* r = Access::record(m_object);
    if (!r)
        return MS::kInvalidParameter;
    // Old contents are dropped only once the component is known to exist, so a failed call leaves
    // the caller's array as it was.
    elements.clear();
    for (int e : r->elements)
        elements.append(e);
    return MS::kSuccess;
}

// --- MFnSet ---------------------------------------------------------------------------------------

MFnSet::MFnSet(const MObject& object, MStatus* status)
{
    // This runs the set's own check, so an object that is no set is refused with
    // kInvalidParameter.
    const MStatus s = setObject(object);
    if (status)
        *status = s;
}
MFn::Type MFnSet::type() const { return MFn::kSet; }
MStatus MFnSet::setObject(const MObject& object)
{
    // A refused object leaves the function set attached to whatever it held before.
    if (object.isNull() || !object.hasFn(MFn::kSet))
        return MS::kInvalidParameter;
    return MFnDependencyNode::setObject(object);
}

// The set is made first and filled afterwards. If a member is refused, the new set still exists,
// is returned and stays attached here with the members added so far, while the status carries the
// failure.
MObject MFnSet::create(const MSelectionList& members, Restriction restriction, MStatus* status)
{
    checkMainThread("MFnSet::create");
    // Unsupported restrictions are turned away before a node is made, so the scene does not
    // change.
    if (restriction != kNone && restriction != kRenderableOnly)
        return answer(status, MS::kNotImplemented, MObject());
    MStatus made;
    MObject node = createNodeOfType(restriction == kRenderableOnly ? "shadingEngine" : "objectSet", std::string(),
        MObject(), &made);
    if (!made)
        return answer(status, made, MObject());
    // Must be set before addMembers, which works on the attached object.
    m_object = node;
    const MStatus added = addMembers(members);
    return answer(status, added, node);
}

// Read from the node's type, the reverse of create: a shading group is kRenderableOnly, any other
// set kNone.
MFnSet::Restriction MFnSet::restriction(MStatus* status) const
{
    if (m_object.isNull())
        return answer(status, MS::kInvalidParameter, kNone);
    return answer(status, MS::kSuccess, m_object.hasFn(MFn::kShadingEngine) ? kRenderableOnly : kNone);
}

MStatus MFnSet::getMembers(MSelectionList& members, bool) const
{
    if (m_object.isNull())
        return MS::kInvalidParameter;
    // The caller's list is not cleared first, so pass an empty one to get this set's members
    // alone.
    collectMembers(m_object, members);
    return MS::kSuccess;
}

MStatus MFnSet::addMember(const MObject& object)
{
    checkMainThread("MFnSet::addMember");
    if (m_object.isNull() || !nodeData(object))
        return MS::kInvalidParameter;
    // An object given without a path joins through one of its paths only; its other instances stay
    // out. removeMember and isMember with an object look at every path instead.
    if (object.hasFn(MFn::kDagNode)) {
        MDagPath path;
        if (!MDagPath::getAPathTo(object, path))
            return MS::kInvalidParameter;
        return addWhole(m_object, path);
    }
    // A shading group takes DAG objects and faces; a node that is neither cannot be shaded.
    if (m_object.hasFn(MFn::kShadingEngine))
        return MS::kInvalidParameter;
    const MPlug message = MFnDependencyNode(object).findPlug("message", true);
    const std::vector<MObject> sets = setsFedBy(message);
    // A node already in the set is a success and must stop here, since connectMember would give it
    // a second element.
    if (std::find(sets.begin(), sets.end(), m_object) != sets.end())
        return MS::kSuccess;
    return connectMember(message, m_object, "dnSetMembers");
}

MStatus MFnSet::addMember(const MDagPath& path, const MObject& component)
{
    checkMainThread("MFnSet::addMember");
    if (m_object.isNull() || !path.isValid())
        return MS::kInvalidParameter;
    if (component.isNull())
        return addWhole(m_object, path);
    if (!component.hasFn(MFn::kMeshPolygonComponent) || !path.hasFn(MFn::kMesh))
        return MS::kInvalidParameter;
    const std::vector<int>& elements = Access::record(component)->elements;
    // All faces are checked before the first change, so one bad index leaves every set as it was.
    // On a mesh of six faces 5 passes and 6 does not.
    const int count = faceCount(path.node());
    for (int f : elements)
        if (f < 0 || f >= count)
            return MS::kInvalidParameter;
    // An empty component adds nothing and succeeds; passed on, it would open a group without
    // faces.
    return elements.empty() ? MStatus(MS::kSuccess) : addFaces(m_object, path, elements);
}

// Adds the items in order and stops at the first refusal; the members added before it stay.
MStatus MFnSet::addMembers(const MSelectionList& list)
{
    for (unsigned int i = 0; i < list.length(); ++i) {
        MDagPath path;
        MObject component;
        // Items without a DAG path fail here, which is no error: they are then added as plain
        // nodes.
        MStatus s = list.getDagPath(i, path, component);
        if (s && path.isValid())
            s = addMember(path, component);
        else {
            MObject node;
            list.getDependNode(i, node);
            s = addMember(node);
        }
        if (!s)
            return s;
    }
    return MS::kSuccess;
}

MStatus MFnSet::removeMember(const MObject& object)
{
    checkMainThread("MFnSet::removeMember");
    if (m_object.isNull() || !nodeData(object))
        return MS::kInvalidParameter;
    // Every instance is taken out. One that was a member is enough for success, so instances
    // outside the set do not turn the answer into a failure.
    if (object.hasFn(MFn::kDagNode)) {
        MDagPathArray paths;
        MDagPath::getAllPathsTo(object, paths);
        MStatus result = MS::kFailure;
        for (unsigned int i = 0; i < paths.length(); ++i)
            if (removeMember(paths[i]))
                result = MS::kSuccess;
        return result;
    }
    return disconnectMember(MFnDependencyNode(object).findPlug("message", true), m_object);
}

// Without a component the instance leaves the set wholly, both its whole-object connection and its
// face groups. With one, only the face groups are edited and a whole-object connection is not
// split.
MStatus MFnSet::removeMember(const MDagPath& path, const MObject& component)
{
    checkMainThread("MFnSet::removeMember");
    if (m_object.isNull() || !path.isValid())
        return MS::kInvalidParameter;
    const MObject node = path.node();
    const unsigned int instance = path.instanceNumber();
    MStatus result = MS::kFailure;
    if (component.isNull() && disconnectMember(instancePlug(node, instance), m_object))
        result = MS::kSuccess;
    for (const Group& g : groupsOf(node, instance)) {
        const std::vector<MObject> sets = setsFedBy(g.plug);
        if (std::find(sets.begin(), sets.end(), m_object) == sets.end())
            continue;
        std::vector<int>& list = facesOf(node, instance, g.index);
        // From a group holding 1, 2, 5, dropping 2 and 9 leaves 1, 5; faces that are not in the
        // group are passed over.
        if (!component.isNull()) {
            const std::vector<int>& drop = Access::record(component)->elements;
            list.erase(std::remove_if(list.begin(), list.end(),
                           [&](int f) { return std::find(drop.begin(), drop.end(), f) != drop.end(); }),
                list.end());
        } else {
            list.clear();
        }
        // The last face gone ends the membership, so that isMember, which looks at connections and
        // not at face lists, stops answering true.
        if (list.empty())
            disconnectMember(g.plug, m_object);
        // Finding a group that feeds the set counts as success, even if none of the given faces
        // were in it.
        result = MS::kSuccess;
    }
    return result;
}

bool MFnSet::isMember(const MObject& object, MStatus* status) const
{
    if (m_object.isNull() || !nodeData(object))
        return answer(status, MS::kInvalidParameter, false);
    // True if any instance is in the set. A plain "no" still reports kSuccess; failures are kept
    // for a missing set or object.
    if (object.hasFn(MFn::kDagNode)) {
        MDagPathArray paths;
        MDagPath::getAllPathsTo(object, paths);
        for (unsigned int i = 0; i < paths.length(); ++i)
            if (isMember(paths[i]))
                return answer(status, MS::kSuccess, true);
        return answer(status, MS::kSuccess, false);
    }
    const std::vector<MObject> sets = setsFedBy(MFnDependencyNode(object).findPlug("message", true));
    return answer(status, MS::kSuccess, std::find(sets.begin(), sets.end(), m_object) != sets.end());
}

// An instance counts as a member when the set holds it whole or holds a group of its faces, so
// true does not mean that every face is in.
bool MFnSet::isMember(const MDagPath& path, MStatus* status) const
{
    if (m_object.isNull() || !path.isValid())
        return answer(status, MS::kInvalidParameter, false);
    const MObject node = path.node();
    const unsigned int instance = path.instanceNumber();
    std::vector<MObject> sets = setsFedBy(instancePlug(node, instance));
    for (const Group& g : groupsOf(node, instance)) {
        const std::vector<MObject> more = setsFedBy(g.plug);
        sets.insert(sets.end(), more.begin(), more.end());
    }
    return answer(status, MS::kSuccess, std::find(sets.begin(), sets.end(), m_object) != sets.end());
}

// The members are listed before the first one is removed, since each removal changes the
// connections that the listing reads.
MStatus MFnSet::clear()
{
    MSelectionList members;
    if (MStatus s = getMembers(members, false); !s)
        return s;
    for (unsigned int i = 0; i < members.length(); ++i) {
        MDagPath path;
        MObject component;
        if (members.getDagPath(i, path, component) && path.isValid()) {
            // The result is not used: removing a whole object also takes its face groups out, so a
            // later item for those groups may find nothing left. A listed component holds all
            // faces of its group, so removing it empties and disconnects the group.
            removeMember(path, component);
        } else {
            MObject node;
            members.getDependNode(i, node);
            removeMember(node);
        }
    }
    return MS::kSuccess;
}

// --- MFnRenderLayer -------------------------------------------------------------------------------

MFnRenderLayer::MFnRenderLayer(const MObject& object, MStatus* status)
{
    const MStatus s = setObject(object);
    if (status)
        *status = s;
}
MFn::Type MFnRenderLayer::type() const { return MFn::kRenderLayer; }
MStatus MFnRenderLayer::setObject(const MObject& object)
{
    if (object.isNull() || !object.hasFn(MFn::kRenderLayer))
        return MS::kInvalidParameter;
    return MFnDependencyNode::setObject(object);
}

namespace {

// Looks at this very node and not at its parents. A layer whose "global" is on holds every node,
// whatever its member list says; a layer without that attribute goes by the list.
bool layerHolds(const MObject& layer, const MObject& node)
{
    bool global = false;
    MStatus status;
    const MPlug plug = MFnDependencyNode(layer).findPlug("global", true, &status);
    if (status)
        plug.getValue(global);
    if (global)
        return true;
    const NodeData* data = nodeData(layer);
    return data && std::find(data->layerMembers.begin(), data->layerMembers.end(), node) != data->layerMembers.end();
}

} // namespace

bool MFnRenderLayer::inCurrentRenderLayer(const MDagPath& objectPath, MStatus* status) const
{
    if (!objectPath.isValid())
        return answer(status, MS::kInvalidParameter, false);
    // The question is put to the scene's current layer, not to the one this function set is
    // attached to.
    const MObject layer = currentLayer();
    if (layer.isNull())
        return answer(status, MS::kFailure, false);
    // A member holds everything below it.
    MDagPath p = objectPath;
    // Climbs from the object to the top of its path, on a copy since pop shortens it. With "group"
    // in the layer, |group|ball|ballShape fails for the shape and for "ball", then succeeds at
    // "group".
    while (p.length() > 0) {
        if (layerHolds(layer, p.node()))
            return answer(status, MS::kSuccess, true);
        p.pop();
    }
    return answer(status, MS::kSuccess, false);
}

bool MFnRenderLayer::inLayer(const MObject& transformOrShape, MStatus* status) const
{
    if (m_object.isNull() || !nodeData(transformOrShape))
        return answer(status, MS::kInvalidParameter, false);
    // No climb here, unlike inCurrentRenderLayer: a child of a member is not in the layer unless
    // it was added itself or the layer is global.
    return answer(status, MS::kSuccess, layerHolds(m_object, transformOrShape));
}

// Gives the stored list only, so a global layer does not list everything it holds.
MStatus MFnRenderLayer::listMembers(MObjectArray& objectsInLayer) const
{
    const NodeData* data = nodeData(m_object);
    if (!data)
        return MS::kInvalidParameter;
    objectsInLayer.clear();
    for (const MObject& member : data->layerMembers)
        objectsInLayer.append(member);
    return MS::kSuccess;
}

// The scene keeps the current layer by name. The name is copied under the lock, which is released
// before the lookup. If it no longer names a render layer, the answer is null with kFailure.
MObject MFnRenderLayer::currentLayer(MStatus* status)
{
    std::string name;
    {
        Lock lock(scene().mutex);
        name = scene().currentRenderLayer;
    }
    MObject layer = nodeByName(name);
    if (layer.isNull() || !layer.hasFn(MFn::kRenderLayer))
        return answer(status, MS::kFailure, MObject());
    return answer(status, MS::kSuccess, layer);
}

MObject MFnRenderLayer::defaultRenderLayer(MStatus* status)
{
    MObject layer = nodeByName("defaultRenderLayer");
    return answer(status, layer.isNull() ? MS::kFailure : MS::kSuccess, layer);
}

// --- Set queries ----------------------------------------------------------------------------------

MStatus MGlobal::getAssociatedSets(const MSelectionList& list, MObjectArray& setArray)
{
    checkMainThread("MGlobal::getAssociatedSets");
    setArray.clear();
    // Keeps each set once, in the order first found, when several items or groups lead to it.
    auto note = [&](const MObject& set) {
        for (unsigned int i = 0; i < setArray.length(); ++i)
            if (setArray[i] == set)
                return;
        setArray.append(set);
    };
    for (unsigned int i = 0; i < list.length(); ++i) {
        MDagPath path;
        MObject component;
        if (list.getDagPath(i, path, component) && path.isValid()) {
            const MObject node = path.node();
            const unsigned int instance = path.instanceNumber();
            // Sets that hold the whole instance count even when only some faces are asked about,
            // since they cover those too.
            for (const MObject& set : setsFedBy(instancePlug(node, instance)))
                note(set);
            const std::vector<int>* wanted = component.isNull() ? nullptr : &Access::record(component)->elements;
            for (const Group& g : groupsOf(node, instance)) {
                const std::vector<int>& faces = facesOf(node, instance, g.index);
                // Without a component every group counts; with one, only groups that share a face
                // with it. With 0, 1 in A and 2, 3 in B, asking for face 3 gives B alone.
                const bool overlaps = !wanted || std::any_of(faces.begin(), faces.end(), [&](int f) {
                    return std::find(wanted->begin(), wanted->end(), f) != wanted->end();
                });
                if (overlaps)
                    for (const MObject& set : setsFedBy(g.plug))
                        note(set);
            }
            continue;
        }
        MObject node;
        // Items without a path can be in a set only through "message"; an item that gives no node
        // is passed over.
        if (list.getDependNode(i, node) && nodeData(node))
            for (const MObject& set : setsFedBy(MFnDependencyNode(node).findPlug("message", true)))
                note(set);
    }
    return MS::kSuccess;
}

// An index past the end is kInvalidParameter, an item that is no DAG object kFailure. Both outputs
// are written only on success, so after a failure callers go on to getDependNode. A null component
// means the whole object.
MStatus MSelectionList::getDagPath(unsigned int index, MDagPath& path, MObject& component) const
{
    if (index >= m_items.size())
        return MS::kInvalidParameter;
    if (!m_items[index].path.isValid())
        return MS::kFailure;
    path = m_items[index].path;
    component = m_items[index].component;
    return MS::kSuccess;
}
