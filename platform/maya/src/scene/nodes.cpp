// Node types, nodes, the DAG and its paths, node classes and the node walks.
#include "scene/scene.h"

#include <maya/MDagPath.h>
#include <maya/MDagPathArray.h>
#include <maya/MFnDagNode.h>
#include <maya/MFnCompoundAttribute.h>
#include <maya/MFnDependencyNode.h>
#include <maya/MFnEnumAttribute.h>
#include <maya/MFnMessageAttribute.h>
#include <maya/MFnNumericAttribute.h>
#include <maya/MFnStringData.h>
#include <maya/MFnTypedAttribute.h>
#include <maya/MItDag.h>
#include <maya/MItDependencyGraph.h>
#include <maya/MItDependencyNodes.h>
#include <maya/MNodeClass.h>
#include <maya/MPlugArray.h>
#include <maya/MSelectionList.h>
#include <maya/MTime.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <deque>
#include <functional>
#include <optional>
#include <unordered_set>

using namespace tovra_host::detail;

// --- Access ----------------------------------------------------------------------------------------

MObject Access::wrap(Record* record)
{
    // A null record gives a null MObject, so callers such as nodeByName can wrap a failed lookup
    // without testing it first.
    MObject object;
    if (record) {
        // The count is raised by hand because m_record is set directly on the next line. Relaxed
        // order is enough here: the caller already reaches the record, so the increment has to be
        // atomic but need not publish any other memory.
        record->refs.fetch_add(1, std::memory_order_relaxed);
        object.m_record = record;
    }
    return object;
}

std::vector<int>& Access::indices(MPlug& plug) { return plug.m_indices; }
const std::vector<int>& Access::indices(const MPlug& plug) { return plug.m_indices; }

// The indices run parallel to attributeChain, from the top attribute down to the plug's own, with
// -1 at a level that has no element chosen. The constructor sets up node and attribute first, then
// the indices replace whatever it put there. plugByName builds its vector this way.
MPlug Access::makePlug(const MObject& node, const MObject& attribute, std::vector<int> indices)
{
    MPlug plug(node, attribute);
    plug.m_indices = std::move(indices);
    return plug;
}

void Access::setSelf(MPxNode& node, const MObject& self) { node.m_self = self; }
std::vector<MObject>& Access::nodes(MDagPath& path) { return path.m_nodes; }
const std::vector<MObject>& Access::nodes(const MDagPath& path) { return path.m_nodes; }

