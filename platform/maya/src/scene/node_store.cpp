// The node store: records and their access, type and attribute lookup,
// unique names, the DAG's links and path counts, making, naming and
// removing nodes, emptying the scene, and finding nodes and plugs by name.
#include "scene/scene.h"

#include <maya/MDagPath.h>

#include <algorithm>
#include <cctype>
#include <optional>
#include <unordered_set>

using namespace tovra_host::detail;

// --- Access ----------------------------------------------------------------------------------------

MObject Access::wrap(Record* record)
{
    MObject object;
    if (record) {
        record->refs.fetch_add(1, std::memory_order_relaxed);
        object.m_record = record;
    }
    return object;
}

std::vector<int>& Access::indices(MPlug& plug) { return plug.m_indices; }
const std::vector<int>& Access::indices(const MPlug& plug) { return plug.m_indices; }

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
    if (!s->ready) {
        s->ready = true;
        buildDefaultScene();
    }
    return *s;
}

MObject wrap(Record* record) { return Access::wrap(record); }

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

std::shared_ptr<NodeType> findType(const std::string& name)
{
    Scene& s = scene();
    Lock lock(s.mutex);
    auto it = s.types.find(name);
    return it == s.types.end() ? nullptr : it->second;
}

std::shared_ptr<NodeType> findType(const MTypeId& id)
{
    Scene& s = scene();
    Lock lock(s.mutex);
    for (const auto& [name, type] : s.types)
        if (!type->builtin && type->id == id)
            return type;
    return nullptr;
}

void collect(const MObject& attribute, std::vector<MObject>& out)
{
    out.push_back(attribute);
    for (const MObject& child : attributeData(attribute)->children)
        collect(child, out);
}

namespace {

// The first attribute with that long or short name among the lists' attributes
// and their children, in the order allAttributes gives them; null when none
// has it. Searched in place: a plug-in asks this of every node of a scene.
const MObject* attributeNamed(const MObject& attribute, const std::string& name)
{
    const AttributeData* data = attributeData(attribute);
    if (data->longName == name || data->shortName == name)
        return &attribute;
    for (const MObject& child : data->children)
        if (const MObject* found = attributeNamed(child, name))
            return found;
    return nullptr;
}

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
    std::vector<MObject> out = allAttributes(*node.type);
    for (const MObject& a : node.dynamicAttributes)
        collect(a, out);
    return out;
}

MObject findAttribute(const NodeData& node, const std::string& name)
{
    return attributeNamed({&node.type->attributes, &node.type->extensions, &node.dynamicAttributes}, name);
}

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
    std::size_t digits = name.size();
    while (digits > 0 && std::isdigit(static_cast<unsigned char>(name[digits - 1])))
        --digits;
    const std::size_t count = name.size() - digits;
    if (digits == 0 || count == 0 || count > 9 || name[digits] == '0')
        return false;
    stem = name.substr(0, digits);
    number = static_cast<unsigned int>(std::stoul(name.substr(digits)));
    return true;
}

void noteNamed(Record* record)
{
    scene().nodesByName[record->name] = record;
}

// The name is free again: its number is the lowest free one of its stem when it is below the others.
void noteUnnamed(Record* record)
{
    Scene& s = scene();
    const auto at = s.nodesByName.find(record->name);
    if (at == s.nodesByName.end() || at->second != record)
        return;
    s.nodesByName.erase(at);
    std::string stem;
    unsigned int number = 0;
    if (!numberedName(record->name, stem, number))
        return;
    const auto from = s.freeNumberFrom.find(stem);
    if (from != s.freeNumberFrom.end() && number < from->second)
        from->second = number;
}

} // namespace

std::string uniqueName(const std::string& base)
{
    Scene& s = scene();
    Lock lock(s.mutex);
    auto used = [&](const std::string& name) { return s.nodesByName.count(name) != 0; };
    if (!base.empty() && !used(base))
        return base;
    std::string stem = base;
    while (!stem.empty() && std::isdigit(static_cast<unsigned char>(stem.back())))
        stem.pop_back();
    if (stem.empty())
        stem = "node";
    // Every number below `from` names a node already, so the lowest free one is found from there.
    unsigned int& from = s.freeNumberFrom.try_emplace(stem, 1u).first->second;
    for (unsigned int n = from;; ++n) {
        const std::string candidate = stem + std::to_string(n);
        if (!used(candidate)) {
            from = n;
            return candidate;
        }
    }
}