namespace tovra_host::detail {

Scene& scene()
{
    // Never destroyed, as the host state: modules may call in during their unload.
    static Scene* s = new Scene;
    // The flag goes up before the default scene is built, not after. buildDefaultScene and every
    // helper it uses call scene() again, so with the flag still down each of those calls would
    // start another build and the recursion would never end.
    if (!s->ready) {
        s->ready = true;
        buildDefaultScene();
    }
    return *s;
}

MObject wrap(Record* record) { return Access::wrap(record); }

// Answers null both for a null handle and for a handle to something that is no node, such as an
// attribute, so one test covers both. The pointer is borrowed from the record and must not be
// deleted or kept beyond it.
NodeData* nodeData(const MObject& node)
{
    Record* r = Access::record(node);
    return r ? r->node.get() : nullptr;
}

AttributeData* attributeData(const MObject& attribute)
{
    Record* r = Access::record(attribute);
    return r ? r->attribute.get() : nullptr;
}

DataObject* dataObject(const MObject& data)
{
    Record* r = Access::record(data);
    return r ? r->data.get() : nullptr;
}

// The shared pointer returned keeps the type usable after the lock is released, even when
// clearScene erases an inert type from the map in the meantime.
std::shared_ptr<NodeType> findType(const std::string& name)
{
    Scene& s = scene();
    Lock lock(s.mutex);
    auto it = s.types.find(name);
    return it == s.types.end() ? nullptr : it->second;
}

std::shared_ptr<NodeType> findType(const MTypeId& id)
{
    // A linear search, since the map is keyed by name. Built-in types are passed over because
    // TypeBuilder gives them no id: a default MTypeId would otherwise match one of them.
    Scene& s = scene();
    Lock lock(s.mutex);
    for (const auto& [name, type] : s.types)
        if (!type->builtin && type->id == id)
            return type;
    return nullptr;
}

namespace {

// Flattens an attribute in pre-order, a parent just ahead of its children: "translate" gives
// translate, translateX, translateY, translateZ. The attribute(index) methods number attributes by
// this order, so changing it renumbers them. The handle must be an attribute, as its data is read
// without a test.
void collect(const MObject& attribute, std::vector<MObject>& out)
{
    out.push_back(attribute);
    for (const MObject& child : attributeData(attribute)->children)
        collect(child, out);
}

// The first attribute with that long or short name among the lists' attributes
// and their children, in the order allAttributes gives them; null when none
// has it. Searched in place: a plug-in asks this of every node of a scene.
const MObject* attributeNamed(const MObject& attribute, const std::string& name)
{
    // Visits in the same pre-order as collect, so a parent wins over a child of the same name. The
    // pointer returned points into the searched lists and holds only while they are unchanged; the
    // overload below copies the handle out before it returns.
    const AttributeData* data = attributeData(attribute);
    if (data->longName == name || data->shortName == name)
        return &attribute;
    for (const MObject& child : data->children)
        if (const MObject* found = attributeNamed(child, name))
            return found;
    return nullptr;
}

// The order of the lists is the order of precedence. Callers pass the type's own attributes, then
// its extensions, then the node's dynamic ones, so a dynamic attribute is found only when no
// earlier one has the name.
MObject attributeNamed(std::initializer_list<const std::vector<MObject>*> lists, const std::string& name)
{
    for (const std::vector<MObject>* list : lists)
        for (const MObject& a : *list)
            if (const MObject* found = attributeNamed(a, name))
                return *found;
    return MObject();
}

} // namespace

std::vector<MObject> allAttributes(const NodeType& type)
{
    std::vector<MObject> out;
    for (const MObject& a : type.attributes)
        collect(a, out);
    for (const MObject& a : type.extensions)
        collect(a, out);
    return out;
}

MObject findAttribute(const NodeType& type, const std::string& name)
{
    return attributeNamed({&type.attributes, &type.extensions}, name);
}

std::vector<MObject> allAttributes(const NodeData& node)
{
    // Builds on the type's list and appends the dynamic attributes last. Adding an extension to
    // the type therefore shifts the index of every dynamic attribute on its nodes.
    std::vector<MObject> out = allAttributes(*node.type);
    for (const MObject& a : node.dynamicAttributes)
        collect(a, out);
    return out;
}

MObject findAttribute(const NodeData& node, const std::string& name)
{
    return attributeNamed({&node.type->attributes, &node.type->extensions, &node.dynamicAttributes}, name);
}

// Climbs from the attribute to its topmost parent and then turns the list round. For
// "objectGroupId" the result is instObjGroups, objectGroups, objectGroupId. The position in this
// chain is also the position in a plug's indices. A null record gives an empty chain.
std::vector<Record*> attributeChain(const Record* attribute)
{
    std::vector<Record*> chain;
    for (Record* r = const_cast<Record*>(attribute); r; r = r->attribute ? r->attribute->parent : nullptr)
        chain.push_back(r);
    std::reverse(chain.begin(), chain.end());
    return chain;
}

namespace {

// The stem and number of a name that ends in digits written as uniqueName
// writes them ("pCube12" gives "pCube" and 12); false for any other name.
bool numberedName(const std::string& name, std::string& stem, unsigned int& number)
{
    // Scans back over the trailing digits. "pCube12" stops with digits at 5 and a count of 2, so
    // the stem is "pCube" and the number 12.
    std::size_t digits = name.size();
    while (digits > 0 && std::isdigit(static_cast<unsigned char>(name[digits - 1])))
        --digits;
    const std::size_t count = name.size() - digits;
    // A name of digits alone has no stem, and a leading zero as in "pCube012" is refused because
    // std::to_string never writes one. Nine digits at most keep the number within 999999999, so
    // the conversion below can neither throw nor overflow an unsigned int.
    if (digits == 0 || count == 0 || count > 9 || name[digits] == '0')
        return false;
    stem = name.substr(0, digits);
    number = static_cast<unsigned int>(std::stoul(name.substr(digits)));
    return true;
}

void noteNamed(Record* record)
{
    // Replaces any entry the name already has, so the name has to come from uniqueName under the
    // same lock. Otherwise another node would drop out of the lookup by name.
    scene().nodesByName[record->name] = record;
}

// The name is free again: its number is the lowest free one of its stem when it is below the others.
void noteUnnamed(Record* record)
{
    Scene& s = scene();
    const auto at = s.nodesByName.find(record->name);
    // Only the record that owns the entry may free it. If the name now leads to a different
    // record, the index is left alone.
    if (at == s.nodesByName.end() || at->second != record)
        return;
    s.nodesByName.erase(at);
    std::string stem;
    unsigned int number = 0;
    if (!numberedName(record->name, stem, number))
        return;
    const auto from = s.freeNumberFrom.find(stem);
    // The search hint only ever moves down here. With the hint for "pCube" at 5, freeing "pCube3"
    // lowers it to 3, while freeing "pCube9" leaves it at 5, since the search would start below 9
    // anyway.
    if (from != s.freeNumberFrom.end() && number < from->second)
        from->second = number;
}

} // namespace

// A free, non-empty base comes back unchanged. Otherwise its trailing digits are cut and the
// lowest free number is put on the stem: with pCube1 to pCube3 taken, "pCube3" gives "pCube4". The
// name is not reserved, so the caller must register it with noteNamed before the lock is let go.
std::string uniqueName(const std::string& base)
{
    Scene& s = scene();
    // setNodeName and createNodeOfType call this with the scene's lock already held, so the mutex
    // has to let one thread lock it again. Many functions in this file nest the same way.
    Lock lock(s.mutex);
    auto used = [&](const std::string& name) { return s.nodesByName.count(name) != 0; };
    if (!base.empty() && !used(base))
        return base;
    std::string stem = base;
    while (!stem.empty() && std::isdigit(static_cast<unsigned char>(stem.back())))
        stem.pop_back();
    // An empty base, or one made of digits only that is already taken, leaves no stem to number,
    // so "node" stands in and the first result is "node1".
    if (stem.empty())
        stem = "node";
    // Every number below `from` names a node already, so the lowest free one is found from there.
    unsigned int& from = s.freeNumberFrom.try_emplace(stem, 1u).first->second;
    for (unsigned int n = from;; ++n) {
        const std::string candidate = stem + std::to_string(n);
        if (!used(candidate)) {
            // The hint becomes n and not n + 1, because the candidate names no node until the
            // caller registers it. The next search then tests one taken name and moves on, and a
            // candidate that was never used is offered again.
            from = n;
            return candidate;
        }
    }
}

namespace {

// The cap of 2^62 leaves room for one addition: two values at the cap sum to 2^63, which still
// fits in 64 bits, so saturatingSum cannot wrap as long as both inputs are capped. A count at the
// cap means "at least this many" and can no longer be subtracted from exactly.
constexpr std::uint64_t kSaturated = std::uint64_t(1) << 62;

std::uint64_t saturatingSum(std::uint64_t a, std::uint64_t b) { return std::min(a + b, kSaturated); }

// The node and everything below it, each once, parents before their children
// (a reversed post-order, walked without recursion).
std::vector<Record*> subtreeInOrder(Record* top)
{
    // Each stack entry holds a node and the index of its next child. In a diamond where A has
    // children B and C, and both have D, the nodes finish as D, B, C, A. Reversed, that is A, C,
    // B, D, which puts D after both its parents, as recount needs.
    std::vector<Record*> order;
    std::unordered_set<const Record*> seen{top};
    std::vector<std::pair<Record*, std::size_t>> pending{{top, 0}};
    while (!pending.empty()) {
        Record* r = pending.back().first;
        const std::size_t next = pending.back().second;
        const std::vector<MObject>& children = r->node->children;
        if (next < children.size()) {
            // The child index is advanced before the push, since emplace_back may move the vector
            // and leave a reference to its last entry dangling. The node and index were copied out
            // above for the same reason.
            ++pending.back().second;
            Record* child = Access::record(children[next]);
            // An instanced node is entered only the first time it is met. Without this set it
            // would be walked once per path, which can be far more often than there are nodes.
            if (seen.insert(child).second)
                pending.emplace_back(child, 0);
            continue;
        }
        order.push_back(r);
        pending.pop_back();
    }
    std::reverse(order.begin(), order.end());
    return order;
}

// The extremes found over a whole recounted subtree. linkDag holds them against the DAG's limits,
// because a link high up can push a node far below it over a bound.
struct Recounted {
    std::uint64_t deepest = 0;   // the greatest depth at or below the node
    std::uint64_t mostPaths = 0; // the most paths a node at or below it has
};

// What a node takes from its parents.
struct PathCounts {
    // The defaults describe a root: one path, holding one node, one level deep, with no parent.
    // countsFromParents returns them as they are for a node without parents.
    std::uint64_t count = 1;
    // The lengths of all the node's paths added up, so a node reached by paths of 2 and 3 nodes
    // has 5 here. The scene's dagPathNodes is the sum of this over its nodes.
    std::uint64_t nodes = 1;
    std::uint64_t depth = 1;
    // How many parents sit exactly one level above, at depth - 1. While this stays above zero, a
    // parent can be removed without the node's depth changing, which is what lets changedCounts
    // avoid looking at the other parents.
    std::uint64_t deepestParents = 0;
};

void addParentCounts(PathCounts& c, const NodeData& above)
{
    // Every path of the parent becomes a path of the node with one more node at its end. A parent
    // with 2 paths of 5 nodes in all therefore adds 2 paths and 5 + 2 = 7 nodes.
    c.count = saturatingSum(c.count, above.pathCount);
    c.nodes = saturatingSum(c.nodes, saturatingSum(above.pathNodes, above.pathCount));
    // A deeper parent sets a new depth and restarts the count of deepest parents at one; a parent
    // that ties with the present depth only adds to that count.
    if (above.depth + 1 > c.depth) {
        c.depth = above.depth + 1;
        c.deepestParents = 1;
    } else if (above.depth + 1 == c.depth) {
        ++c.deepestParents;
    }
}

PathCounts countsFromParents(const NodeData& d)
{
    if (d.parents.empty())
        return PathCounts();
    // Starts from zeros and not from the defaults, because the sums come from the parents alone.
    // The root's own single path would otherwise be counted on top of theirs.
    PathCounts c{0, 0, 0, 0};
    for (const Record* p : d.parents)
        addParentCounts(c, *p->node);
    return c;
}

// One parent linked to or unlinked from the node at the top of a recount.
struct LinkChange {
    // The parent must carry the same counts it had when its share was added, since that share is
    // worked out again from them and taken off.
    const NodeData* parent = nullptr;
    bool added = true;
};

// The node's counts moved by the one parent's share, so that linking or
// unlinking one of a node's many instances costs no walk of the others;
// nothing when only a walk can tell: the node has no other parent, a sum
// saturated, or the last of its deepest parents went.
std::optional<PathCounts> changedCounts(const NodeData& d, const LinkChange& change)
{
    const NodeData& above = *change.parent;
    const std::uint64_t share = saturatingSum(above.pathNodes, above.pathCount);
    // The link lists are already changed when this runs. A single parent after an addition means
    // the node was a root until now, and its root path has to be replaced, not added to. No parent
    // after a removal means it is a root again. Capped sums have lost their exact value, so no
    // share can be taken from them.
    if (d.parents.empty() || (change.added && d.parents.size() == 1) || d.pathCount >= kSaturated
        || d.pathNodes >= kSaturated || share >= kSaturated)
        return std::nullopt;
    PathCounts c{d.pathCount, d.pathNodes, d.depth, d.deepestParents};
    if (change.added) {
        addParentCounts(c, above);
        return c;
    }
    // The counts are unsigned, so subtracting a share larger than what is there would wrap to a
    // huge number. The full recount is used in that case.
    if (c.count < above.pathCount || c.nodes < share)
        return std::nullopt;
    // With 3 paths of 9 nodes in all, losing a parent that has 1 path of 2 nodes takes away a
    // share of 2 + 1 = 3 nodes and leaves 2 paths and 6 nodes.
    c.count -= above.pathCount;
    c.nodes -= share;
    // The decrement happens only for a parent at the deepest level. When the last of those goes,
    // the new depth depends on the remaining parents, which only countsFromParents looks at.
    if (above.depth + 1 == c.depth && --c.deepestParents == 0)
        return std::nullopt;
    return c;
}

// Brings the counts of the node and of everything below it in line with
// their parents' and the scene's sum with them; `change`, when given, is the
// one link above the node that changed since its counts were last right.
Recounted recount(Record* top, std::optional<LinkChange> change = std::nullopt)
{
    Scene& s = scene();
    Recounted out;
    // Parents come before children in this order, so each node reads counts that are already up to
    // date. The quick way serves the top node only: further down, several parents of one node may
    // have changed at once, not just a single link.
    for (Record* r : subtreeInOrder(top)) {
        NodeData& d = *r->node;
        std::optional<PathCounts> quick = r == top && change ? changedCounts(d, *change) : std::nullopt;
        const PathCounts c = quick ? *quick : countsFromParents(d);
        // Takes the node's old share out of the scene's sum and puts the new one in. The min keeps
        // the unsigned subtraction from wrapping when the sum was capped and is now smaller than
        // the share.
        s.dagPathNodes = saturatingSum(s.dagPathNodes - std::min(s.dagPathNodes, d.pathNodes), c.nodes);
        d.pathCount = c.count;
        d.pathNodes = c.nodes;
        d.depth = c.depth;
        d.deepestParents = c.deepestParents;
        out.deepest = std::max(out.deepest, c.depth);
        out.mostPaths = std::max(out.mostPaths, c.count);
    }
    return out;
}

// Each link is held once; it is looked for from the end, where an emptied
// scene's last children are.
template <typename List, typename Item>
void eraseLast(List& list, const Item& item)
{
    // A reverse iterator's base() points one past its element, so stepping on once before base()
    // gives the forward iterator to the match itself. Erasing near the end also moves few
    // elements. An item that is not in the list changes nothing.
    const auto at = std::find(list.rbegin(), list.rend(), item);
    if (at != list.rend())
        list.erase(std::next(at).base());
}

// Takes the link out of both lists but leaves the counts as they were, so a caller has to recount
// the child afterwards. The raised dagChanges makes the cached parent positions of pathsBefore out
// of date.
void unlinkRaw(const MObject& parent, const MObject& child)
{
    ++scene().dagChanges;
    // A node being removed drops its whole list at the end, not one child at a time.
    if (!nodeData(parent)->leaving)
        eraseLast(nodeData(parent)->children, child);
    eraseLast(nodeData(child)->parents, Access::record(parent));
}

// Why a node placed under parent would pass the DAG's bounds, when it would:
// the deepest level, the most paths of one node and the scene's path nodes
// it would make.
std::string dagRefusal(const std::string& child, const MObject& parent, std::uint64_t deepest,
    std::uint64_t pathNodes, std::uint64_t mostPaths = 0)
{
    // The bounds are tested in the order depth, paths, total, and the total is what remains when
    // the first two hold. Call this only once a bound is known to be broken, or the text will
    // blame the total.
    const std::string placing = "placing " + child + " under '" + Access::record(parent)->name + "' would ";
    if (deepest > kMaxDagDepth)
        return placing + "put a node " + std::to_string(deepest) + " levels deep, more than the limit of "
            + std::to_string(kMaxDagDepth) + " levels";
    if (mostPaths > kMaxInstancePaths)
        return placing + "give a node more than " + std::to_string(kMaxInstancePaths) + " instance paths";
    // A capped sum is only a lower limit, so it is put in words instead of being printed as if it
    // were exact.
    const std::string count = pathNodes >= kSaturated ? "more than 2^62" : std::to_string(pathNodes);
    return placing + "make the DAG's paths hold " + count + " nodes in all, more than the limit of "
        + std::to_string(kMaxDagPathNodes) + " (a node under several parents is counted on each of its paths)";
}

} // namespace

// Makes the link first, measures the result with recount and takes the link out again if a bound
// is passed, leaving the reason in dagRefusal. The caller must make sure that the child is not
// itself above the parent, which isDagAncestor can tell.
MStatus linkDag(const MObject& parent, const MObject& child, std::size_t position)
{
    Scene& s = scene();
    Lock lock(s.mutex);
    NodeData* p = nodeData(parent);
    NodeData* c = nodeData(child);
    if (!p || !c)
        return MS::kInvalidParameter;
    const std::uint64_t before = s.dagPathNodes;
    auto& children = p->children;
    // A position at or past the end appends. It places the child among its siblings only: the
    // parent always goes to the end of the child's own parent list, and that list decides the
    // order of the child's paths and their instance numbers.
    children.insert(position >= children.size() ? children.end() : children.begin() + static_cast<long>(position),
        child);
    c->parents.push_back(Access::record(parent));
    ++s.dagChanges;
    // Runs after both lists are changed, because changedCounts judges the case by the size of the
    // child's new parent list.
    const Recounted counted = recount(Access::record(child), LinkChange{p, true});
    // All three limits are inclusive. The deepest level and the path count come from the recounted
    // subtree, the node total from the whole scene.
    if (counted.deepest <= kMaxDagDepth && counted.mostPaths <= kMaxInstancePaths
        && s.dagPathNodes <= kMaxDagPathNodes) {
        s.dagRefusal.clear();
        return MS::kSuccess;
    }
    // The message is written while the link still stands, since s.dagPathNodes holds the refused
    // total only until the undo below.
    s.dagRefusal = dagRefusal(
        "'" + Access::record(child)->name + "'", parent, counted.deepest, s.dagPathNodes, counted.mostPaths);
    unlinkRaw(parent, child);
    recount(Access::record(child), LinkChange{p, false});
    // Puts back the sum saved at the start. If it reached the cap during the attempt, undoing the
    // link by subtraction would not lead back to the exact earlier value.
    s.dagPathNodes = before;
    return MS::kInsufficientMemory;
}

// Meant for a pair that is linked: the recount takes the parent's share off the child without
// checking that a link was really removed. A child that loses its last parent stays in the scene
// as a root.
void unlinkDag(const MObject& parent, const MObject& child)
{
    Lock lock(scene().mutex);
    if (!nodeData(parent) || !nodeData(child))
        return;
    unlinkRaw(parent, child);
    recount(Access::record(child), LinkChange{nodeData(parent), false});
}

// Walks upward from the node, so the cost depends on what lies above it and not on the size of the
// subtree below the ancestor. A node counts as its own ancestor, because the start is compared
// first. A null ancestor matches nothing and gives false.
bool isDagAncestor(const MObject& ancestor, const MObject& node)
{
    Lock lock(scene().mutex);
    const Record* wanted = Access::record(ancestor);
    const Record* start = Access::record(node);
    if (!start || !start->node)
        return false;
    // Each node once: a node under several parents is reached by many paths.
    std::unordered_set<const Record*> seen{start};
    std::vector<const Record*> pending{start};
    while (!pending.empty()) {
        const Record* r = pending.back();
        pending.pop_back();
        if (r == wanted)
            return true;
        for (const Record* p : r->node->parents)
            if (seen.insert(p).second)
                pending.push_back(p);
    }
    return false;
}

bool isDagParent(const MObject& parent, const MObject& child)
{
    Lock lock(scene().mutex);
    const NodeData* above = nodeData(parent);
    const NodeData* below = nodeData(child);
    if (!above || !below)
        return false;
    // A link is held on both sides, so searching either list gives the same answer and the shorter
    // one is taken. This matters for a group with thousands of children, or a shape with as many
    // instances.
    if (above->children.size() < below->parents.size())
        return std::find(above->children.begin(), above->children.end(), child) != above->children.end();
    const Record* wanted = Access::record(parent);
    return std::find(below->parents.begin(), below->parents.end(), wanted) != below->parents.end();
}

// Puts "Shape" between the stem and the number: "pSphere12" gives "pSphereShape12" and "persp"
// gives "perspShape". The result may be taken already; setNodeName makes it unique.
std::string shapeNameFor(const std::string& transformName)
{
    std::string stem = transformName;
    std::string digits;
    while (!stem.empty() && std::isdigit(static_cast<unsigned char>(stem.back()))) {
        digits.insert(digits.begin(), stem.back());
        stem.pop_back();
    }
    return stem + "Shape" + digits;
}

// The node is made in a fixed order: checks, a transform for a parentless shape, the plug-in's
// object, the record with a temporary name, the DAG link, postConstructor, the wanted name, and
// last the event. Later steps use what earlier ones set up, so they should not be moved lightly.
MObject createNodeOfType(const std::string& typeName, const std::string& name, const MObject& parent,
    MStatus* status)
{
    Scene& s = scene();
    Lock lock(s.mutex);
    std::shared_ptr<NodeType> type = findType(typeName);
    if (!type)
        return answer(status, MS::kInvalidParameter, MObject());
    // A parent is accepted only for a DAG type and only when it is a transform. Nodes outside the
    // DAG have to be made with a null parent.
    if (!parent.isNull() && (!type->dag || !nodeData(parent) || !parent.hasFn(MFn::kTransform)))
        return answer(status, MS::kInvalidParameter, MObject());

    // A node given a parent is checked against the DAG's bounds before it is made.
    if (!parent.isNull()) {
        const NodeData* above = nodeData(parent);
        // A new node has no children, so its effect is known in advance. Under a parent with 2
        // paths of 6 nodes in all it adds 6 + 2 = 8 path nodes at one level more. Its path count
        // equals the parent's, which is within the limit already, so only depth and total are
        // tested.
        const std::uint64_t deepest = above->depth + 1;
        const std::uint64_t pathNodes =
            saturatingSum(s.dagPathNodes, saturatingSum(above->pathNodes, above->pathCount));
        if (deepest > kMaxDagDepth || pathNodes > kMaxDagPathNodes) {
            s.dagRefusal = dagRefusal("a new " + typeName, parent, deepest, pathNodes);
            return answer(status, MS::kInsufficientMemory, MObject());
        }
    }
    MObject transform = parent;
    std::string nodeName = name;
    if (type->shape && parent.isNull()) {
        MStatus made;
        // The recursive call gives the shape a transform of its own, which is announced as a node
        // before the shape is. An explicit name goes to the shape; without one the shape is named
        // after the name the transform really got.
        transform = createNodeOfType("transform", uniqueName(typeName + "1"), MObject(), &made);
        if (!made)
            return answer(status, made, MObject());
        if (nodeName.empty())
            nodeName = shapeNameFor(Access::record(transform)->name);
    }

    MPxNode* user = nullptr;
    if (type->creator) {
        user = static_cast<MPxNode*>(type->creator());
        // The creator makes the plug-in's object and may return null, which ends the call before
        // any record for this node exists. Otherwise the node owns the object, and removeNode
        // deletes it.
        if (!user)
            return answer(status, MS::kFailure, MObject());
    }
    // Works on a copy of the type's kinds, so marking this node as a plug-in node does not alter
    // the type that other nodes share.
    std::vector<MFn::Type> fns = type->fns;
    if (user)
        fns.push_back(MFn::kPluginDependNode);
    MObject node = Access::makeObject(type->fn, fns, type->name);
    Record* record = Access::record(node);
    record->node = std::make_shared<NodeData>();
    record->node->type = type;
    record->node->user = user;
    // A temporary name from the type, such as "mesh1", so that the node can be found by name from
    // the moment it is in the list, before the caller's name is applied.
    record->name = uniqueName(typeName + "1");
    s.nodes.push_back(node);
    noteNamed(record);
    if (type->dag) {
        // A new root; under its parent, its paths are those of the parent (checked above).
        s.dagPathNodes = saturatingSum(s.dagPathNodes, 1);
        if (!transform.isNull())
            linkDag(transform, node);
    }
    if (user) {
        // The object learns its own handle only here, after its constructor has returned.
        // thisMObject is null inside the constructor, so set-up that needs the node belongs in
        // postConstructor.
        Access::setSelf(*user, node);
        user->postConstructor();
    }
    // The host names a new node after making it, so the node hears its name
    // change (a name with '#' is kept as given until the node is renamed).
    if (!nodeName.empty())
        setNodeName(node, nodeName);
    // Sent last, so listeners find the node linked to its parent and already carrying its final
    // name.
    fireNodeAdded(node);
    return answer(status, MS::kSuccess, node);
}

MStatus removeNode(const MObject& node)
{
    Scene& s = scene();
    NodeData* data = nodeData(node);
    // The valid flag makes a second removal fail instead of freeing the plug-in object twice.
    // clearScene and the recursion below can both come to the same child.
    if (!data || !Access::record(node)->valid)
        return MS::kInvalidParameter;
    // These callbacks run before this call takes the lock and before anything is undone, so a
    // plug-in still sees the node with its name, parents, children and connections.
    for (const Callback& cb : callbacksOf(Callback::Kind::PreRemoval, node))
        invoke(cb, [&] {
            MObject n = node;
            reinterpret_cast<MNodeMessage::MNodeFunction>(cb.function)(n, cb.clientData);
        });
    Lock lock(s.mutex);
    // Children go with their only parent, as the host deletes a transform's shapes.
    const std::vector<MObject> children = data->children;
    // While this is set, unlinkRaw leaves the node's child list alone. Removing many children
    // would otherwise search and shift that list once for each of them; it is cleared in one go
    // after the loop.
    data->leaving = true;
    for (const MObject& child : children) {
        // A child with other parents is an instance and only loses this link. The rest go down
        // with the node, through the same function, so their own callbacks and connections are
        // dealt with too.
        if (nodeData(child)->parents.size() == 1)
            removeNode(child);
        else
            unlinkDag(node, child);
    }
    data->children.clear();
    data->leaving = false;
    // While a New or Open empties the scene the plug-ins hear the scene
    // message, not one removal per node.
    if (!s.emptying)
        fireNodeRemoved(node);
    // Loops over a copy, because unlinkDag erases from data->parents as it goes.
    for (Record* parent : std::vector<Record*>(data->parents))
        unlinkDag(wrap(parent), node);
    // Connections are dropped while the record still counts as valid and the plug-in's object
    // still exists.
    for (const Connection& c : connectionsTouching(node))
        disconnectPlugs(c.source, c.destination);
    // Searched from the end: an emptied scene goes from its last node back.
    eraseLast(s.nodes, node);
    Record* record = Access::record(node);
    noteUnnamed(record);
    // With its parents gone the node counts as a root, so this takes off what is left of its share
    // in the scene's total.
    if (data->type->dag)
        s.dagPathNodes -= std::min(s.dagPathNodes, data->pathNodes);
    // Handles held elsewhere keep the record itself in memory, so it is marked and not freed.
    // MDagPath::isValid, for example, reads this flag to notice that a node on its path is gone.
    record->valid = false;
    record->alive = false;
    MPxNode* user = data->user;
    // The pointer is cleared before the delete, so code run from the plug-in's destructor that
    // asks for the user node gets null and not an object that is half destroyed.
    data->user = nullptr;
    delete user;
    return MS::kSuccess;
}

MStatus setNodeName(const MObject& node, const std::string& name)
{
    Record* record = Access::record(node);
    if (!nodeData(node) || name.empty())
        return MS::kInvalidParameter;
    std::string previous;
    {
        Lock lock(scene().mutex);
        // Renaming a node to the name it has succeeds without an event, and the name is not seen
        // as taken by the node itself.
        if (record->name == name)
            return MS::kSuccess;
        previous = record->name;
        // The old name is freed before a new one is sought, so it may be given out again. If
        // another node holds "pCube", renaming "pCube1" to "pCube" finds number 1 free and the
        // node ends up as "pCube1" once more. The callbacks below still run in that case.
        noteUnnamed(record);
        record->name = uniqueName(name);
        noteNamed(record);
    }
    // Called after this function's own lock is released, with the new name in place: the callback
    // receives the old name as its argument and can read the new one from the node.
    for (const Callback& cb : callbacksOf(Callback::Kind::NameChanged, node))
        invoke(cb, [&] {
            MObject n = node;
            reinterpret_cast<MNodeMessage::MNodeStringFunction>(cb.function)(n, MString(previous.c_str()),
                cb.clientData);
        });
    return MS::kSuccess;
}

namespace {

// Every path to the node, in the host's order: by the node's parents in
// order, then by theirs. Walked up without recursion; the DAG's bounds keep
// the paths' size in check.
void allPaths(const MObject& node, std::vector<std::vector<MObject>>& out)
{
    // A handle that is no node leaves the output as it was, so the list stays empty for the caller
    // to report.
    if (!nodeData(node))
        return;
    // The nodes from the one asked for up to the current one, and the next
    // parent to take at each.
    std::vector<std::pair<const Record*, std::size_t>> upward{{Access::record(node), 0}};
    while (!upward.empty()) {
        const Record* r = upward.back().first;
        const std::vector<Record*>& parents = r->node->parents;
        // Reaching a node without parents completes one path. The stack runs from the asked node
        // up to the root, so it is copied in reverse. For a node whose parents are the roots A and
        // B, in that order, the paths come out as A's first and B's second.
        if (parents.empty()) {
            std::vector<MObject> path;
            path.reserve(upward.size());
            for (auto it = upward.rbegin(); it != upward.rend(); ++it)
                path.push_back(wrap(const_cast<Record*>(it->first)));
            out.push_back(std::move(path));
        }
        const std::size_t next = upward.back().second;
        if (next < parents.size()) {
            // Advances the index before pushing, as the push may move the vector and with it the
            // entry being changed.
            ++upward.back().second;
            upward.emplace_back(parents[next], 0);
            continue;
        }
        upward.pop_back();
    }
}

// The path through every node's first parent.
std::vector<MObject> firstPath(const MObject& node)
{
    std::vector<MObject> path;
    // Always takes parent number 0, which makes this the same path that allPaths lists first, the
    // one with instance number 0. A null handle gives an empty path.
    for (Record* r = Access::record(node); r && r->node; r = r->node->parents.empty() ? nullptr : r->node->parents.front())
        path.push_back(wrap(r));
    std::reverse(path.begin(), path.end());
    return path;
}

} // namespace

// A name that starts with '|' is checked link by link from a root. Any other form is settled by
// the part after its last '|', which is enough because node names are unique in the scene. An
// unknown name gives a null handle.
MObject nodeByName(const std::string& name)
{
    Scene& s = scene();
    Lock lock(s.mutex);
    auto named = [&](const std::string& leaf) -> Record* {
        const auto found = s.nodesByName.find(leaf);
        return found == s.nodesByName.end() ? nullptr : found->second;
    };
    if (!name.empty() && name[0] == '|') {
        // Down from a root, each name a child of the one before.
        Record* at = nullptr;
        for (std::size_t from = 1;;) {
            const std::size_t bar = name.find('|', from);
            Record* r = named(name.substr(from, bar == std::string::npos ? std::string::npos : bar - from));
            if (!r || !r->node->type->dag)
                return MObject();
            const std::vector<Record*>& parents = r->node->parents;
            // The first name has to be a root, and each later one must have the node before it
            // among its parents. For "|persp|perspShape", persp may have no parent and perspShape
            // must list persp.
            if (at ? std::find(parents.begin(), parents.end(), at) == parents.end() : !parents.empty())
                return MObject();
            at = r;
            if (bar == std::string::npos)
                return wrap(at);
            from = bar + 1;
        }
    }
    const std::string leaf = name.substr(name.rfind('|') == std::string::npos ? 0 : name.rfind('|') + 1);
    return wrap(named(leaf));
}

// Reads "node.attr[index].child" in two passes: the text is first cut into segments, then the last
// segment picks the attribute and every segment is matched against that attribute's chain of
// parents.
MPlug plugByName(const std::string& name, MStatus* status)
{
    const std::size_t dot = name.find('.');
    if (dot == std::string::npos)
        return answer(status, MS::kInvalidParameter, MPlug());
    MObject node = nodeByName(name.substr(0, dot));
    NodeData* data = nodeData(node);
    if (!data)
        return answer(status, MS::kInvalidParameter, MPlug());
    // Segments "attr" or "attr[index]", from the top attribute down.
    std::vector<std::pair<std::string, int>> segments;
    std::size_t at = dot + 1;
    // The bound includes name.size(), so a name that ends in a dot yields an empty last segment
    // instead of silently losing the dot. It also means that there is at least one segment when
    // the loop ends.
    while (at <= name.size()) {
        std::size_t next = name.find('.', at);
        std::string segment = name.substr(at, next == std::string::npos ? std::string::npos : next - at);
        int index = -1;
        const std::size_t open = segment.find('[');
        if (open != std::string::npos) {
            const std::size_t close = segment.find(']', open);
            // An unclosed bracket and an empty "[]" are refused here. std::stoi throws when no
            // number can be read or when it is too large for an int, and the catch turns both into
            // a failed status.
            if (close == std::string::npos || close == open + 1)
                return answer(status, MS::kInvalidParameter, MPlug());
            try {
                index = std::stoi(segment.substr(open + 1, close - open - 1));
            } catch (...) {
                return answer(status, MS::kInvalidParameter, MPlug());
            }
            if (index < 0)
                return answer(status, MS::kInvalidParameter, MPlug());
            segment = segment.substr(0, open);
        }
        segments.emplace_back(segment, index);
        if (next == std::string::npos)
            break;
        at = next + 1;
    }
    // Parents may be left out of the text because only the last name is looked up on the node. A
    // level that is not named keeps the index -1.
    MObject attribute = findAttribute(*data, segments.back().first);
    if (attribute.isNull())
        return answer(status, MS::kInvalidParameter, MPlug());
    const std::vector<Record*> chain = attributeChain(Access::record(attribute));
    std::vector<int> indices(chain.size(), -1);
    // "iog[0].og[1].gid" has the chain instObjGroups, objectGroups, objectGroupId and gives the
    // indices 0, 1, -1. A segment that matches no attribute of the chain, or an index on one that
    // is not an array, fails the whole name.
    for (const auto& [segmentName, index] : segments) {
        bool matched = false;
        for (std::size_t i = 0; i < chain.size(); ++i) {
            const AttributeData* a = chain[i]->attribute.get();
            if (a->longName == segmentName || a->shortName == segmentName) {
                if (index >= 0 && !a->array)
                    return answer(status, MS::kInvalidParameter, MPlug());
                indices[i] = index;
                matched = true;
            }
        }
        if (!matched)
            return answer(status, MS::kInvalidParameter, MPlug());
    }
    return answer(status, MS::kSuccess, Access::makePlug(node, attribute, indices));
}

// --- Built-in types --------------------------------------------------------------------------------

namespace {

// Collects one built-in type through chained calls. Nothing reaches the scene until done() is
// called, and a builder dropped before that leaves no trace. angular() and many() act on the
// attribute added last, so they must directly follow it.
struct TypeBuilder {
    std::shared_ptr<NodeType> type;

    TypeBuilder(const std::string& name, MFn::Type fn, std::vector<MFn::Type> fns, bool dag = false,
        bool shape = false)
        : type(std::make_shared<NodeType>())
    {
        // The base kinds are added to those passed in: every type is a dependency node, and DAG
        // nodes and shapes get their kinds on top. The filters of the iterators and the checks
        // with hasFn rely on them.
        type->name = name;
        type->fn = fn;
        type->fns = std::move(fns);
        type->fns.push_back(MFn::kDependencyNode);
        if (dag)
            type->fns.push_back(MFn::kDagNode);
        if (shape)
            type->fns.push_back(MFn::kShape);
        type->builtin = true;
        type->dag = dag;
        type->shape = shape;
        // The common attributes are added first, so "message" has index 0 on every built-in type
        // and the attributes of a single type come after the shared ones.
        add(MFnMessageAttribute().create("message", "msg"));
        // What every node of the host has; scene files set them on default nodes.
        number("caching", "cch", MFnNumericData::kBoolean, 0.0);
        number("frozen", "fzn", MFnNumericData::kBoolean, 0.0);
        number("isHistoricallyInteresting", "ihi", MFnNumericData::kByte, 2.0);
        enumeration("nodeState", "nds", 0, {"normal", "passThrough", "blocking", "internallyDisabled", "waiting"});
        text("binMembership", "bnm", "");
        if (dag) {
            add(MFnNumericAttribute().create("visibility", "v", MFnNumericData::kBoolean, 1.0));
            number("template", "tmp", MFnNumericData::kBoolean, 0.0);
            number("intermediateObject", "io", MFnNumericData::kBoolean, 0.0);
            // Set membership of each instance, whole ("instObjGroups[i]") or by
            // components ("instObjGroups[i].objectGroups[k]": the faces in
            // "objectGrpCompList", the group's id and the set's colour fed in).
            MFnNumericAttribute numeric;
            MObject id = numeric.create("objectGroupId", "gid", MFnNumericData::kInt, 0.0);
            MObject color = numeric.create("objectGrpColor", "gco", MFnNumericData::kShort, -1.0);
            MObject faces = MFnTypedAttribute().create("objectGrpCompList", "gcl", MFnData::kComponentList);
            MFnCompoundAttribute compound;
            MObject groups = compound.create("objectGroups", "og");
            compound.addChild(faces);
            compound.addChild(id);
            compound.addChild(color);
            compound.setArray(true);
            // create() attaches the function set to the new attribute, so addChild and setArray
            // now act on the outer compound. Every call meant for "objectGroups" has to be made
            // before this line.
            MObject instances = compound.create("instObjGroups", "iog");
            compound.addChild(groups);
            compound.setArray(true);
            add(instances);
        }
    }