namespace {

// The node and everything below it, each once, parents before their children
// (a reversed post-order, walked without recursion).
std::vector<Record*> subtreeInOrder(Record* top)
{
    std::vector<Record*> order;
    std::unordered_set<const Record*> seen{top};
    std::vector<std::pair<Record*, std::size_t>> pending{{top, 0}};
    while (!pending.empty()) {
        Record* r = pending.back().first;
        const std::size_t next = pending.back().second;
        const std::vector<MObject>& children = r->node->children;
        if (next < children.size()) {
            ++pending.back().second;
            Record* child = Access::record(children[next]);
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

struct Recounted {
    std::uint64_t deepest = 0;   // the greatest depth at or below the node
    std::uint64_t mostPaths = 0; // the most paths a node at or below it has
};

// What a node takes from its parents.
struct PathCounts {
    std::uint64_t count = 1;
    std::uint64_t nodes = 1;
    std::uint64_t depth = 1;
    std::uint64_t deepestParents = 0;
};

void addParentCounts(PathCounts& c, const NodeData& above)
{
    c.count = saturatingSum(c.count, above.pathCount);
    c.nodes = saturatingSum(c.nodes, saturatingSum(above.pathNodes, above.pathCount));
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
    PathCounts c{0, 0, 0, 0};
    for (const Record* p : d.parents)
        addParentCounts(c, *p->node);
    return c;
}

// One parent linked to or unlinked from the node at the top of a recount.
struct LinkChange {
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
    if (d.parents.empty() || (change.added && d.parents.size() == 1) || d.pathCount >= kSaturated
        || d.pathNodes >= kSaturated || share >= kSaturated)
        return std::nullopt;
    PathCounts c{d.pathCount, d.pathNodes, d.depth, d.deepestParents};
    if (change.added) {
        addParentCounts(c, above);
        return c;
    }
    if (c.count < above.pathCount || c.nodes < share)
        return std::nullopt;
    c.count -= above.pathCount;
    c.nodes -= share;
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
    for (Record* r : subtreeInOrder(top)) {
        NodeData& d = *r->node;
        std::optional<PathCounts> quick = r == top && change ? changedCounts(d, *change) : std::nullopt;
        const PathCounts c = quick ? *quick : countsFromParents(d);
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
    const auto at = std::find(list.rbegin(), list.rend(), item);
    if (at != list.rend())
        list.erase(std::next(at).base());
}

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
    const std::string placing = "placing " + child + " under '" + Access::record(parent)->name + "' would ";
    if (deepest > kMaxDagDepth)
        return placing + "put a node " + std::to_string(deepest) + " levels deep, more than the limit of "
            + std::to_string(kMaxDagDepth) + " levels";
    if (mostPaths > kMaxInstancePaths)
        return placing + "give a node more than " + std::to_string(kMaxInstancePaths) + " instance paths";
    const std::string count = pathNodes >= kSaturated ? "more than 2^62" : std::to_string(pathNodes);
    return placing + "make the DAG's paths hold " + count + " nodes in all, more than the limit of "
        + std::to_string(kMaxDagPathNodes) + " (a node under several parents is counted on each of its paths)";
}

} // namespace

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
    children.insert(position >= children.size() ? children.end() : children.begin() + static_cast<long>(position),
        child);
    c->parents.push_back(Access::record(parent));
    ++s.dagChanges;
    const Recounted counted = recount(Access::record(child), LinkChange{p, true});
    if (counted.deepest <= kMaxDagDepth && counted.mostPaths <= kMaxInstancePaths
        && s.dagPathNodes <= kMaxDagPathNodes) {
        s.dagRefusal.clear();
        return MS::kSuccess;
    }
    s.dagRefusal = dagRefusal(
        "'" + Access::record(child)->name + "'", parent, counted.deepest, s.dagPathNodes, counted.mostPaths);
    unlinkRaw(parent, child);
    recount(Access::record(child), LinkChange{p, false});
    s.dagPathNodes = before;
    return MS::kInsufficientMemory;
}

void unlinkDag(const MObject& parent, const MObject& child)
{
    Lock lock(scene().mutex);
    if (!nodeData(parent) || !nodeData(child))
        return;
    unlinkRaw(parent, child);
    recount(Access::record(child), LinkChange{nodeData(parent), false});
}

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
    if (above->children.size() < below->parents.size())
        return std::find(above->children.begin(), above->children.end(), child) != above->children.end();
    const Record* wanted = Access::record(parent);
    return std::find(below->parents.begin(), below->parents.end(), wanted) != below->parents.end();
}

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

MObject createNodeOfType(const std::string& typeName, const std::string& name, const MObject& parent,
    MStatus* status)
{
    Scene& s = scene();
    Lock lock(s.mutex);
    std::shared_ptr<NodeType> type = findType(typeName);
    if (!type)
        return answer(status, MS::kInvalidParameter, MObject());
    if (!parent.isNull() && (!type->dag || !nodeData(parent) || !parent.hasFn(MFn::kTransform)))
        return answer(status, MS::kInvalidParameter, MObject());

    // A node given a parent is checked against the DAG's bounds before it is made.
    if (!parent.isNull()) {
        const NodeData* above = nodeData(parent);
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
        transform = createNodeOfType("transform", uniqueName(typeName + "1"), MObject(), &made);
        if (!made)
            return answer(status, made, MObject());
        if (nodeName.empty())
            nodeName = shapeNameFor(Access::record(transform)->name);
    }

    MPxNode* user = nullptr;
    if (type->creator) {
        user = static_cast<MPxNode*>(type->creator());
        if (!user)
            return answer(status, MS::kFailure, MObject());
    }
    std::vector<MFn::Type> fns = type->fns;
    if (user)
        fns.push_back(MFn::kPluginDependNode);
    MObject node = Access::makeObject(type->fn, fns, type->name);
    Record* record = Access::record(node);
    record->node = std::make_shared<NodeData>();
    record->node->type = type;
    record->node->user = user;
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
        Access::setSelf(*user, node);
        user->postConstructor();
    }
    // The host names a new node after making it, so the node hears its name
    // change (a name with '#' is kept as given until the node is renamed).
    if (!nodeName.empty())
        setNodeName(node, nodeName);
    fireNodeAdded(node);
    return answer(status, MS::kSuccess, node);
}