    // The order of the add calls is the order of the attributes, and with it their index in the
    // attribute(index) methods.
    TypeBuilder& add(const MObject& attribute)
    {
        attributeData(attribute)->ownerType = type->name;
        type->attributes.push_back(attribute);
        return *this;
    }
    // The default is passed as a double whatever the kind: 1.0 stands for true on a boolean and
    // 8.0 for 8 on an int.
    TypeBuilder& number(const char* longName, const char* shortName, MFnNumericData::Type kind, double value)
    {
        return add(MFnNumericAttribute().create(longName, shortName, kind, value));
    }
    TypeBuilder& triple(const char* longName, const char* shortName, double value, bool color = false)
    {
        MFnNumericAttribute fn;
        MObject a = color ? fn.createColor(longName, shortName)
                          : fn.create(longName, shortName, MFnNumericData::k3Double, value);
        // createColor takes no default, so the value is set here for both forms, on all three
        // components.
        fn.setDefault(value, value, value);
        return add(a);
    }
    TypeBuilder& color(const char* longName, const char* shortName, double r, double g, double b)
    {
        MFnNumericAttribute fn;
        MObject a = fn.createColor(longName, shortName);
        fn.setDefault(static_cast<float>(r), static_cast<float>(g), static_cast<float>(b));
        return add(a);
    }
    // A compound of named numeric children ("translate" of "translateX", ...).
    TypeBuilder& group(const char* longName, const char* shortName, MFnNumericData::Type kind,
        std::vector<std::pair<std::string, std::string>> names, std::vector<double> values)
    {
        // Expects two or three names and at least as many values. With two children the pair form
        // of create is used; in every other case three are read.
        MFnNumericAttribute fn;
        std::vector<MObject> children;
        for (std::size_t i = 0; i < names.size(); ++i)
            children.push_back(fn.create(names[i].first.c_str(), names[i].second.c_str(), kind, values[i]));
        MObject a = children.size() == 2 ? fn.create(longName, shortName, children[0], children[1])
                                         : fn.create(longName, shortName, children[0], children[1], children[2]);
        return add(a);
    }
    TypeBuilder& enumeration(const char* longName, const char* shortName, short value,
        std::vector<const char*> fields)
    {
        MFnEnumAttribute fn;
        MObject a = fn.create(longName, shortName, value);
        // A field's value is its position in the list, so for nodeState "normal" is 0 and
        // "waiting" is 4. Putting a field in the middle would change the meaning of the numbers
        // after it.
        for (std::size_t i = 0; i < fields.size(); ++i)
            fn.addField(fields[i], static_cast<short>(i));
        return add(a);
    }
    TypeBuilder& text(const char* longName, const char* shortName, const char* value)
    {
        MObject data = MFnStringData().create(value);
        return add(MFnTypedAttribute().create(longName, shortName, MFnData::kString, data));
    }
    TypeBuilder& message(const char* longName, const char* shortName, bool array = false)
    {
        MFnMessageAttribute fn;
        MObject a = fn.create(longName, shortName);
        if (array)
            fn.setArray(true);
        return add(a);
    }
    // Makes the last attribute added (and its children) an angle: radians
    // here, the scene's angle unit in MEL and scene files.
    TypeBuilder& angular()
    {
        // Children are marked as well, since each can be read and set by its own plug: after the
        // group "rotate" this marks rotate, rotateX, rotateY and rotateZ.
        AttributeData* a = attributeData(type->attributes.back());
        a->angle = true;
        for (const MObject& child : a->children)
            attributeData(child)->angle = true;
        return *this;
    }
    // Makes the last attribute added an array ("shaders[i]", ...).
    TypeBuilder& many()
    {
        attributeData(type->attributes.back())->array = true;
        return *this;
    }
    TypeBuilder& typed(const char* longName, const char* shortName, MFnData::Type kind)
    {
        return add(MFnTypedAttribute().create(longName, shortName, kind));
    }
    // A compound of the given children, an array when asked.
    TypeBuilder& compound(const char* longName, const char* shortName, std::vector<MObject> children, bool array)
    {
        MFnCompoundAttribute fn;
        MObject a = fn.create(longName, shortName);
        for (const MObject& child : children)
            fn.addChild(child);
        fn.setArray(array);
        return add(a);
    }
    // Publishes the type under its name and replaces an earlier type that had it. The map then
    // shares ownership, so the builder can go out of scope.
    void done() { scene().types[type->name] = type; }
};

// The position is the value of the enum, "xyz" being 0 and "zyx" 5. Transforms and instancers
// share the list, so their numbers mean the same order.
const std::vector<const char*> kRotateOrders = {"xyz", "yzx", "zxy", "xzy", "yxz", "zyx"};

// The Lambert family's shared attributes.
TypeBuilder& lambertAttributes(TypeBuilder& b)
{
    using N = MFnNumericData;
    // Returns the builder it was given, so that blinn and phong can go on adding their own
    // attributes after the shared ones.
    return b.color("color", "c", 0.5, 0.5, 0.5)
        .color("transparency", "it", 0.0, 0.0, 0.0)
        .color("ambientColor", "ac", 0.0, 0.0, 0.0)
        .color("incandescence", "ic", 0.0, 0.0, 0.0)
        .number("diffuse", "dc", N::kFloat, 0.8)
        .number("translucence", "tc", N::kFloat, 0.0)
        .group("normalCamera", "n", N::kFloat, {{"normalCameraX", "nx"}, {"normalCameraY", "ny"}, {"normalCameraZ", "nz"}},
            {0.0, 0.0, 0.0})
        .color("outColor", "oc", 0.0, 0.0, 0.0)
        .color("outTransparency", "ot", 0.0, 0.0, 0.0);
}

TypeBuilder& textureAttributes(TypeBuilder& b)
{
    using N = MFnNumericData;
    return b.group("uvCoord", "uv", N::kFloat, {{"uCoord", "u"}, {"vCoord", "v"}}, {0.0, 0.0})
        .color("defaultColor", "dc", 0.5, 0.5, 0.5)
        .color("colorGain", "cg", 1.0, 1.0, 1.0)
        .color("colorOffset", "co", 0.0, 0.0, 0.0)
        .number("alphaGain", "ag", N::kFloat, 1.0)
        .number("alphaOffset", "ao", N::kFloat, 0.0)
        .number("invert", "i", N::kBoolean, 0.0)
        .color("outColor", "oc", 0.0, 0.0, 0.0)
        .number("outAlpha", "oa", N::kFloat, 0.0);
}

// What a 2D placement feeds a file texture, on both ends ("coverage" ... "vertexCameraOne").
TypeBuilder& placementAttributes(TypeBuilder& b)
{
    using N = MFnNumericData;
    return b.group("coverage", "c", N::kFloat, {{"coverageU", "cu"}, {"coverageV", "cv"}}, {1.0, 1.0})
        .group("translateFrame", "tf", N::kFloat, {{"translateFrameU", "tfu"}, {"translateFrameV", "tfv"}}, {0.0, 0.0})
        .number("rotateFrame", "rf", N::kFloat, 0.0)
        .angular()
        .number("mirrorU", "mu", N::kBoolean, 0.0)
        .number("mirrorV", "mv", N::kBoolean, 0.0)
        .number("stagger", "s", N::kBoolean, 0.0)
        .number("wrapU", "wu", N::kBoolean, 1.0)
        .number("wrapV", "wv", N::kBoolean, 1.0)
        .group("repeatUV", "re", N::kFloat, {{"repeatU", "reu"}, {"repeatV", "rev"}}, {1.0, 1.0})
        .group("offset", "of", N::kFloat, {{"offsetU", "ofu"}, {"offsetV", "ofv"}}, {0.0, 0.0})
        .group("noiseUV", "n", N::kFloat, {{"noiseU", "nu"}, {"noiseV", "nv"}}, {0.0, 0.0})
        .group("vertexUvOne", "vt1", N::kFloat, {{"vertexUvOneU", "t1u"}, {"vertexUvOneV", "t1v"}}, {0.0, 0.0})
        .group("vertexUvTwo", "vt2", N::kFloat, {{"vertexUvTwoU", "t2u"}, {"vertexUvTwoV", "t2v"}}, {0.0, 0.0})
        .group("vertexUvThree", "vt3", N::kFloat, {{"vertexUvThreeU", "t3u"}, {"vertexUvThreeV", "t3v"}}, {0.0, 0.0})
        .group("vertexCameraOne", "vc1", N::kFloat,
            {{"vertexCameraOneX", "c1x"}, {"vertexCameraOneY", "c1y"}, {"vertexCameraOneZ", "c1z"}}, {0.0, 0.0, 0.0});
}

// The attributes of every set: its members, how it shows and what it may hold.
TypeBuilder& setAttributes(TypeBuilder& b)
{
    using N = MFnNumericData;
    b.message("dagSetMembers", "dsm", true).message("dnSetMembers", "dnsm", true);
    // Finds the two member lists by their place at the end of the attributes, so they must be the
    // last two added at this point. Another attribute put between the message calls and these
    // lines would get the flag in their stead. Counting from the end also makes it work after a
    // type's own attributes.
    attributeData(b.type->attributes[b.type->attributes.size() - 2])->acceptsAnySource = true;
    attributeData(b.type->attributes.back())->acceptsAnySource = true;
    return b.number("memberWireframeColor", "mwc", N::kShort, -1.0)
        .text("annotation", "an", "")
        .number("isLayer", "il", N::kBoolean, 0.0)
        .number("verticesOnlySet", "vo", N::kBoolean, 0.0)
        .number("edgesOnlySet", "eo", N::kBoolean, 0.0)
        .number("facetsOnlySet", "fo", N::kBoolean, 0.0)
        .number("editPointsOnlySet", "epo", N::kBoolean, 0.0)
        .number("renderableOnlySet", "ro", N::kBoolean, 0.0)
        .message("groupNodes", "gn", true)
        .message("partition", "pa");
}

// A compound array of message pairs (the light linker's "link[i].light", ...).
MObject messagePairs(const char* longName, const char* shortName, std::pair<const char*, const char*> first,
    std::pair<const char*, const char*> second)
{
    // fn stays attached to the compound while the children come from temporary function sets, so
    // addChild and setArray both reach the compound.
    MFnCompoundAttribute fn;
    MObject a = fn.create(longName, shortName);
    fn.addChild(MFnMessageAttribute().create(first.first, first.second));
    fn.addChild(MFnMessageAttribute().create(second.first, second.second));
    fn.setArray(true);
    return a;
}

MObject numberPair(const char* longName, const char* shortName, std::pair<const char*, const char*> x,
    std::pair<const char*, const char*> y)
{
    MFnNumericAttribute fn;
    // The inner create calls run before the outer one, so both children exist when the pair is
    // made from them.
    return fn.create(longName, shortName, fn.create(x.first, x.second, MFnNumericData::kFloat, 0.0),
        fn.create(y.first, y.second, MFnNumericData::kFloat, 0.0));
}

void buildTypes()
{
    using N = MFnNumericData;
    TypeBuilder("transform", MFn::kTransform, {}, true)
        .group("translate", "t", N::kDouble, {{"translateX", "tx"}, {"translateY", "ty"}, {"translateZ", "tz"}},
            {0.0, 0.0, 0.0})
        .group("rotate", "r", N::kDouble, {{"rotateX", "rx"}, {"rotateY", "ry"}, {"rotateZ", "rz"}}, {0.0, 0.0, 0.0})
        .angular()
        .group("scale", "s", N::kDouble, {{"scaleX", "sx"}, {"scaleY", "sy"}, {"scaleZ", "sz"}}, {1.0, 1.0, 1.0})
        .enumeration("rotateOrder", "ro", 0, kRotateOrders)
        .group("rotatePivot", "rp", N::kDouble, {{"rotatePivotX", "rpx"}, {"rotatePivotY", "rpy"}, {"rotatePivotZ", "rpz"}},
            {0.0, 0.0, 0.0})
        .group("rotatePivotTranslate", "rpt", N::kDouble,
            {{"rotatePivotTranslateX", "rptx"}, {"rotatePivotTranslateY", "rpty"}, {"rotatePivotTranslateZ", "rptz"}},
            {0.0, 0.0, 0.0})
        .group("scalePivot", "sp", N::kDouble, {{"scalePivotX", "spx"}, {"scalePivotY", "spy"}, {"scalePivotZ", "spz"}},
            {0.0, 0.0, 0.0})
        .group("scalePivotTranslate", "spt", N::kDouble,
            {{"scalePivotTranslateX", "sptx"}, {"scalePivotTranslateY", "spty"}, {"scalePivotTranslateZ", "sptz"}},
            {0.0, 0.0, 0.0})
        // The local matrix as a plug, for what takes a transform by it (an
        // instancer's prototypes); its value is not held here.
        .typed("matrix", "m", MFnData::kMatrix)
        .done();
    TypeBuilder("camera", MFn::kCamera, {}, true, true)
        .number("focalLength", "fl", N::kDouble, 35.0)
        .number("nearClipPlane", "ncp", N::kDouble, 0.1)
        .number("farClipPlane", "fcp", N::kDouble, 10000.0)
        .group("cameraAperture", "cap", N::kDouble,
            {{"horizontalFilmAperture", "hfa"}, {"verticalFilmAperture", "vfa"}}, {1.41732, 0.94488})
        .group("filmOffset", "fio", N::kDouble, {{"horizontalFilmOffset", "hfo"}, {"verticalFilmOffset", "vfo"}},
            {0.0, 0.0})
        .number("shakeEnabled", "se", N::kBoolean, 0.0)
        .number("horizontalShake", "hs", N::kDouble, 0.0)
        .number("verticalShake", "vs", N::kDouble, 0.0)
        .enumeration("filmFit", "ff", 0, {"fill", "horizontal", "vertical", "overscan"})
        .number("cameraScale", "cs", N::kDouble, 1.0)
        .number("centerOfInterest", "coi", N::kDouble, 5.0)
        .number("fStop", "fs", N::kDouble, 5.6)
        .number("focusDistance", "fd", N::kDouble, 5.0)
        .number("depthOfField", "dof", N::kBoolean, 0.0)
        .number("orthographic", "o", N::kBoolean, 0.0)
        .number("orthographicWidth", "ow", N::kDouble, 30.0)
        .number("renderable", "rnd", N::kBoolean, 1.0)
        .text("imageName", "imn", "")
        .text("depthName", "den", "")
        .text("maskName", "man", "")
        .text("homeCommand", "hc", "")
        .group("tumblePivot", "tp", N::kDouble, {{"tumblePivotX", "tpx"}, {"tumblePivotY", "tpy"}, {"tumblePivotZ", "tpz"}},
            {0.0, 0.0, 0.0})
        .number("displayResolution", "dr", N::kBoolean, 0.0)
        .done();
    // Kept in a variable and not as one chained expression, since the geometry attributes further
    // down need a helper before done() can register the type.
    TypeBuilder mesh("mesh", MFn::kMesh, {}, true, true);
    mesh
        .message("inMesh", "i")
        .message("outMesh", "o")
        .number("displaySmoothMesh", "dsm", N::kInt, 0.0)
        .number("smoothLevel", "lev", N::kInt, 2.0)
        .number("renderSmoothLevel", "rsl", N::kInt, 2.0)
        .number("useSmoothPreviewForRender", "uspr", N::kBoolean, 1.0)
        .number("osdVertBoundary", "ovb", N::kInt, 1.0)
        .number("osdFvarBoundary", "ofb", N::kInt, 2.0)
        .number("osdFvarPropagateCorners", "ofc", N::kBoolean, 0.0)
        .number("osdSmoothTriangles", "ost", N::kBoolean, 0.0)
        .number("osdCreaseMethod", "ocr", N::kInt, 0.0)
        .text("currentUVSet", "cuvs", "map1")
        .text("displayColorChannel", "dcc", "Ambient+Diffuse")
        .number("visibleInReflections", "vir", N::kBoolean, 0.0)
        .number("visibleInRefractions", "vif", N::kBoolean, 0.0)
        .number("castsShadows", "csh", N::kBoolean, 1.0)
        .number("receiveShadows", "rcsh", N::kBoolean, 1.0)
        .number("primaryVisibility", "vis", N::kBoolean, 1.0)
        .number("doubleSided", "ds", N::kBoolean, 1.0)
        .number("backfaceCulling", "bck", N::kInt, 0.0)
        .group("uvPivot", "pv", N::kDouble, {{"uvPivotX", "pvx"}, {"uvPivotY", "pvy"}}, {0.0, 0.0});
    {
        // A mesh saved without history holds its own points, edges, faces,
        // normals and uv points ("vrts", "edge", "face", "normals", "uvSetPoints").
        MFnNumericAttribute numeric;
        MFnCompoundAttribute compound;
        // Builds an array of number compounds, such as "vrts[i].vrtx". The compound function set
        // is shared by all calls and moves on to the new attribute with each create, so one
        // compound must be complete before the next is begun.
        auto numbers = [&](const char* longName, const char* shortName,
                           std::vector<std::pair<const char*, const char*>> children, MFnNumericData::Type kind) {
            MObject a = compound.create(longName, shortName);
            for (const auto& [childLong, childShort] : children)
                compound.addChild(numeric.create(childLong, childShort, kind, 0.0));
            compound.setArray(true);
            return a;
        };
        mesh.add(numbers("vrts", "vt", {{"vrtx", "vx"}, {"vrty", "vy"}, {"vrtz", "vz"}}, N::kFloat))
            .add(numbers("edge", "ed", {{"edg1", "e1"}, {"edg2", "e2"}, {"edgh", "eh"}}, N::kInt))
            .add(numbers("normals", "n", {{"normalx", "nx"}, {"normaly", "ny"}, {"normalz", "nz"}}, N::kFloat))
            .add(numbers("pnts", "pt", {{"pntx", "px"}, {"pnty", "py"}, {"pntz", "pz"}}, N::kFloat))
            .typed("face", "fc", MFnData::kInvalid)
            .many();
        // The mesh's uv sets by name and points, as "uvSet[i].uvSetName".
        MObject name = MFnTypedAttribute().create("uvSetName", "uvsn", MFnData::kString, MFnStringData().create("map1"));
        // An array inside an array: "uvSet[0].uvSetPoints[3].uvSetPointsU" needs an index on each
        // of the two upper levels, and its plug has the indices 0, 3, -1.
        MObject points = numbers("uvSetPoints", "uvsp", {{"uvSetPointsU", "uvspu"}, {"uvSetPointsV", "uvspv"}}, N::kFloat);
        mesh.compound("uvSet", "uvst", {name, points}, true);
        mesh.done();
    }
    // NURBS surfaces: the surface comes from the creator feeding "create"
    // (or is the shape's own); the tessellation settings a renderer reads.
    TypeBuilder("nurbsSurface", MFn::kNurbsSurface, {}, true, true)
        .message("create", "cr")
        .message("worldSpace", "ws")
        .number("explicitTessellationAttributes", "eta", N::kBoolean, 1.0)
        .number("modeU", "mu", N::kInt, 3.0)
        .number("modeV", "mv", N::kInt, 3.0)
        .number("numberU", "nu", N::kInt, 3.0)
        .number("numberV", "nv", N::kInt, 3.0)
        .number("edgeSwap", "es", N::kBoolean, 0.0)
        .number("smoothEdge", "ues", N::kBoolean, 0.0)
        .number("smoothEdgeRatio", "sdr", N::kDouble, 0.99)
        .number("curvatureTolerance", "cvto", N::kInt, 2.0)
        .number("castsShadows", "csh", N::kBoolean, 1.0)
        .number("receiveShadows", "rcsh", N::kBoolean, 1.0)
        .number("primaryVisibility", "vis", N::kBoolean, 1.0)
        .number("visibleInReflections", "vir", N::kBoolean, 1.0)
        .number("visibleInRefractions", "vif", N::kBoolean, 1.0)
        .number("doubleSided", "ds", N::kBoolean, 1.0)
        .done();
    TypeBuilder("makeNurbSphere", MFn::kDependencyNode, {})
        .number("radius", "r", N::kDouble, 1.0)
        .number("sections", "s", N::kInt, 8.0)
        .number("spans", "nsp", N::kInt, 4.0)
        .number("degree", "d", N::kInt, 3.0)
        .message("outputSurface", "os")
        .done();
    TypeBuilder("makeNurbPlane", MFn::kDependencyNode, {})
        .number("width", "w", N::kDouble, 1.0)
        .number("lengthRatio", "lr", N::kDouble, 1.0)
        .number("patchesU", "u", N::kInt, 1.0)
        .number("patchesV", "v", N::kInt, 1.0)
        .number("degree", "d", N::kInt, 3.0)
        .message("outputSurface", "os")
        .done();
    // Subdivision surfaces: the cage is the mesh feeding the polyToSubdiv
    // node that feeds "create"; "depth" and "sampleCount" say how finely a
    // renderer should show it.
    TypeBuilder("subdiv", MFn::kSubdiv, {}, true, true)
        .message("create", "cr")
        .message("worldSubdiv", "ws")
        .number("depth", "dpt", N::kInt, 0.0)
        .number("sampleCount", "sc", N::kInt, 4.0)
        .number("castsShadows", "csh", N::kBoolean, 1.0)
        .number("receiveShadows", "rcsh", N::kBoolean, 1.0)
        .number("primaryVisibility", "vis", N::kBoolean, 1.0)
        .number("doubleSided", "ds", N::kBoolean, 1.0)
        .done();
    TypeBuilder("polyToSubdiv", MFn::kDependencyNode, {})
        .message("inMesh", "im")
        .message("outSubdiv", "os")
        .number("maxPolyCount", "mpc", N::kInt, 1000.0)
        .number("maxEdgesPerVert", "me", N::kInt, 32.0)
        .done();
    // Returns a copy of the builder, not a reference to the temporary, which dies with this
    // statement. The copy holds the same shared type, so attributes added by the caller join those
    // set here.
    auto primitive = [&](const char* name, MFn::Type fn) {
        return TypeBuilder(name, fn, {MFn::kPolyCreator, MFn::kPolyPrimitive}).message("output", "out");
    };
    primitive("polyPlane", MFn::kPolyPlane)
        .number("width", "w", N::kDouble, 1.0)
        .number("height", "h", N::kDouble, 1.0)
        .number("subdivisionsWidth", "sw", N::kInt, 10.0)
        .number("subdivisionsHeight", "sh", N::kInt, 10.0)
        .number("createUVs", "cuv", N::kInt, 1.0)
        .done();
    primitive("polySphere", MFn::kPolySphere)
        .number("radius", "r", N::kDouble, 1.0)
        .number("subdivisionsAxis", "sa", N::kInt, 20.0)
        .number("subdivisionsHeight", "sh", N::kInt, 20.0)
        .number("createUVs", "cuv", N::kInt, 1.0)
        .done();
    primitive("polyDisc", MFn::kPolyPrimitive).number("sides", "s", N::kInt, 3.0).done();
    primitive("polyCylinder", MFn::kPolyCylinder)
        .number("radius", "r", N::kDouble, 1.0)
        .number("height", "h", N::kDouble, 2.0)
        .number("subdivisionsAxis", "sa", N::kInt, 20.0)
        .number("subdivisionsHeight", "sh", N::kInt, 1.0)
        .number("subdivisionsCaps", "sc", N::kInt, 0.0)
        .number("roundCap", "rcp", N::kBoolean, 0.0)
        .number("createUVs", "cuv", N::kInt, 1.0)
        .done();
    primitive("polyCone", MFn::kPolyPrimitive)
        .number("radius", "r", N::kDouble, 1.0)
        .number("height", "h", N::kDouble, 2.0)
        .number("subdivisionsAxis", "sa", N::kInt, 20.0)
        .number("subdivisionsHeight", "sh", N::kInt, 1.0)
        .number("subdivisionsCap", "sc", N::kInt, 0.0)
        .number("roundCap", "rcp", N::kBoolean, 0.0)
        .number("createUVs", "cuv", N::kInt, 1.0)
        .done();
    primitive("polyCube", MFn::kPolyCube)
        .number("width", "w", N::kDouble, 1.0)
        .number("height", "h", N::kDouble, 1.0)
        .number("depth", "d", N::kDouble, 1.0)
        .number("subdivisionsWidth", "sw", N::kInt, 1.0)
        .number("subdivisionsHeight", "sh", N::kInt, 1.0)
        .number("subdivisionsDepth", "sd", N::kInt, 1.0)
        .number("createUVs", "cuv", N::kInt, 1.0)
        .done();
    // The kinds are taken by value because kLight is added to them; the list shared by several
    // lights stays as it is. Lights are registered as DAG shapes, so one made without a parent
    // gets its own transform.
    auto light = [&](const char* name, MFn::Type fn, std::vector<MFn::Type> fns) {
        fns.push_back(MFn::kLight);
        return TypeBuilder(name, fn, fns, true, true)
            .triple("color", "cl", 1.0, true)
            .number("intensity", "in", N::kFloat, 1.0)
            .number("emitDiffuse", "de", N::kBoolean, 1.0)
            .number("emitSpecular", "sn", N::kBoolean, 1.0)
            .color("shadowColor", "shc", 0.0, 0.0, 0.0)
            .number("useRayTraceShadows", "urs", N::kBoolean, 0.0)
            // What the light hands the scene's light list ("lightList1.lights").
            .message("lightData", "ltd");
    };
    const std::vector<MFn::Type> nonExtended = {MFn::kNonAmbientLight, MFn::kNonExtendedLight};
    light("pointLight", MFn::kPointLight, nonExtended)
        .number("decayRate", "dr", N::kShort, 0.0)
        .number("lightRadius", "lr", N::kFloat, 0.0)
        .done();
    // Angles in radians: 40 and 0 degrees.
    light("spotLight", MFn::kSpotLight, nonExtended)
        .number("decayRate", "dr", N::kShort, 0.0)
        .number("lightRadius", "lr", N::kFloat, 0.0)
        .number("coneAngle", "ca", N::kDouble, 0.6981317007977318)
        .angular()
        .number("penumbraAngle", "pa", N::kDouble, 0.0)
        .angular()
        .number("dropoff", "dro", N::kDouble, 0.0)
        .done();
    light("ambientLight", MFn::kAmbientLight, {}).number("ambientShade", "as", N::kFloat, 0.45).done();
    light("areaLight", MFn::kAreaLight, nonExtended).number("decayRate", "dr", N::kShort, 0.0).done();
    light("directionalLight", MFn::kDirectionalLight, nonExtended)
        .number("decayRate", "dr", N::kShort, 0.0)
        .number("lightAngle", "lang", N::kFloat, 0.0)
        .done();
    // A named variable is needed here: lambertAttributes takes a non-const reference, which cannot
    // bind to a temporary TypeBuilder. The same goes for the texture, placement and set helpers
    // below.
    TypeBuilder lambert("lambert", MFn::kLambert, {});
    lambertAttributes(lambert).done();
    // The added kLambert kind lets a search filtered for Lambert shaders find blinn and phong
    // nodes too, just as the textures below also answer to kTexture2d.
    TypeBuilder blinn("blinn", MFn::kBlinn, {MFn::kLambert});
    lambertAttributes(blinn)
        .color("specularColor", "sc", 0.5, 0.5, 0.5)
        .number("eccentricity", "ec", N::kFloat, 0.3)
        .number("specularRollOff", "sro", N::kFloat, 0.7)
        .number("reflectivity", "rfl", N::kFloat, 0.5)
        .color("reflectedColor", "rc", 0.0, 0.0, 0.0)
        .done();
    TypeBuilder phong("phong", MFn::kPhong, {MFn::kLambert});
    lambertAttributes(phong)
        .color("specularColor", "sc", 0.5, 0.5, 0.5)
        .number("cosinePower", "cp", N::kFloat, 20.0)
        .number("reflectivity", "rfl", N::kFloat, 0.5)
        .color("reflectedColor", "rc", 0.0, 0.0, 0.0)
        .done();
    // Shapes the host has whose geometry is not modelled here: a scene can hold
    // them (and a plug-in can find them by kind and name), nothing more.
    // A particle instancer holds its particles' data itself (instancer.cpp):
    // positions, rotations (in its angle unit, turned in its order), scales
    // and prototype indices, one element per particle; the prototypes arrive
    // from their "matrix" plugs.
    TypeBuilder("instancer", MFn::kInstancer, {}, true)
        .typed("inputHierarchy", "ih", MFnData::kMatrix)
        .many()
        .typed("position", "pos", MFnData::kVectorArray)
        .typed("rotation", "rot", MFnData::kVectorArray)
        .typed("scale", "sc", MFnData::kVectorArray)
        .typed("objectIndex", "oi", MFnData::kDoubleArray)
        .enumeration("rotationOrder", "ro", 0, kRotateOrders)
        .enumeration("rotationAngleUnits", "rau", 0, {"degrees", "radians"})
        .done();
    TypeBuilder("standardSurface", MFn::kStandardSurface, {})
        .number("base", "b", N::kFloat, 0.8)
        .color("baseColor", "bc", 0.8, 0.8, 0.8)
        .number("diffuseRoughness", "dr", N::kFloat, 0.0)
        .number("metalness", "m", N::kFloat, 0.0)
        .number("specular", "s", N::kFloat, 1.0)
        .color("specularColor", "sc", 1.0, 1.0, 1.0)
        .number("specularRoughness", "sr", N::kFloat, 0.2)
        .number("specularIOR", "sior", N::kFloat, 1.5)
        .number("transmission", "t", N::kFloat, 0.0)
        .color("transmissionColor", "tc", 1.0, 1.0, 1.0)
        .number("transmissionExtraRoughness", "ter", N::kFloat, 0.0)
        .number("subsurface", "sss", N::kFloat, 0.0)
        .color("subsurfaceColor", "sssc", 1.0, 1.0, 1.0)
        .number("coat", "c", N::kFloat, 0.0)
        .color("coatColor", "cc", 1.0, 1.0, 1.0)
        .number("coatRoughness", "cr", N::kFloat, 0.1)
        .number("emission", "e", N::kFloat, 0.0)
        .color("emissionColor", "ec", 1.0, 1.0, 1.0)
        .color("opacity", "o", 1.0, 1.0, 1.0)
        .number("thinWalled", "tw", N::kBoolean, 0.0)
        .color("outColor", "oc", 0.0, 0.0, 0.0)
        .done();
    TypeBuilder checker("checker", MFn::kChecker, {MFn::kTexture2d});
    textureAttributes(checker)
        .color("color1", "c1", 1.0, 1.0, 1.0)
        .color("color2", "c2", 0.0, 0.0, 0.0)
        .number("contrast", "ct", N::kFloat, 1.0)
        .done();
    TypeBuilder grid("grid", MFn::kGrid, {MFn::kTexture2d});
    textureAttributes(grid)
        .color("lineColor", "lc", 1.0, 1.0, 1.0)
        .color("fillerColor", "fc", 0.0, 0.0, 0.0)
        .number("uWidth", "uw", N::kFloat, 0.1)
        .number("vWidth", "vw", N::kFloat, 0.1)
        .number("contrast", "ct", N::kFloat, 1.0)
        .done();
    TypeBuilder file("file", MFn::kFileTexture, {MFn::kTexture2d});
    textureAttributes(file)
        .text("fileTextureName", "ftn", "")
        .text("colorSpace", "cs", "sRGB")
        .number("ignoreColorSpaceFileRules", "ifr", N::kBoolean, 0.0)
        .number("uvTilingMode", "uvt", N::kInt, 0.0)
        .number("filterType", "ft", N::kInt, 3.0)
        .number("alphaIsLuminance", "ail", N::kBoolean, 0.0)
        .number("colorManagementEnabled", "cme", N::kBoolean, 1.0)
        .number("colorManagementConfigFileEnabled", "cmcf", N::kBoolean, 0.0)
        .text("colorManagementConfigFilePath", "cmcp", "")
        .text("workingSpace", "ws", "")
        .number("rotateUV", "ro", N::kFloat, 0.0)
        .angular()
        .group("uvFilterSize", "fs", N::kFloat, {{"uvFilterSizeX", "fsx"}, {"uvFilterSizeY", "fsy"}}, {0.0, 0.0});
    placementAttributes(file).done();
    TypeBuilder placement("place2dTexture", MFn::kPlace2dTexture, {});
    placementAttributes(placement)
        .number("rotateUV", "r", N::kFloat, 0.0)
        .angular()
        .group("uvCoord", "uv", N::kFloat, {{"uCoord", "u"}, {"vCoord", "v"}}, {0.0, 0.0})
        .group("outUV", "o", N::kFloat, {{"outU", "ou"}, {"outV", "ov"}}, {0.0, 0.0})
        .group("outUvFilterSize", "ofs", N::kFloat, {{"outUvFilterSizeX", "ofsx"}, {"outUvFilterSizeY", "ofsy"}},
            {0.0, 0.0})
        .done();
    {
        TypeBuilder engine("shadingEngine", MFn::kShadingEngine, {MFn::kSet});
        engine.color("surfaceShader", "ss", 0.0, 0.0, 0.0)
            .color("volumeShader", "vs", 0.0, 0.0, 0.0)
            .number("displacementShader", "ds", N::kFloat, 0.0)
            .message("miMaterialShader", "mims");
        setAttributes(engine).done();
    }
    {
        TypeBuilder set("objectSet", MFn::kSet, {});
        setAttributes(set).done();
    }
    TypeBuilder("renderLayer", MFn::kRenderLayer, {})
        .number("global", "g", N::kBoolean, 0.0)
        .number("renderable", "rndr", N::kBoolean, 1.0)
        .number("renderLayerId", "rlid", N::kInt, 0.0)
        .done();
    // The bookkeeping nodes every scene has. They hold no render content;
    // only what scene files connect is modelled, the values a file sets
    // beyond it are kept as written.
    TypeBuilder("renderLayerManager", MFn::kDependencyNode, {})
        .number("currentRenderLayer", "crl", N::kShort, 0.0)
        .number("renderLayerId", "rlmi", N::kInt, 0.0)
        .many()
        .done();
    TypeBuilder("displayLayerManager", MFn::kDependencyNode, {})
        .number("currentDisplayLayer", "cdl", N::kShort, 0.0)
        .number("displayLayerId", "dli", N::kInt, 0.0)
        .many()
        .done();
    TypeBuilder("displayLayer", MFn::kDisplayLayer, {})
        .number("identification", "id", N::kShort, 0.0)
        .enumeration("displayType", "dt", 0, {"normal", "template", "reference"})
        .number("visibility", "v", N::kBoolean, 1.0)
        .done();
    TypeBuilder("groupId", MFn::kDependencyNode, {}).number("groupId", "id", N::kInt, 0.0).done();
    TypeBuilder("materialInfo", MFn::kDependencyNode, {})
        .message("shadingGroup", "sg")
        .message("material", "m")
        .message("texture", "t", true)
        .done();
    TypeBuilder("partition", MFn::kDependencyNode, {})
        .message("sets", "st", true)
        .number("partitionType", "pt", N::kInt, 0.0)
        .text("annotation", "an", "")
        .done();
    TypeBuilder("lightLinker", MFn::kDependencyNode, {})
        .add(messagePairs("link", "lnk", {"light", "llnk"}, {"object", "olnk"}))
        .add(messagePairs("ignore", "ign", {"lightIgnored", "lli"}, {"objectIgnored", "oli"}))
        .add(messagePairs("shadowLink", "slnk", {"shadowLight", "sllk"}, {"shadowObject", "solk"}))
        .add(messagePairs("shadowIgnore", "sign", {"shadowLightIgnored", "slli"}, {"shadowObjectIgnored", "soli"}))
        .done();
    TypeBuilder("script", MFn::kDependencyNode, {})
        .text("before", "b", "")
        .text("after", "a", "")
        .enumeration("scriptType", "st", 0,
            {"demand", "openClose", "guiOpenClose", "uiConfiguration", "softwareRender", "softwareFrameRender", "time"})
        .enumeration("sourceType", "stp", 0, {"mel", "python"})
        .done();
    {
        TypeBuilder info("nodeGraphEditorInfo", MFn::kDependencyNode, {});
        MObject name = MFnTypedAttribute().create("tabName", "tn", MFnData::kString, MFnStringData().create(""));
        info.compound("tabGraphInfo", "tgi",
                {name, numberPair("viewRectLow", "vl", {"viewRectLowX", "vlx"}, {"viewRectLowY", "vly"}),
                    numberPair("viewRectHigh", "vh", {"viewRectHighX", "vhx"}, {"viewRectHighY", "vhy"})},
                true)
            .done();
    }
    TypeBuilder("time", MFn::kDependencyNode, {})
        .number("outTime", "o", N::kDouble, 1.0)
        .number("unwarpedTime", "unw", N::kDouble, 1.0)
        .done();
    TypeBuilder("colorManagementGlobals", MFn::kDependencyNode, {})
        .number("cmEnabled", "cme", N::kBoolean, 1.0)
        .number("configFileEnabled", "cfe", N::kBoolean, 0.0)
        .text("configFilePath", "cfp", "")
        .text("workingSpaceName", "wsn", "scene-linear Rec.709-sRGB")
        .text("viewTransformName", "vtn", "")
        .done();
    // Lists of the scene's shaders, textures, utilities and lights, each a message array.
    const std::pair<const char*, std::pair<const char*, const char*>> lists[] = {
        {"defaultShaderList", {"shaders", "s"}}, {"defaultTextureList", {"textures", "tx"}},
        {"defaultRenderUtilityList", {"utilities", "u"}}, {"defaultRenderingList", {"rendering", "r"}},
        {"postProcessList", {"postProcesses", "p"}}, {"lightList", {"lights", "l"}},
        {"renderGlobalsList", {"renderGlobals", "rg"}}};
    // Seven types that differ only in their names, each with a single message array on top of the
    // common attributes.
    for (const auto& [typeName, member] : lists)
        TypeBuilder(typeName, MFn::kDependencyNode, {}).message(member.first, member.second, true).done();
    // These types carry only the attributes that every node has. They exist so that nodes of these
    // names can be created and addressed.
    for (const char* typeName :
        {"shapeEditorManager", "poseInterpolatorManager", "hardwareRenderingGlobals", "hwRenderGlobals", "ikSystem"})
        TypeBuilder(typeName, MFn::kDependencyNode, {}).done();
    {
        // Picks a mesh's uv set by name for the textures it feeds.
        TypeBuilder chooser("uvChooser", MFn::kDependencyNode, {});
        chooser.text("uvSets", "uvs", "");
        // Sets the array flag by hand, which is what many() does for the attribute added last.
        attributeData(chooser.type->attributes.back())->array = true;
        chooser.group("outUv", "ouv", N::kFloat, {{"outU", "ou"}, {"outV", "ov"}}, {0.0, 0.0})
            .group("outVertexUvOne", "ov1", N::kFloat, {{"outVertexUvOneU", "ov1u"}, {"outVertexUvOneV", "ov1v"}},
                {0.0, 0.0})
            .done();
    }
    TypeBuilder("unitConversion", MFn::kUnitConversion, {})
        .number("conversionFactor", "cf", N::kDouble, 1.0)
        .number("input", "i", N::kDouble, 0.0)
        .number("output", "o", N::kDouble, 0.0)
        .done();
    TypeBuilder("renderGlobals", MFn::kDependencyNode, {})
        .text("currentRenderer", "ren", "mayaSoftware")
        .text("imageFilePrefix", "ifp", "")
        .number("startFrame", "fs", N::kDouble, 1.0)
        .number("endFrame", "ef", N::kDouble, 10.0)
        .number("byFrameStep", "bfs", N::kDouble, 1.0)
        .number("animation", "an", N::kBoolean, 0.0)
        .number("imageFormat", "if", N::kInt, 7.0)
        .number("extensionPadding", "ep", N::kInt, 1.0)
        .number("outFormatControl", "oft", N::kInt, 0.0)
        .text("imfPluginKey", "ifk", "")
        .message("resolution", "res")
        .done();
    TypeBuilder("resolution", MFn::kDependencyNode, {})
        .number("width", "w", N::kInt, 640.0)
        .number("height", "h", N::kInt, 480.0)
        .number("deviceAspectRatio", "dar", N::kFloat, 1.333f)
        .number("pixelAspect", "pa", N::kFloat, 1.0)
        .done();
}

} // namespace

// Expects a scene without nodes. If a name such as "time1" were still taken, uniqueName would give
// the new node another number, and lookups by the fixed names would find the old one.
void buildDefaultScene()
{
    Scene& s = scene();
    Lock lock(s.mutex);
    // Types outlive the scene's nodes: clearScene removes only the inert ones. They are therefore
    // built once, and plug-in types registered since then are kept.
    if (s.types.empty())
        buildTypes();
    s.currentRenderLayer = "defaultRenderLayer";
    s.currentTime = 1.0;
    s.minTime = 1.0;
    s.maxTime = 120.0;
    s.animationStart = 1.0;
    s.animationEnd = 200.0;
    s.animations.clear();
    s.timeUnit = MTime::kFilm;
    auto make = [](const char* type, const char* name, const MObject& parent = MObject()) {
        return createNodeOfType(type, name, parent, nullptr);
    };
    auto link = [](const MObject& source, const char* output, const MObject& destination, const char* input) {
        // The destination is looked up first, because whether it is an array decides which plug is
        // connected.
        const MPlug to = MFnDependencyNode(destination).findPlug(input, true);
        // An array input takes the next free element, as "connectAttr -na" does.
        connectPlugs(MFnDependencyNode(source).findPlug(output, true),
            to.isArray() ? to.elementByLogicalIndex(to.numElements()) : to);
    };
    // The nodes a new scene of the host holds, as scene files address them
    // ("select -ne :time1", "connectAttr ... :renderPartition.st -na").
    make("time", "time1");
    MObject globals = make("renderGlobals", "defaultRenderGlobals");
    MObject resolution = make("resolution", "defaultResolution");
    link(resolution, "message", globals, "resolution");
    MObject globalsList = make("renderGlobalsList", "renderGlobalsList1");
    link(globals, "message", globalsList, "renderGlobals");
    make("hwRenderGlobals", "hardwareRenderGlobals");
    make("hardwareRenderingGlobals", "hardwareRenderingGlobals");
    make("colorManagementGlobals", "defaultColorMgtGlobals");
    MObject layer = make("renderLayer", "defaultRenderLayer");
    MFnDependencyNode(layer).findPlug("global", true).setValue(true);
    make("defaultRenderingList", "defaultRenderingList1");
    MObject partition = make("partition", "renderPartition");
    MObject shaders = make("defaultShaderList", "defaultShaderList1");
    make("defaultTextureList", "defaultTextureList1");
    make("defaultRenderUtilityList", "defaultRenderUtilityList1");
    make("postProcessList", "postProcessList1");
    make("lightList", "lightList1");
    make("objectSet", "defaultLightSet");
    make("objectSet", "defaultObjectSet");
    make("lightLinker", "lightLinker1");
    make("ikSystem", "ikSystem");
    // The default shading groups. Recent hosts shade new objects with
    // standardSurface1; lambert1 is kept for the scenes that name it.
    MObject lambert = make("lambert", "lambert1");
    MObject surface = make("standardSurface", "standardSurface1");
    MObject group = make("shadingEngine", "initialShadingGroup");
    MObject particles = make("shadingEngine", "initialParticleSE");
    MObject info = make("materialInfo", "initialMaterialInfo");
    link(surface, "outColor", group, "surfaceShader");
    link(group, "message", info, "shadingGroup");
    link(surface, "message", info, "material");
    for (const MObject& set : {group, particles}) {
        MFnDependencyNode(set).findPlug("renderableOnlySet", true).setValue(true);
        link(set, "partition", partition, "sets");
    }
    // The order counts: lambert1 is connected first and takes shaders[0], then standardSurface1
    // takes shaders[1].
    link(lambert, "message", shaders, "shaders");
    link(surface, "message", shaders, "shaders");
    // The four default cameras where the host puts them in a new scene; only
    // the perspective one renders. It looks down at the origin from above and
    // to the side; the orthographic ones stand 1000.1 units out along their
    // axis, looking back at the origin.
    struct View {
        const char* transform;
        const char* shape;
        double translate[3];
        double rotate[3];
        double centerOfInterest;
        bool orthographic;
    };
    // The centre of interest is the distance to the origin, so each camera looks exactly at it.
    // For persp that is the root of 28² + 21² + 28² = 2009, or 44.82. The tilt of -27.94 degrees
    // is the angle down from a height of 21, and the turn of 45 degrees follows from x and z being
    // equal.
    const View views[] = {
        {"persp", "perspShape", {28.0, 21.0, 28.0}, {-27.938352729602379, 44.999999999999972, 0.0}, 44.82186966202994,
            false},
        {"top", "topShape", {0.0, 1000.1, 0.0}, {-90.0, 0.0, 0.0}, 1000.1, true},
        {"front", "frontShape", {0.0, 0.0, 1000.1}, {0.0, 0.0, 0.0}, 1000.1, true},
        {"side", "sideShape", {1000.1, 0.0, 0.0}, {0.0, 90.0, 0.0}, 1000.1, true}};
    const char* const axes[] = {"X", "Y", "Z"};
    for (const View& view : views) {
        MObject transform = make("transform", view.transform);
        MFnDependencyNode placement(transform);
        for (int a = 0; a < 3; ++a) {
            placement.findPlug((std::string("translate") + axes[a]).c_str(), true).setValue(view.translate[a]);
            // The host keeps rotations in radians.
            placement.findPlug((std::string("rotate") + axes[a]).c_str(), true)
                .setValue(view.rotate[a] * 3.14159265358979323846 / 180.0);
        }
        // The transform is passed as the parent, so createNodeOfType does not make another one and
        // the camera keeps the path "|persp|perspShape".
        MFnDependencyNode fn(make("camera", view.shape, transform));
        if (view.orthographic) {
            fn.findPlug("renderable", true).setValue(false);
            fn.findPlug("orthographic", true).setValue(true);
        }
        fn.findPlug("centerOfInterest", true).setValue(view.centerOfInterest);
    }
    // Has to stay at the end: it marks whatever exists at this moment as belonging to the default
    // scene. Nodes and connections made after it do not get the mark.
    for (const MObject& node : s.nodes)
        if (NodeData* data = nodeData(node))
            data->defaultNode = true;
    for (Connection& connection : s.connections)
        connection.defaultConnection = true;
}

// Empties the scene and leaves it without even the default nodes; buildDefaultScene puts those
// back. Built-in and plug-in types stay registered.
void clearScene()
{
    Scene& s = scene();
    Lock lock(s.mutex);
    // Plug-in nodes first, so that their destructors still find the host's nodes.
    const std::vector<MObject> nodes = s.nodes;
    s.emptying = true;
    // Walks a copy, as removeNode shortens s.nodes and may take children along with their parent.
    // Those are still in the copy, and the valid test passes over them. Going backwards removes
    // the newest nodes first, which keeps the searches from the end of the lists short.
    for (auto it = nodes.rbegin(); it != nodes.rend(); ++it)
        if (nodeData(*it) && Access::record(*it)->valid)
            removeNode(*it);
    s.emptying = false;
    // Drops whatever the removals left and sets the counters to known values. The path total goes
    // to an exact 0, even if it had been capped before.
    s.nodes.clear();
    s.nodesByName.clear();
    s.freeNumberFrom.clear();
    s.dagPathNodes = 0;
    s.connections.clear();
    // The index describes connections that no longer exist, so it is marked to be rebuilt instead
    // of being used.
    s.connectionIndexStale = true;
    // What the scene's file said beyond the nodes goes with the scene.
    s.selection.clear();
    s.keptConnections.clear();
    s.keptStatements.clear();
    // Types made for a file's unknown nodes are the file's: the next file warns of its own.
    std::erase_if(s.types, [](const auto& entry) { return entry.second->inert; });
}

} // namespace tovra_host::detail

// --- MPxNode ----------------------------------------------------------------------------------------

MPxNode::MPxNode() = default;
MPxNode::~MPxNode() = default;
void MPxNode::postConstructor() {}
// The answer of a node that does not compute the plug; a plug-in returns the same from its own
// override for plugs it does not know.
MStatus MPxNode::compute(const MPlug&, MDataBlock&) { return MS::kUnknownParameter; }
MStatus MPxNode::legalConnection(const MPlug&, const MPlug&, bool, bool&) const { return MS::kUnknownParameter; }
MStatus MPxNode::setDependentsDirty(const MPlug&, MPlugArray&) { return MS::kSuccess; }
MPxNode::SchedulingType MPxNode::schedulingType() const { return kParallel; }
// Null until createNodeOfType has set it, so it cannot be used from a plug-in node's constructor.
MObject MPxNode::thisMObject() const { return m_self; }

MTypeId MPxNode::typeId() const
{
    // Before the node has its handle there is no data to read, and a default id is returned. The
    // type's name and the node's name come back empty in the same way.
    const NodeData* data = nodeData(m_self);
    return data ? data->type->id : MTypeId();
}

MString MPxNode::typeName() const
{
    const NodeData* data = nodeData(m_self);
    return data ? MString(data->type->name.c_str()) : MString();
}