MStatus removeNode(const MObject& node)
{
    Scene& s = scene();
    NodeData* data = nodeData(node);
    if (!data || !Access::record(node)->valid)
        return MS::kInvalidParameter;
    for (const Callback& cb : callbacksOf(Callback::Kind::PreRemoval, node))
        invoke(cb, [&] {
            MObject n = node;
            reinterpret_cast<MNodeMessage::MNodeFunction>(cb.function)(n, cb.clientData);
        });
    Lock lock(s.mutex);
    // Children go with their only parent, as the host deletes a transform's shapes.
    const std::vector<MObject> children = data->children;
    data->leaving = true;
    for (const MObject& child : children) {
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
    for (Record* parent : std::vector<Record*>(data->parents))
        unlinkDag(wrap(parent), node);
    for (const Connection& c : connectionsTouching(node))
        disconnectPlugs(c.source, c.destination);
    // Searched from the end: an emptied scene goes from its last node back.
    eraseLast(s.nodes, node);
    Record* record = Access::record(node);
    noteUnnamed(record);
    if (data->type->dag)
        s.dagPathNodes -= std::min(s.dagPathNodes, data->pathNodes);
    record->valid = false;
    record->alive = false;
    MPxNode* user = data->user;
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
        if (record->name == name)
            return MS::kSuccess;
        previous = record->name;
        noteUnnamed(record);
        record->name = uniqueName(name);
        noteNamed(record);
    }
    for (const Callback& cb : callbacksOf(Callback::Kind::NameChanged, node))
        invoke(cb, [&] {
            MObject n = node;
            reinterpret_cast<MNodeMessage::MNodeStringFunction>(cb.function)(n, MString(previous.c_str()),
                cb.clientData);
        });
    return MS::kSuccess;
}

// Walked up without recursion; the DAG's bounds keep the paths' size in check.
void allPaths(const MObject& node, std::vector<std::vector<MObject>>& out)
{
    if (!nodeData(node))
        return;
    // The nodes from the one asked for up to the current one, and the next
    // parent to take at each.
    std::vector<std::pair<const Record*, std::size_t>> upward{{Access::record(node), 0}};
    while (!upward.empty()) {
        const Record* r = upward.back().first;
        const std::vector<Record*>& parents = r->node->parents;
        if (parents.empty()) {
            std::vector<MObject> path;
            path.reserve(upward.size());
            for (auto it = upward.rbegin(); it != upward.rend(); ++it)
                path.push_back(wrap(const_cast<Record*>(it->first)));
            out.push_back(std::move(path));
        }
        const std::size_t next = upward.back().second;
        if (next < parents.size()) {
            ++upward.back().second;
            upward.emplace_back(parents[next], 0);
            continue;
        }
        upward.pop_back();
    }
}

std::vector<MObject> firstPath(const MObject& node)
{
    std::vector<MObject> path;
    for (Record* r = Access::record(node); r && r->node; r = r->node->parents.empty() ? nullptr : r->node->parents.front())
        path.push_back(wrap(r));
    std::reverse(path.begin(), path.end());
    return path;
}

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
    while (at <= name.size()) {
        std::size_t next = name.find('.', at);
        std::string segment = name.substr(at, next == std::string::npos ? std::string::npos : next - at);
        int index = -1;
        const std::size_t open = segment.find('[');
        if (open != std::string::npos) {
            const std::size_t close = segment.find(']', open);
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
    MObject attribute = findAttribute(*data, segments.back().first);
    if (attribute.isNull())
        return answer(status, MS::kInvalidParameter, MPlug());
    const std::vector<Record*> chain = attributeChain(Access::record(attribute));
    std::vector<int> indices(chain.size(), -1);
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

void clearScene()
{
    Scene& s = scene();
    Lock lock(s.mutex);
    // Plug-in nodes first, so that their destructors still find the host's nodes.
    const std::vector<MObject> nodes = s.nodes;
    s.emptying = true;
    for (auto it = nodes.rbegin(); it != nodes.rend(); ++it)
        if (nodeData(*it) && Access::record(*it)->valid)
            removeNode(*it);
    s.emptying = false;
    s.nodes.clear();
    s.nodesByName.clear();
    s.freeNumberFrom.clear();
    s.dagPathNodes = 0;
    s.connections.clear();
    s.connectionIndexStale = true;
    // What the scene's file said beyond the nodes goes with the scene.
    s.selection.clear();
    s.keptConnections.clear();
    s.keptStatements.clear();
    // Types made for a file's unknown nodes are the file's: the next file warns of its own.
    std::erase_if(s.types, [](const auto& entry) { return entry.second->inert; });
}

} // namespace tovra_host::detail