MString MPxNode::name() const
{
    const Record* r = Access::record(m_self);
    return r ? MString(r->name.c_str()) : MString();
}

MStatus MPxNode::addAttribute(const MObject& attribute)
{
    Scene& s = scene();
    Lock lock(s.mutex);
    AttributeData* data = attributeData(attribute);
    // Works only while a type is being initialised, when s.initializing points to it. At any other
    // time there is no type that the attribute could go to.
    if (!s.initializing)
        return MS::kFailure;
    // A child comes in with its parent and cannot be added by itself. An attribute that has an
    // owner already belongs to a type, which also stops the same one from being added twice.
    if (!data || data->parent || !data->ownerType.empty())
        return MS::kInvalidParameter;
    // Names are unique within a type, long and short alike.
    for (const MObject& a : allAttributes(*s.initializing)) {
        // Long and short names are compared crosswise as well, because findAttribute accepts
        // either. A short name equal to another attribute's long name would make a lookup
        // ambiguous.
        const AttributeData* other = attributeData(a);
        if (other->longName == data->longName || other->shortName == data->shortName
            || other->longName == data->shortName || other->shortName == data->longName)
            return MS::kInvalidParameter;
    }
    data->ownerType = s.initializing->name;
    std::vector<MObject> family;
    collect(attribute, family);
    // Children get the owner too, so that attributeAffects accepts a single child such as one
    // component of a colour.
    for (const MObject& a : family)
        attributeData(a)->ownerType = s.initializing->name;
    s.initializing->attributes.push_back(attribute);
    return MS::kSuccess;
}

MStatus MPxNode::attributeAffects(const MObject& whenChanges, const MObject& isAffected)
{
    Scene& s = scene();
    Lock lock(s.mutex);
    if (!s.initializing)
        return MS::kFailure;
    const AttributeData* a = attributeData(whenChanges);
    const AttributeData* b = attributeData(isAffected);
    // Both attributes must have been added to this type already, since addAttribute is what sets
    // the owner. An initialiser therefore adds its attributes first and declares the dependencies
    // after that.
    if (!a || !b || a->ownerType != s.initializing->name || b->ownerType != s.initializing->name)
        return MS::kInvalidParameter;
    s.initializing->affects.emplace_back(whenChanges, isAffected);
    return MS::kSuccess;
}

// --- MFnDependencyNode ---------------------------------------------------------------------------------

MObject MFnDependencyNode::create(const MString& typeName, MStatus* status) { return create(typeName, MString(), status); }

MObject MFnDependencyNode::create(const MString& typeName, const MString& name, MStatus* status)
{
    checkMainThread("MFnDependencyNode::create");
    MStatus made;
    MObject node = createNodeOfType(typeName.asChar(), name.asChar(), MObject(), &made);
    // The function set moves to the new node only on success; after a failure it still works on
    // the object it had before.
    if (made)
        m_object = node;
    return answer(status, made, node);
}

MString MFnDependencyNode::name(MStatus* status) const
{
    const Record* r = Access::record(m_object);
    return answer(status, r ? MS::kSuccess : MS::kInvalidParameter, MString(r ? r->name.c_str() : ""));
}

MString MFnDependencyNode::setName(const MString& name, bool, MStatus* status)
{
    checkMainThread("MFnDependencyNode::setName");
    const MStatus s = setNodeName(m_object, name.asChar());
    // Returns the name the node really has now, which can differ from the one asked for: when
    // "pCube" is taken, the answer carries a number.
    return answer(status, s, this->name());
}

MString MFnDependencyNode::typeName(MStatus* status) const
{
    const NodeData* data = nodeData(m_object);
    return answer(status, data ? MS::kSuccess : MS::kInvalidParameter,
        MString(data ? data->type->name.c_str() : ""));
}

MTypeId MFnDependencyNode::typeId(MStatus* status) const
{
    const NodeData* data = nodeData(m_object);
    return answer(status, data ? MS::kSuccess : MS::kInvalidParameter, data ? data->type->id : MTypeId());
}

MPxNode* MFnDependencyNode::userNode(MStatus* status) const
{
    const NodeData* data = nodeData(m_object);
    // Succeeds only for a node made by a plug-in; a built-in node gives null and a failed status.
    // The node keeps ownership of the object, so the caller must not delete it.
    return answer(status, data && data->user ? MS::kSuccess : MS::kInvalidParameter, data ? data->user : nullptr);
}

MPlug MFnDependencyNode::findPlug(const MString& attribute, bool, MStatus* status) const
{
    const NodeData* data = nodeData(m_object);
    if (!data)
        return answer(status, MS::kInvalidParameter, MPlug());
    MObject a = findAttribute(*data, attribute.asChar());
    if (a.isNull())
        return answer(status, MS::kInvalidParameter, MPlug());
    return answer(status, MS::kSuccess, MPlug(m_object, a));
}

MPlug MFnDependencyNode::findPlug(const MObject& attribute, bool, MStatus* status) const
{
    const NodeData* data = nodeData(m_object);
    const AttributeData* a = attributeData(attribute);
    // Looks the attribute up by name and compares handles. This proves that the node has this very
    // attribute, not just another one of the same name from a different type.
    if (!data || !a || findAttribute(*data, a->longName) != attribute)
        return answer(status, MS::kInvalidParameter, MPlug());
    return answer(status, MS::kSuccess, MPlug(m_object, attribute));
}

bool MFnDependencyNode::hasAttribute(const MString& name, MStatus* status) const
{
    const NodeData* data = nodeData(m_object);
    if (!data)
        return answer(status, MS::kInvalidParameter, false);
    return answer(status, MS::kSuccess, !findAttribute(*data, name.asChar()).isNull());
}

MObject MFnDependencyNode::attribute(const MString& name, MStatus* status) const
{
    const NodeData* data = nodeData(m_object);
    MObject a = data ? findAttribute(*data, name.asChar()) : MObject();
    return answer(status, a.isNull() ? MS::kInvalidParameter : MS::kSuccess, a);
}

unsigned int MFnDependencyNode::attributeCount(MStatus* status) const
{
    const NodeData* data = nodeData(m_object);
    return answer(status, data ? MS::kSuccess : MS::kInvalidParameter,
        data ? static_cast<unsigned int>(allAttributes(*data).size()) : 0u);
}

MObject MFnDependencyNode::attribute(unsigned int index, MStatus* status) const
{
    const NodeData* data = nodeData(m_object);
    if (!data)
        return answer(status, MS::kInvalidParameter, MObject());
    // The flat list is built again on every call, with children counted as attributes of their
    // own. Indices run over the type's attributes, then its extensions, then the node's dynamic
    // ones.
    const std::vector<MObject> all = allAttributes(*data);
    if (index >= all.size())
        return answer(status, MS::kInvalidParameter, MObject());
    return answer(status, MS::kSuccess, all[index]);
}

MStatus MFnDependencyNode::setIcon(const MString& fileName)
{
    NodeData* data = nodeData(m_object);
    if (!data)
        return MS::kInvalidParameter;
    data->icon = fileName.asChar();
    return MS::kSuccess;
}

MString MFnDependencyNode::icon(MStatus* status) const
{
    const NodeData* data = nodeData(m_object);
    return answer(status, data ? MS::kSuccess : MS::kInvalidParameter, MString(data ? data->icon.c_str() : ""));
}

// --- MFnDagNode ------------------------------------------------------------------------------------------

MFnDagNode::MFnDagNode(const MObject& object, MStatus* status)
{
    const MStatus s = setObject(object);
    if (status)
        *status = s;
}

MFnDagNode::MFnDagNode(const MDagPath& path, MStatus* status)
{
    const MStatus s = setObject(path);
    if (status)
        *status = s;
}

MFn::Type MFnDagNode::type() const { return MFn::kDagNode; }

MStatus MFnDagNode::setObject(const MObject& object)
{
    // Mesh geometry outside the DAG (smoothed meshes, mesh data) is attached without a path.
    if (!object.isNull() && !nodeData(object) && meshOf(object)) {
        m_object = object;
        m_path = MDagPath();
        return MS::kSuccess;
    }
    // Returns before anything is assigned, so a refused object leaves the earlier object and path
    // attached.
    if (object.isNull() || !object.hasFn(MFn::kDagNode))
        return MS::kInvalidParameter;
    m_object = object;
    // An instanced node has several paths, and this picks the one through the first parents. Use
    // the overload that takes a path when a particular instance is meant.
    MDagPath::getAPathTo(object, m_path);
    return MS::kSuccess;
}

MStatus MFnDagNode::setObject(const MDagPath& path)
{
    // The other overload checks the node but also stores its first path, so the given path is put
    // in afterwards. The chosen instance would be lost in the opposite order.
    const MStatus s = setObject(path.node());
    if (s)
        m_path = path;
    return s;
}

bool MFnDagNode::isIntermediateObject(MStatus* status) const
{
    const NodeData* data = nodeData(m_object);
    bool flagged = false;
    if (data) {
        // The state has two sources, the flag in the node's data and the "intermediateObject"
        // plug, and either one is enough. A node without that attribute is judged by the flag
        // alone.
        MStatus found;
        const MPlug plug = MFnDependencyNode(m_object).findPlug("intermediateObject", true, &found);
        if (found)
            plug.getValue(flagged);
    }
    return answer(status, data ? MS::kSuccess : MS::kInvalidParameter, data && (data->intermediate || flagged));
}

unsigned int MFnDagNode::parentCount(MStatus* status) const
{
    const NodeData* data = nodeData(m_object);
    return answer(status, data ? MS::kSuccess : MS::kInvalidParameter,
        data ? static_cast<unsigned int>(data->parents.size()) : 0u);
}

MObject MFnDagNode::parent(unsigned int index, MStatus* status) const
{
    const NodeData* data = nodeData(m_object);
    if (!data || index >= data->parents.size())
        return answer(status, MS::kInvalidParameter, MObject());
    return answer(status, MS::kSuccess, wrap(data->parents[index]));
}

unsigned int MFnDagNode::childCount(MStatus* status) const
{
    const NodeData* data = nodeData(m_object);
    return countOf(data ? &data->children : nullptr, status);
}

MObject MFnDagNode::child(unsigned int index, MStatus* status) const
{
    const NodeData* data = nodeData(m_object);
    return objectAt(data ? &data->children : nullptr, index, status);
}

bool MFnDagNode::isInstanced(bool indirect, MStatus* status) const
{
    const NodeData* data = nodeData(m_object);
    if (!data)
        return answer(status, MS::kInvalidParameter, false);
    // Directly instanced means more than one parent. The indirect form also counts instancing
    // further up: a shape with one transform that itself sits under two groups has two paths, so
    // the first answer is false and the second true.
    if (!indirect)
        return answer(status, MS::kSuccess, data->parents.size() > 1);
    Lock lock(scene().mutex);
    return answer(status, MS::kSuccess, data->pathCount > 1);
}

MString MFnDagNode::fullPathName(MStatus* status) const { return m_path.fullPathName(status); }
MString MFnDagNode::partialPathName(MStatus* status) const { return m_path.partialPathName(status); }

MStatus MFnDagNode::getPath(MDagPath& path) const
{
    // The path is assigned even when it is not valid, so the status has to be read before the path
    // is used.
    path = m_path;
    return m_path.isValid() ? MS::kSuccess : MS::kFailure;
}

MDagPath MFnDagNode::dagPath(MStatus* status) const
{
    return answer(status, m_path.isValid() ? MS::kSuccess : MS::kFailure, m_path);
}

// --- MNodeClass ------------------------------------------------------------------------------------------

MNodeClass::MNodeClass(const MString& typeName) : m_typeName(typeName) {}

MNodeClass::MNodeClass(const MTypeId& typeId)
{
    // Only the name is kept, and every query looks the type up again. A type that is registered or
    // dropped later is therefore seen correctly, with no stale pointer held here.
    if (auto type = findType(typeId))
        m_typeName = type->name.c_str();
}

MString MNodeClass::typeName(MStatus* status) const
{
    const bool known = findType(m_typeName.asChar()) != nullptr;
    return answer(status, known ? MS::kSuccess : MS::kFailure, known ? m_typeName : MString());
}

MTypeId MNodeClass::typeId(MStatus* status) const
{
    auto type = findType(m_typeName.asChar());
    return answer(status, type ? MS::kSuccess : MS::kFailure, type ? type->id : MTypeId());
}

MString MNodeClass::classification(MStatus* status) const
{
    auto type = findType(m_typeName.asChar());
    return answer(status, type ? MS::kSuccess : MS::kFailure, MString(type ? type->classification.c_str() : ""));
}

bool MNodeClass::hasAttribute(const MString& name, MStatus* status) const
{
    auto type = findType(m_typeName.asChar());
    if (!type)
        return answer(status, MS::kFailure, false);
    return answer(status, MS::kSuccess, !findAttribute(*type, name.asChar()).isNull());
}

MObject MNodeClass::attribute(const MString& name, MStatus* status) const
{
    auto type = findType(m_typeName.asChar());
    MObject a = type ? findAttribute(*type, name.asChar()) : MObject();
    return answer(status, a.isNull() ? MS::kFailure : MS::kSuccess, a);
}

unsigned int MNodeClass::attributeCount(MStatus* status) const
{
    auto type = findType(m_typeName.asChar());
    return answer(status, type ? MS::kSuccess : MS::kFailure,
        type ? static_cast<unsigned int>(allAttributes(*type).size()) : 0u);
}

MObject MNodeClass::attribute(unsigned int index, MStatus* status) const
{
    auto type = findType(m_typeName.asChar());
    if (!type)
        return answer(status, MS::kFailure, MObject());
    const std::vector<MObject> all = allAttributes(*type);
    if (index >= all.size())
        return answer(status, MS::kInvalidParameter, MObject());
    return answer(status, MS::kSuccess, all[index]);
}

MStatus MNodeClass::addExtensionAttribute(const MObject& attribute) const
{
    checkMainThread("MNodeClass::addExtensionAttribute");
    auto type = findType(m_typeName.asChar());
    AttributeData* data = attributeData(attribute);
    // An injected failure is returned before any change is made, so the type and the attribute
    // stay as they were and the call can be repeated.
    if (auto failure = tovra_host::takeInjectedFailure("MNodeClass::addExtensionAttribute",
            data ? data->longName : std::string()))
        return *failure;
    if (!type || !data || data->parent || !data->ownerType.empty())
        return MS::kInvalidParameter;
    {
        Lock lock(scene().mutex);
        // A name already on the type (its own or an extension) is refused: adding
        // the same extension twice is a plug-in fault, not a second attribute.
        for (const MObject& a : allAttributes(*type)) {
            const AttributeData* other = attributeData(a);
            if (other->longName == data->longName || other->shortName == data->shortName)
                return MS::kFailure;
        }
        std::vector<MObject> family;
        collect(attribute, family);
        for (const MObject& a : family)
            attributeData(a)->ownerType = type->name;
        // The list belongs to the type and findAttribute reads it through the node, so nodes that
        // exist already have the new attribute at once.
        type->extensions.push_back(attribute);
    }
    // The entry is named like "mesh.myAttribute". removeExtensionAttribute has to form exactly the
    // same text for the two to cancel out.
    ledgerAdd(tovra_host::LedgerEntry::Kind::ExtensionAttribute, type->name + "." + data->longName);
    return MS::kSuccess;
}

MStatus MNodeClass::removeExtensionAttribute(const MObject& attribute) const
{
    checkMainThread("MNodeClass::removeExtensionAttribute");
    auto type = findType(m_typeName.asChar());
    AttributeData* data = attributeData(attribute);
    if (!type || !data)
        return MS::kInvalidParameter;
    {
        Lock lock(scene().mutex);
        // Compared by handle and not by name, so only the attribute object that was added can be
        // taken away.
        auto it = std::find(type->extensions.begin(), type->extensions.end(), attribute);
        if (it == type->extensions.end())
            return MS::kFailure;
        type->extensions.erase(it);
        std::vector<MObject> family;
        collect(attribute, family);
        // An empty owner marks the attribute as free again, and addExtensionAttribute accepts only
        // such attributes. This is what allows a plug-in to remove one and add it later.
        for (const MObject& a : family)
            attributeData(a)->ownerType.clear();
    }
    ledgerRemove(tovra_host::LedgerEntry::Kind::ExtensionAttribute, type->name + "." + data->longName);
    return MS::kSuccess;
}

// --- MDagPath ----------------------------------------------------------------------------------------------

bool MDagPath::isValid(MStatus* status) const
{
    // An empty path is not valid, and neither is one with any removed node along it, not just a
    // removed last node. The status reports success either way; the answer is in the return value.
    bool valid = !m_nodes.empty();
    for (const MObject& n : m_nodes)
        valid = valid && Access::record(n)->valid;
    return answer(status, MS::kSuccess, valid);
}

MString MDagPath::fullPathName(MStatus* status) const
{
    if (m_nodes.empty())
        return answer(status, MS::kFailure, MString());
    std::string name;
    for (const MObject& n : m_nodes)
        name += "|" + Access::record(n)->name;
    return answer(status, MS::kSuccess, MString(name.c_str()));
}

MString MDagPath::partialPathName(MStatus* status) const
{
    // Node names are unique in this host, so the leaf's name is the shortest unique path.
    if (m_nodes.empty())
        return answer(status, MS::kFailure, MString());
    return answer(status, MS::kSuccess, MString(Access::record(m_nodes.back())->name.c_str()));
}

MObject MDagPath::node(MStatus* status) const
{
    if (m_nodes.empty())
        return answer(status, MS::kFailure, MObject());
    return answer(status, MS::kSuccess, m_nodes.back());
}

MObject MDagPath::transform(MStatus* status) const
{
    // Searches from the leaf upward, so a shape's path gives the transform right above it, and a
    // path that ends in a transform gives that transform.
    for (auto it = m_nodes.rbegin(); it != m_nodes.rend(); ++it)
        if (it->hasFn(MFn::kTransform))
            return answer(status, MS::kSuccess, *it);
    return answer(status, MS::kFailure, MObject());
}

bool MDagPath::hasFn(MFn::Type type, MStatus* status) const
{
    return answer(status, MS::kSuccess, !m_nodes.empty() && m_nodes.back().hasFn(type));
}

MFn::Type MDagPath::apiType(MStatus* status) const
{
    return answer(status, MS::kSuccess, m_nodes.empty() ? MFn::kInvalid : m_nodes.back().apiType());
}

unsigned int MDagPath::length(MStatus* status) const
{
    return answer(status, MS::kSuccess, static_cast<unsigned int>(m_nodes.size()));
}

unsigned int MDagPath::childCount(MStatus* status) const
{
    const NodeData* data = m_nodes.empty() ? nullptr : nodeData(m_nodes.back());
    return answer(status, data ? MS::kSuccess : MS::kFailure,
        data ? static_cast<unsigned int>(data->children.size()) : 0u);
}

MObject MDagPath::child(unsigned int index, MStatus* status) const
{
    const NodeData* data = m_nodes.empty() ? nullptr : nodeData(m_nodes.back());
    if (!data || index >= data->children.size())
        return answer(status, MS::kInvalidParameter, MObject());
    return answer(status, MS::kSuccess, data->children[index]);
}

MStatus MDagPath::push(const MObject& child)
{
    const NodeData* data = m_nodes.empty() ? nullptr : nodeData(m_nodes.back());
    // Only a child of the present last node can be added, which keeps the path a real chain of
    // links. An empty path cannot be started this way.
    if (!data || std::find(data->children.begin(), data->children.end(), child) == data->children.end())
        return MS::kInvalidParameter;
    m_nodes.push_back(child);
    return MS::kSuccess;
}

MStatus MDagPath::pop(unsigned int count)
{
    // Asking for more nodes than the path holds changes nothing. Popping exactly all of them is
    // allowed and leaves an empty path.
    if (count > m_nodes.size())
        return MS::kInvalidParameter;
    m_nodes.resize(m_nodes.size() - count);
    return MS::kSuccess;
}

MStatus MDagPath::extendToShape()
{
    if (m_nodes.empty())
        return MS::kFailure;
    if (m_nodes.back().hasFn(MFn::kShape))
        return MS::kSuccess;
    MObject shape;
    for (const MObject& c : nodeData(m_nodes.back())->children) {
        if (!c.hasFn(MFn::kShape))
            continue;
        // A second shape makes the choice ambiguous, so the call fails with the path unchanged.
        // Every child shape counts, intermediate ones too, and their order does not matter.
        if (!shape.isNull())
            return MS::kFailure;
        shape = c;
    }
    if (shape.isNull())
        return MS::kFailure;
    m_nodes.push_back(shape);
    return MS::kSuccess;
}

namespace {

// The node's paths through its parents before `above` among them; nothing
// when `above` is not one of them. A node with many parents keeps where each
// lies until the DAG changes.
std::optional<std::uint64_t> pathsBefore(NodeData& d, const Record* above)
{
    constexpr std::size_t kFewParents = 16;
    // For a few parents a plain scan costs less than keeping a table. With parents of 2, 1 and 3
    // paths, the answers are 0 for the first, 2 for the second and 3 for the third.
    if (d.parents.size() <= kFewParents) {
        std::uint64_t number = 0;
        for (const Record* p : d.parents) {
            if (p == above)
                return number;
            number = saturatingSum(number, p->node->pathCount);
        }
        return std::nullopt;
    }
    NodeData::ParentPaths& kept = d.parentPaths;
    // The table is rebuilt after any change of a link in the scene, even a distant one, because a
    // change above a parent alters the number of paths it stands for. Between changes each
    // question is one lookup, however many parents there are.
    if (kept.madeAt != scene().dagChanges) {
        kept.position.clear();
        kept.before.clear();
        std::uint64_t number = 0;
        for (std::size_t j = 0; j < d.parents.size(); ++j) {
            kept.position.try_emplace(d.parents[j], j);
            kept.before.push_back(number);
            number = saturatingSum(number, d.parents[j]->node->pathCount);
        }
        kept.madeAt = scene().dagChanges;
    }
    const auto at = kept.position.find(above);
    if (at == kept.position.end())
        return std::nullopt;
    return kept.before[at->second];
}

} // namespace

unsigned int MDagPath::instanceNumber(MStatus* status) const
{
    if (m_nodes.empty())
        return answer(status, MS::kFailure, 0u);
    // The paths through the parents before this path's, level by level:
    // the position allPaths gives it, found without listing a path.
    Lock lock(scene().mutex);
    std::uint64_t number = 0;
    for (std::size_t i = 0; i < m_nodes.size(); ++i) {
        NodeData* data = nodeData(m_nodes[i]);
        if (!data)
            return answer(status, MS::kFailure, 0u);
        // The first node has to be a root. A path that starts lower down is only part of a real
        // path and has no number.
        if (i == 0) {
            if (!data->parents.empty())
                return answer(status, MS::kFailure, 0u);
            continue;
        }
        // For a node n under the roots A and B, with a shape below it, the path |B|n|shape gets 1
        // at n for the path through A, and 0 at the shape, so its number is 1. If a node is no
        // longer a child of the one before it, the call fails.
        const std::optional<std::uint64_t> before = pathsBefore(*data, Access::record(m_nodes[i - 1]));
        if (!before)
            return answer(status, MS::kFailure, 0u);
        number = saturatingSum(number, *before);
    }
    // The sum is kept in 64 bits and held to UINT_MAX here, so a number too large to return is not
    // cut down to a small, wrong one.
    return answer(status, MS::kSuccess, static_cast<unsigned int>(std::min<std::uint64_t>(number, UINT_MAX)));
}

bool MDagPath::isInstanced(MStatus* status) const
{
    if (m_nodes.empty())
        return answer(status, MS::kFailure, false);
    const NodeData* data = nodeData(m_nodes.back());
    Lock lock(scene().mutex);
    return answer(status, MS::kSuccess, data && data->pathCount > 1);
}

MStatus MDagPath::getAPathTo(const MObject& node, MDagPath& path)
{
    // Reset first, so that a failed call leaves an empty path and not the one the caller passed
    // in.
    path = MDagPath();
    if (!node.hasFn(MFn::kDagNode) || !nodeData(node))
        return MS::kFailure;
    Lock lock(scene().mutex);
    path.m_nodes = firstPath(node);
    return MS::kSuccess;
}

MStatus MDagPath::getAllPathsTo(const MObject& node, MDagPathArray& paths)
{
    paths.clear();
    std::vector<std::vector<MObject>> all;
    if (node.hasFn(MFn::kDagNode)) {
        // The lock covers the walk alone; the paths are copied into the result after it is
        // released. Their order in the array agrees with instanceNumber, so the path at index 1
        // answers 1.
        Lock lock(scene().mutex);
        allPaths(node, all);
    }
    for (auto& nodes : all) {
        MDagPath p;
        p.m_nodes = std::move(nodes);
        paths.append(p);
    }
    return all.empty() ? MS::kFailure : MS::kSuccess;
}

// --- MSelectionList ----------------------------------------------------------------------------------------

namespace {

// The whole text has to match, not a part of it. A '*' either stands for nothing or takes one
// character and stays in place to take more, so "p*1" matches "pCube1" by letting it take "Cube".
// A '?' needs exactly one character.
bool globMatch(const char* pattern, const char* text)
{
    if (*pattern == '\0')
        return *text == '\0';
    if (*pattern == '*')
        return globMatch(pattern + 1, text) || (*text && globMatch(pattern, text + 1));
    return *text && (*pattern == '?' || *pattern == *text) && globMatch(pattern + 1, text + 1);
}

} // namespace

MStatus MSelectionList::add(const MString& matchString, bool)
{
    const std::string pattern = matchString.asChar();
    if (pattern.find('.') != std::string::npos) {
        MStatus s;
        MPlug plug = plugByName(pattern, &s);
        return s ? add(plug) : MStatus(MS::kInvalidParameter);
    }
    std::vector<MObject> matches;
    {
        Scene& sc = scene();
        Lock lock(sc.mutex);
        // Without a wildcard the text may be a full path, as nodeByName reads both forms. With one
        // it is matched against bare node names, in the order of the scene's node list.
        if (pattern.find_first_of("*?") == std::string::npos) {
            MObject n = nodeByName(pattern);
            if (!n.isNull())
                matches.push_back(n);
        } else {
            for (const MObject& n : sc.nodes)
                if (globMatch(pattern.c_str(), Access::record(n)->name.c_str()))
                    matches.push_back(n);
        }
    }
    if (matches.empty())
        return MS::kInvalidParameter;
    // DAG nodes go in with their first path and others as plain nodes, which decides whether
    // getDagPath will answer for the item. The matches are collected beforehand, so the scene's
    // list is not being walked while items are added.
    for (const MObject& n : matches) {
        MDagPath path;
        if (MDagPath::getAPathTo(n, path))
            add(path);
        else
            add(n);
    }
    return MS::kSuccess;
}

MStatus MSelectionList::add(const MObject& object)
{
    if (object.isNull())
        return MS::kInvalidParameter;
    // Holds the node alone: getDependNode answers for this item, while getDagPath and getPlug fail
    // on it, even if the object is a DAG node.
    m_items.push_back({object, MDagPath(), MPlug(), MObject()});
    return MS::kSuccess;
}

MStatus MSelectionList::add(const MDagPath& path, const MObject& component, bool mergeWithExisting)
{
    if (!path.isValid())
        return MS::kInvalidParameter;
    // Asking for an item that is already there counts as success and adds nothing. Both the path
    // and the component must be equal, so another instance or another set of faces is an item of
    // its own.
    if (mergeWithExisting)
        for (const Item& item : m_items)
            if (item.path == path && item.component == component)
                return MS::kSuccess;
    m_items.push_back({path.node(), path, MPlug(), component});
    return MS::kSuccess;
}

MStatus MSelectionList::add(const MPlug& plug)
{
    if (plug.isNull())
        return MS::kInvalidParameter;
    m_items.push_back({plug.node(), MDagPath(), plug, MObject()});
    return MS::kSuccess;
}

MStatus MSelectionList::clear()
{
    m_items.clear();
    return MS::kSuccess;
}

unsigned int MSelectionList::length(MStatus* status) const
{
    return answer(status, MS::kSuccess, static_cast<unsigned int>(m_items.size()));
}

bool MSelectionList::isEmpty(MStatus* status) const { return answer(status, MS::kSuccess, m_items.empty()); }

MStatus MSelectionList::getDependNode(unsigned int index, MObject& object) const
{
    // Every way of adding an item fills in its node, so this works for paths and plugs too, and
    // only an index out of range fails.
    if (index >= m_items.size())
        return MS::kInvalidParameter;
    object = m_items[index].node;
    return MS::kSuccess;
}

MStatus MSelectionList::getDagPath(unsigned int index, MDagPath& path) const
{
    if (index >= m_items.size() || !m_items[index].path.isValid())
        return MS::kInvalidParameter;
    path = m_items[index].path;
    return MS::kSuccess;
}

MStatus MSelectionList::getPlug(unsigned int index, MPlug& plug) const
{
    if (index >= m_items.size() || m_items[index].plug.isNull())
        return MS::kInvalidParameter;
    plug = m_items[index].plug;
    return MS::kSuccess;
}

// --- Iterators ---------------------------------------------------------------------------------------------

MItDag::MItDag(TraversalType type, MFn::Type filter, MStatus* status)
    : m_walk(std::make_unique<DagWalk>())
{
    m_walk->breadthFirst = type == kBreadthFirst;
    m_walk->filter = filter;
    // reset() finds the roots and moves on to the first node that passes the filter, so the
    // iterator is ready for use without a call to next().
    const MStatus s = reset();
    if (status)
        *status = s;
}

MItDag::~MItDag() = default;

namespace {

const std::vector<MObject>* currentPath(const DagWalk& walk)
{
    // A null result means the walk is over. Breadth-first keeps a queue of whole paths and is at
    // its front; depth-first keeps a single path that grows and shrinks.
    if (walk.breadthFirst)
        return walk.waiting.empty() ? nullptr : &walk.waiting.front();
    return walk.path.empty() ? nullptr : &walk.path;
}

// One step of the walk: into the current node's children unless pruned,
// else on to the next sibling up the path.
void step(DagWalk& walk, bool pruned)
{
    if (walk.breadthFirst) {
        // The path is moved out before the pop, as its children's paths are built from it. They go
        // to the back of the queue, so a whole level is visited before the next begins. A pruned
        // node leaves without adding any.
        std::vector<MObject> current = std::move(walk.waiting.front());
        walk.waiting.pop_front();
        if (pruned)
            return;
        for (const MObject& c : nodeData(current.back())->children) {
            std::vector<MObject> p = current;
            p.push_back(c);
            walk.waiting.push_back(std::move(p));
        }
        return;
    }
    if (!pruned) {
        const std::vector<MObject>& children = nodeData(walk.path.back())->children;
        if (!children.empty()) {
            // Each level keeps its own copy of the siblings and a position in it, so the walk does
            // not depend on the node's child list staying the same. path and levels grow and
            // shrink together and always have equal length.
            walk.levels.emplace_back(children, 0);
            walk.path.push_back(children.front());
            return;
        }
    }
    // Drops finished levels until one has a next sibling. The lowest level is the list of roots,
    // so the walk passes from one root to the next in the same way. When that list is used up the
    // path is empty, which currentPath reads as the end.
    while (!walk.levels.empty()) {
        auto& [list, at] = walk.levels.back();
        if (at + 1 < list.size()) {
            walk.path.back() = list[++at];
            return;
        }
        walk.levels.pop_back();
        walk.path.pop_back();
    }
}

// On past the paths whose node the filter leaves out.
void skipFiltered(DagWalk& walk)
{
    // A node the filter leaves out is stepped into, not pruned, so a walk filtered for shapes
    // still passes down through transforms to reach them. The filter kInvalid lets everything
    // through.
    for (const std::vector<MObject>* p = currentPath(walk); p && walk.filter != MFn::kInvalid
         && !p->back().hasFn(walk.filter);
         p = currentPath(walk))
        step(walk, false);
}

} // namespace

MStatus MItDag::reset()
{
    DagWalk& walk = *m_walk;
    walk.path.clear();
    walk.levels.clear();
    walk.waiting.clear();
    walk.pruned = false;
    Scene& s = scene();
    Lock lock(s.mutex);
    std::vector<MObject> roots;
    // Roots are the DAG nodes without parents, in the order of the scene's node list. Nodes
    // outside the DAG have no parents either, hence the test of the type.
    for (const MObject& n : s.nodes)
        if (nodeData(n)->type->dag && nodeData(n)->parents.empty())
            roots.push_back(n);
    if (walk.breadthFirst) {
        for (const MObject& r : roots)
            walk.waiting.push_back({r});
    } else if (!roots.empty()) {
        walk.path.push_back(roots.front());
        walk.levels.emplace_back(std::move(roots), 0);
    }
    skipFiltered(walk);
    return MS::kSuccess;
}

bool MItDag::isDone(MStatus* status) const
{
    return answer(status, MS::kSuccess, currentPath(*m_walk) == nullptr);
}

MStatus MItDag::next()
{
    DagWalk& walk = *m_walk;
    if (!currentPath(walk))
        return MS::kFailure;
    Lock lock(scene().mutex);
    // The request to prune is read and cleared before the step, so it holds for the current node
    // only and not for the nodes visited next.
    const bool pruned = walk.pruned;
    walk.pruned = false;
    step(walk, pruned);
    skipFiltered(walk);
    return MS::kSuccess;
}

MObject MItDag::currentItem(MStatus* status)
{
    const std::vector<MObject>* p = currentPath(*m_walk);
    if (!p)
        return answer(status, MS::kFailure, MObject());
    return answer(status, MS::kSuccess, p->back());
}

MObject MItDag::item(MStatus* status) { return currentItem(status); }

MStatus MItDag::getPath(MDagPath& path) const
{
    const std::vector<MObject>* p = currentPath(*m_walk);
    if (!p)
        return MS::kFailure;
    // Gives the path by which the walk came here. An instanced node is visited once on each of its
    // paths, and this is what tells those visits apart.
    Access::nodes(path) = *p;
    return MS::kSuccess;
}

MString MItDag::fullPathName(MStatus* status) const
{
    MDagPath path;
    const MStatus s = getPath(path);
    return answer(status, s, s ? path.fullPathName() : MString());
}

unsigned int MItDag::depth(MStatus* status) const
{
    const std::vector<MObject>* p = currentPath(*m_walk);
    if (!p)
        return answer(status, MS::kFailure, 0u);
    // Counts the nodes on the path, so a root has depth 1 and a shape under a root transform has
    // depth 2.
    return answer(status, MS::kSuccess, static_cast<unsigned int>(p->size()));
}

MStatus MItDag::prune()
{
    if (!currentPath(*m_walk))
        return MS::kFailure;
    // Only notes the wish: the current item stays as it is, and its children are passed over when
    // next() is called.
    m_walk->pruned = true;
    return MS::kSuccess;
}

MItDependencyNodes::MItDependencyNodes(MFn::Type filter, MStatus* status)
{
    const MStatus s = reset(filter);
    if (status)
        *status = s;
}

MStatus MItDependencyNodes::reset(MFn::Type filter)
{
    // Takes a copy of the matching nodes at this moment. Nodes created later are not visited until
    // another reset, and removing nodes does not disturb the position, since the handles are held
    // here.
    m_nodes.clear();
    m_index = 0;
    Scene& s = scene();
    Lock lock(s.mutex);
    for (const MObject& n : s.nodes)
        if (filter == MFn::kInvalid || n.hasFn(filter))
            m_nodes.push_back(n);
    return MS::kSuccess;
}

bool MItDependencyNodes::isDone(MStatus* status) const { return answer(status, MS::kSuccess, m_index >= m_nodes.size()); }

MStatus MItDependencyNodes::next()
{
    if (m_index >= m_nodes.size())
        return MS::kFailure;
    ++m_index;
    return MS::kSuccess;
}

MObject MItDependencyNodes::thisNode(MStatus* status) const
{
    if (m_index >= m_nodes.size())
        return answer(status, MS::kFailure, MObject());
    return answer(status, MS::kSuccess, m_nodes[m_index]);
}

MObject MItDependencyNodes::item(MStatus* status) const { return thisNode(status); }

namespace {

// The nodes reached from the root over connections, each once, in walk order.
std::vector<MObject> walkGraph(const MObject& root, const MPlug* rootPlug, MFn::Type filter,
    MItDependencyGraph::Direction direction, MItDependencyGraph::Traversal traversal)
{
    Scene& s = scene();
    Lock lock(s.mutex);
    const bool down = direction == MItDependencyGraph::kDownstream;
    auto neighbours = [&](const MObject& node, bool fromRootPlug) {
        std::vector<MObject> out;
        for (const Connection& c : connectionsTouching(node)) {
            const MPlug& near = down ? c.source : c.destination;
            const MPlug& far = down ? c.destination : c.source;
            // connectionsTouching gives the links on both sides of a node, so those whose near end
            // lies elsewhere are dropped. Going downstream the near end is the source, going
            // upstream the destination.
            if (near.node() != node)
                continue;
            // The root plug limits only the first step. From the nodes reached after it, all
            // connections in the chosen direction are followed.
            if (fromRootPlug && rootPlug && !(near == *rootPlug))
                continue;
            out.push_back(far.node());
        }
        return out;
    };
    std::vector<MObject> order;
    std::set<const Record*> visited{Access::record(root)};
    std::deque<std::pair<MObject, bool>> pending{{root, true}};
    std::vector<MObject> seen{root};
    while (!pending.empty()) {
        // The pair is copied and not referenced, because the entry is popped from the deque before
        // it is used. Taking from the front makes it a queue, from the back a stack.
        auto [node, first] = traversal == MItDependencyGraph::kBreadthFirst ? pending.front() : pending.back();
        if (traversal == MItDependencyGraph::kBreadthFirst)
            pending.pop_front();
        else
            pending.pop_back();
        std::vector<MObject> next = neighbours(node, first);
        if (traversal == MItDependencyGraph::kDepthFirst)
            std::reverse(next.begin(), next.end());
        for (const MObject& n : next) {
            // A node is marked when it is first met, not when its turn comes, so one reached by
            // two routes is queued once and a cycle of connections comes to an end.
            if (!visited.insert(Access::record(n)).second)
                continue;
            seen.push_back(n);
            pending.emplace_back(n, false);
        }
    }
    // The filter is applied only after the walk, so nodes it leaves out are still passed through
    // to what lies behind them. The root belongs to the result when it passes the filter.
    for (const MObject& n : seen)
        if (filter == MFn::kInvalid || n.hasFn(filter))
            order.push_back(n);
    return order;
}

} // namespace

MItDependencyGraph::MItDependencyGraph(MObject& rootNode, MFn::Type filter, Direction direction, Traversal traversal,
    Level level, MStatus* status)
    : m_root(rootNode), m_filter(filter), m_direction(direction), m_traversal(traversal), m_level(level)
{
    if (status)
        *status = nodeData(rootNode) ? MS::kSuccess : MS::kInvalidParameter;
    // The whole walk is done here and its result kept, so connections made later do not show up
    // while iterating. reset() goes back to the start of this result and does not walk again.
    if (nodeData(rootNode))
        m_items = walkGraph(rootNode, nullptr, filter, direction, traversal);
}

MItDependencyGraph::MItDependencyGraph(MPlug& rootPlug, MFn::Type filter, Direction direction, Traversal traversal,
    Level level, MStatus* status)
    : m_root(rootPlug.node()), m_rootPlug(rootPlug), m_filter(filter), m_direction(direction),
      m_traversal(traversal), m_level(level)
{
    if (status)
        *status = rootPlug.isNull() ? MS::kInvalidParameter : MS::kSuccess;
    // A null plug leaves the list empty, so isDone() is true from the start. The member copy of
    // the plug is passed on, as thisPlug answers with it later.
    if (!rootPlug.isNull())
        m_items = walkGraph(m_root, &m_rootPlug, filter, direction, traversal);
}

MStatus MItDependencyGraph::reset()
{
    m_index = 0;
    return MS::kSuccess;
}

bool MItDependencyGraph::isDone(MStatus* status) const { return answer(status, MS::kSuccess, m_index >= m_items.size()); }

MStatus MItDependencyGraph::next()
{
    if (m_index >= m_items.size())
        return MS::kFailure;
    ++m_index;
    return MS::kSuccess;
}

MObject MItDependencyGraph::currentItem(MStatus* status)
{
    if (m_index >= m_items.size())
        return answer(status, MS::kFailure, MObject());
    return answer(status, MS::kSuccess, m_items[m_index]);
}

MObject MItDependencyGraph::thisNode(MStatus* status) { return currentItem(status); }

MPlug MItDependencyGraph::thisPlug(MStatus* status)
{
    // The walk is kept at node level; a plug-level walk answers its root plug.
    return answer(status, m_rootPlug.isNull() ? MS::kFailure : MS::kSuccess, m_rootPlug);
}

MObject MItDependencyGraph::rootNode(MStatus* status) { return answer(status, MS::kSuccess, m_root); }
