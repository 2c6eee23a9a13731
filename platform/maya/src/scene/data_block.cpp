// Data blocks and their handles, and the evaluation of computed plugs (see data_block.h).
#include "scene/data_block.h"

#include <maya/MFnNumericData.h>
#include <maya/MPlugArray.h>
#include <tovra_host/host.h>

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <utility>

using namespace tovra_host::detail;

namespace {

// The value argument lets T be deduced, as in refuse(status, 0u, code); without it the caller
// names T and gets a default-constructed one.
template <typename T>
T refuse(MStatus* status, T value = T(), MStatus::MStatusCode code = MS::kInvalidParameter)
{
    if (status)
        *status = code;
    return value;
}

template <typename T>
T succeed(MStatus* status, T value)
{
    if (status)
        *status = MS::kSuccess;
    return value;
}

// ---- plug identity ----------------------------------------------------------------------

std::vector<int> levelsOf(const MPlug& plug)
{
    std::vector<int> indices = Access::indices(plug);
    // Pads to one index per attribute from the top-level one down to the plug's own, with -1 for a
    // level without an index. Two indices {4} on a chain of three become {4, -1, -1}, so the same
    // plug gives the same key however many indices it carried.
    indices.resize(attributeChain(Access::record(plug.attribute())).size(), -1);
    return indices;
}

// The node is not part of this key, so it identifies a plug only inside a container that already
// belongs to one node.
PlugKey keyOf(const MPlug& plug) { return {Access::record(plug.attribute()), levelsOf(plug)}; }

// Nodes by record and serial: a record freed and reused is another node.
using NodeKey = std::pair<const Record*, unsigned int>;

NodeKey nodeKey(const MObject& node)
{
    const Record* r = Access::record(node);
    return {r, r ? r->serial : 0u};
}

// Computed plugs set clean since the last edit of the scene, and the nodes
// whose compute runs now (a compute reading its own node computes nothing more).
struct Evaluation {
    // Holds plugs per node. An absent entry means not clean, which is why dropping the whole map
    // is enough to force new computes.
    std::map<NodeKey, std::set<PlugKey>> clean;
    std::set<NodeKey> computing;
};

// Shared by the functions below, which use it with the scene mutex held. isClean takes no lock
// itself and relies on the one evaluatePlug holds.
Evaluation& evaluation()
{
    static Evaluation e;
    return e;
}

void markClean(const MPlug& plug)
{
    Lock lock(scene().mutex);
    evaluation().clean[nodeKey(plug.node())].insert(keyOf(plug));
}

// Clean when the plug itself or one of its ancestors was set clean.
bool isClean(const MPlug& plug)
{
    const auto& all = evaluation().clean;
    auto it = all.find(nodeKey(plug.node()));
    if (it == all.end())
        return false;
    const std::vector<Record*> chain = attributeChain(Access::record(plug.attribute()));
    const std::vector<int> indices = levelsOf(plug);
    // Starts at the plug and cuts one level per turn, so the indices {2, -1, -1} are looked up as
    // {2, -1, -1}, then {2, -1}, then {2}. The number of indices must match the level, or the key
    // would not equal the one markClean stored.
    for (std::size_t n = chain.size(); n > 0; --n) {
        const PlugKey key{chain[n - 1], std::vector<int>(indices.begin(), indices.begin() + static_cast<long>(n))};
        if (it->second.count(key))
            return true;
    }
    return false;
}

bool isComputed(const NodeType& type, const MPlug& plug)
{
    const std::vector<Record*> chain = attributeChain(Access::record(plug.attribute()));
    // Only the affected side of each pair counts. As the chain includes ancestors, a child of an
    // affected compound is computed too.
    for (const auto& [changing, affected] : type.affects) {
        const Record* target = Access::record(affected);
        if (std::find(chain.begin(), chain.end(), target) != chain.end())
            return true;
    }
    return false;
}

// ---- values ---------------------------------------------------------------------------------

double componentOf(HandleData& value, int index)
{
    HandleData& s = value.storage();
    // A component handle has its value in its compound, so its own component number replaces the
    // index passed in. A handle for component 1 of a k3Float reads u.f[1] even when called with 0.
    const int i = value.shared ? value.component : index;
    switch (s.numeric) {
    case MFnNumericData::kBoolean: return s.u.b ? 1.0 : 0.0;
    case MFnNumericData::kByte:
    case MFnNumericData::kChar: return s.u.c;
    case MFnNumericData::kShort:
    case MFnNumericData::k2Short:
    case MFnNumericData::k3Short: return s.u.s[i];
    case MFnNumericData::kInt:
    case MFnNumericData::k2Int:
    case MFnNumericData::k3Int: return s.u.i[i];
    case MFnNumericData::kInt64:
    case MFnNumericData::kAddr: return static_cast<double>(s.u.l);
    case MFnNumericData::kFloat:
    case MFnNumericData::k2Float:
    case MFnNumericData::k3Float: return s.u.f[i];
    case MFnNumericData::kDouble:
    case MFnNumericData::k2Double:
    case MFnNumericData::k3Double:
    case MFnNumericData::k4Double: return s.u.d[i];
    default: return 0.0;
    }
}

// Expects the data that owns the value and does not follow a component's link to its compound. The
// numeric type must be set beforehand, since it selects the member and an unlisted type drops the
// write. Casts to integer types cut the fraction: 2.7 is stored as 2.
void setComponentOf(HandleData& s, int i, double v)
{
    switch (s.numeric) {
    case MFnNumericData::kBoolean: s.u.b = v != 0.0; break;
    case MFnNumericData::kByte:
    case MFnNumericData::kChar: s.u.c = static_cast<char>(v); break;
    case MFnNumericData::kShort:
    case MFnNumericData::k2Short:
    case MFnNumericData::k3Short: s.u.s[i] = static_cast<short>(v); break;
    case MFnNumericData::kInt:
    case MFnNumericData::k2Int:
    case MFnNumericData::k3Int: s.u.i[i] = static_cast<int>(v); break;
    case MFnNumericData::kInt64:
    case MFnNumericData::kAddr: s.u.l = static_cast<std::int64_t>(v); break;
    case MFnNumericData::kFloat:
    case MFnNumericData::k2Float:
    case MFnNumericData::k3Float: s.u.f[i] = static_cast<float>(v); break;
    case MFnNumericData::kDouble:
    case MFnNumericData::k2Double:
    case MFnNumericData::k3Double:
    case MFnNumericData::k4Double: s.u.d[i] = v; break;
    default: break;
    }
}

// The plug a value is read from: the source of a connection into the plug or
// into one of its ancestors (the matching child of that source), followed
// until nothing feeds it.
MPlug resolveSource(MPlug plug)
{
    // The bound ends the walk when connections form a loop; the plug reached after 64 hops is then
    // returned.
    for (int depth = 0; depth < 64; ++depth) {
        MPlugArray sources;
        // The flags ask for sources only. A connection into the plug itself wins over one into an
        // ancestor.
        if (plug.connectedTo(sources, true, false) && sources.length() > 0) {
            plug = sources[0];
            continue;
        }
        // Child positions from the fed ancestor down to the plug.
        std::vector<unsigned int> path;
        MPlug at = plug;
        bool fed = false;
        while (!at.isNull() && at.isChild()) {
            MPlug parent = at.parent();
            const AttributeData* p = attributeData(parent.attribute());
            unsigned int position = 0;
            while (position < p->children.size() && !(p->children[position] == at.attribute()))
                ++position;
            // Positions are gathered from the plug upwards, so the deepest child comes first.
            path.push_back(position);
            at = parent;
            if (at.connectedTo(sources, true, false) && sources.length() > 0) {
                fed = true;
                break;
            }
        }
        if (!fed)
            return plug;
        MPlug mapped = sources[0];
        // Walks the path backwards, from the source compound down. With path {2, 0} it takes child
        // 0 of the source and then child 2 of that, which mirrors the plug's place under the fed
        // ancestor.
        for (auto it = path.rbegin(); it != path.rend() && !mapped.isNull(); ++it)
            mapped = mapped.child(*it);
        // When the source has no matching child, the connection cannot supply this plug, and the
        // plug itself is read.
        if (mapped.isNull())
            return plug;
        plug = mapped;
    }
    return plug;
}

// What the node itself holds for a plug, without following connections or computing.
PlugValue storedValue(const MPlug& plug)
{
    // The plug's node must exist; valueOf and arrayOf check that through usablePlug before they
    // build handles.
    Lock lock(scene().mutex);
    const AttributeData* a = attributeData(plug.attribute());
    const NodeData* node = nodeData(plug.node());
    auto it = node->values.find(keyOf(plug));
    if (it != node->values.end())
        return it->second;
    // With nothing stored, the attribute's default answers. Number, text and data are filled
    // together and the caller picks the one its type needs.
    PlugValue value;
    value.number = a->defaults[0];
    if (const DataObject* d = dataObject(a->defaultData))
        value.text = d->text;
    value.data = a->defaultData;
    return value;
}

PlugValue leafValue(const MPlug& plug, bool output)
{
    // An output starts from what the node already holds, so asking for one inside a compute
    // neither follows connections nor computes.
    if (output)
        return storedValue(plug);
    const MPlug source = resolveSource(plug);
    const AttributeData* a = attributeData(source.attribute());
    // Just the member that fits the source's type is filled. Numbers travel as double, so an int
    // source holding 3 can feed a float input, where setComponentOf stores 3.0f.
    PlugValue value;
    if (a->dataType == MFnData::kString)
        value.text = source.asString().asChar();
    else if (a->dataType != MFnData::kInvalid)
        value.data = source.asMObject();
    else if (a->numericType != MFnNumericData::kInvalid)
        value.number = source.asDouble();
    return value;
}

bool openArray(const MPlug& plug)
{
    const AttributeData* a = attributeData(plug.attribute());
    // A last index below zero means the whole array and not one of its elements. The last level
    // decides, so a plain child inside an array element is not an open array.
    return a->array && levelsOf(plug).back() < 0;
}

// The value of a plug as a handle: its children with it for a compound.
std::shared_ptr<HandleData> makeHandle(const MPlug& plug, bool output)
{
    // Recurses through compounds. Numeric compounds hold their parts in one value, other compounds
    // own a handle per child, and leaves hold a single value.
    auto h = std::make_shared<HandleData>();
    h->node = plug.node();
    h->attribute = plug.attribute();
    h->indices = levelsOf(plug);
    h->output = output;
    const AttributeData* a = attributeData(plug.attribute());
    if (!a->children.empty()) {
        const bool numericCompound = a->numericType != MFnNumericData::kInvalid;
        if (numericCompound)
            h->numeric = a->numericType;
        for (unsigned int i = 0; i < a->children.size(); ++i) {
            const MPlug child = plug.child(i);
            if (numericCompound) {
                // The value holds at most four components, as for k4Double, so the index is
                // bounded before it is written.
                if (i < 4)
                    setComponentOf(*h, static_cast<int>(i), leafValue(child, output).number);
                // The component's handle is made by MDataHandle::child, which
                // links it to the compound's value; a link kept here would be
                // a cycle of owners that is never freed.
                auto c = std::make_shared<HandleData>();
                // The component number is kept here while the link to the compound stays empty;
                // MDataHandle::child fills the link in on a copy.
                c->component = static_cast<int>(i);
                c->numeric = attributeData(child.attribute())->numericType;
                c->node = h->node;
                c->attribute = child.attribute();
                c->indices = levelsOf(child);
                c->output = output;
                h->children.push_back(c);
            } else if (!openArray(child)) {
                // An array child without an index has no single value and gets no handle, so
                // MDataHandle::child finds nothing for it and such arrays are asked for through
                // the block.
                h->children.push_back(makeHandle(child, output));
            }
        }
        return h;
    }
    // Must come before setComponentOf, which chooses the member to write by this type.
    h->numeric = a->numericType;
    // An open array returns with its type but no value; its elements are read one by one in
    // arrayOf.
    if (openArray(plug))
        return h;
    const PlugValue value = leafValue(plug, output);
    if (a->dataType == MFnData::kString)
        h->text = value.text;
    else if (a->dataType != MFnData::kInvalid)
        h->data = value.data;
    else if (a->numericType != MFnNumericData::kInvalid)
        setComponentOf(*h, 0, value.number);
    return h;
}

MPlug plugOf(const HandleData& h) { return Access::makePlug(h.node, h.attribute, h.indices); }

// Replaces the whole stored entry and takes no lock, so the caller must hold the scene mutex, as
// writeBack does.
void storeValue(const MPlug& plug, PlugValue value)
{
    nodeData(plug.node())->values[keyOf(plug)] = std::move(value);
}

// Writes an output handle's value into its node; the node's own value, with
// no message sent: what a compute produces is no edit of the scene.
void writeBack(HandleData& h)
{
    // A handle can outlive its node, so the node is checked again at write time; input handles and
    // vanished nodes are passed over silently.
    if (!h.output || h.node.isNull() || !nodeData(h.node) || !Access::record(h.node)->valid)
        return;
    Lock lock(scene().mutex);
    const MPlug plug = plugOf(h);
    const AttributeData* a = attributeData(h.attribute);
    // A component handle stores its own child plug only, which leaves its siblings as they were.
    // The index 0 is ignored because componentOf uses the handle's component.
    if (h.shared) {
        PlugValue v;
        v.number = componentOf(h, 0);
        storeValue(plug, v);
        return;
    }
    if (!a->children.empty()) {
        // Values are stored per leaf plug, with no entry for the compound itself. After
        // set3Float(1, 2, 3) the three child plugs hold 1, 2 and 3, and makeHandle gathers them
        // again from there.
        if (a->numericType != MFnNumericData::kInvalid) {
            for (unsigned int i = 0; i < a->children.size() && i < 4; ++i) {
                PlugValue v;
                v.number = componentOf(h, static_cast<int>(i));
                storeValue(plug.child(i), v);
            }
        } else {
            for (const auto& child : h.children)
                writeBack(*child);
        }
        return;
    }
    // Fills the one member that matches the type. An attribute with neither a data nor a numeric
    // type leaves at the last branch and stores nothing.
    PlugValue v;
    if (a->dataType == MFnData::kString)
        v.text = h.text;
    else if (a->dataType != MFnData::kInvalid)
        v.data = h.data;
    else if (a->numericType != MFnNumericData::kInvalid)
        v.number = componentOf(h, 0);
    else
        return;
    storeValue(plug, v);
}

// ---- blocks -----------------------------------------------------------------------------------

// Whether the attribute is one of the node's: its top-level attribute belongs
// to the node's type, directly or as an extension.
bool belongsTo(const MObject& attribute, const NodeData& node)
{
    const AttributeData* a = attributeData(attribute);
    if (!a)
        return false;
    const std::vector<Record*> chain = attributeChain(Access::record(attribute));
    if (chain.empty())
        return false;
    // Ownership is looked up on the top-level attribute, so a nested child is accepted through its
    // outermost compound.
    const Record* top = chain.front();
    if (top->attribute->ownerType == node.type->name)
        return true;
    for (const MObject& extension : node.type->extensions)
        if (Access::record(extension) == top)
            return true;
    return false;
}

bool usablePlug(const BlockData* block, const MPlug& plug)
{
    // A block serves its own node only. A plug on another node is refused here, and upstream
    // values are reached through the connections of this node's inputs.
    if (!block || block->node.isNull() || plug.isNull() || !(plug.node() == block->node))
        return false;
    const NodeData* node = nodeData(block->node);
    return node && belongsTo(plug.attribute(), *node);
}

MPlug plugOfAttribute(const BlockData* block, const MObject& attribute)
{
    if (!block || attribute.isNull())
        return MPlug();
    // The plug carries no index. For an array attribute this is the open array, which arrayOf
    // accepts and valueOf refuses.
    return MPlug(block->node, attribute);
}

} // namespace

namespace tovra_host::detail {

MDataBlock BlockAccess::makeBlock(const MObject& node)
{
    MDataBlock block;
    block.m_block = std::make_shared<BlockData>();
    block.m_block->node = node;
    return block;
}

void BlockAccess::flush(MDataBlock& block)
{
    if (!block.m_block)
        return;
    // Writes every output handle the block gave out, whether or not setClean was called, in the
    // order requested. When two handles name one plug, the later one is written last and its value
    // stays.
    for (const auto& h : block.m_block->outputs)
        writeBack(*h);
}

void noteSceneEdit()
{
    Lock lock(scene().mutex);
    // The clean state of all nodes goes at once, without tracing dependents, so after an edit each
    // computed plug is computed again when next evaluated.
    evaluation().clean.clear();
}

void evaluatePlug(const MPlug& plug)
{
    if (plug.isNull())
        return;
    // Held through the node's compute and the flush. writeBack and markClean take the lock again
    // on the same thread, so it has to allow nesting.
    Lock lock(scene().mutex);
    NodeData* node = nodeData(plug.node());
    if (!node || !node->user || !Access::record(plug.node())->valid)
        return;
    const NodeKey self = nodeKey(plug.node());
    Evaluation& e = evaluation();
    // A node already computing is skipped, which ends loops: if A's compute reads B and B reads A,
    // the second visit to A returns and the stored value is used.
    if (e.computing.count(self) || !isComputed(*node->type, plug) || isClean(plug))
        return;
    // Must be set before compute runs, since compute can lead back here through the values it
    // reads, and it is removed only after the outputs are stored.
    e.computing.insert(self);
    MDataBlock block = BlockAccess::makeBlock(plug.node());
    // The status is the node's own business: a plug it does not handle keeps its value.
    node->user->compute(plug, block);
    // Stores the results without marking the plug clean. Only setClean does that, so a compute
    // that never calls it runs again at the next evaluation.
    BlockAccess::flush(block);
    e.computing.erase(self);
}

void propagateDirty(const MPlug& changed)
{
    if (changed.isNull())
        return;
    // While a file is read a plug reached stays reached until the read ends:
    // nothing is evaluated between its statements, so a plug made dirty once
    // has told its dependents, and a chain of connections made from its far
    // end is not walked again for each link.
    static std::set<std::pair<NodeKey, PlugKey>> reachedDuringRead;
    std::set<std::pair<NodeKey, PlugKey>> reachedNow;
    bool reading = false;
    {
        Lock lock(scene().mutex);
        reading = scene().openingFile;
        // The first call made outside a file read empties the set kept during the read, so later
        // edits are propagated afresh.
        if (!reading)
            reachedDuringRead.clear();
    }
    std::set<std::pair<NodeKey, PlugKey>>& reached = reading ? reachedDuringRead : reachedNow;
    // Used as a stack, so the newest plug is followed first. The order does not matter for the
    // result, because reached lets each plug through once.
    std::vector<MPlug> pending{changed};
    // A bound for graphs whose nodes keep naming new plugs.
    for (std::size_t step = 0; !pending.empty() && step < 100000; ++step) {
        const MPlug plug = pending.back();
        pending.pop_back();
        MPxNode* user = nullptr;
        // The plug itself comes first in the list, so its own connections are followed together
        // with those of the plugs it affects.
        std::vector<MPlug> next{plug};
        {
            Lock lock(scene().mutex);
            NodeData* node = nodeData(plug.node());
            if (!node || !Access::record(plug.node())->valid)
                continue;
            // A failed insert means the plug was handled before. This ends cycles and also drops
            // the plug when the loop below puts it on the stack a second time.
            if (!reached.insert({nodeKey(plug.node()), keyOf(plug)}).second)
                continue;
            user = node->user;
            // The chain includes ancestors, so dirtying one channel also triggers the pairs
            // declared for its compound.
            const std::vector<Record*> chain = attributeChain(Access::record(plug.attribute()));
            for (const auto& [changing, target] : node->type->affects)
                if (std::find(chain.begin(), chain.end(), Access::record(changing)) != chain.end())
                    next.push_back(MPlug(plug.node(), target));
        }
        // The node's own code runs without the host's lock, as any callback.
        if (user) {
            MPlugArray affected;
            // Plugs named here are added to those found through the affects pairs; null entries
            // are dropped.
            user->setDependentsDirty(plug, affected);
            for (unsigned int i = 0; i < affected.length(); ++i)
                if (!affected[i].isNull())
                    next.push_back(affected[i]);
        }
        for (const MPlug& from : next) {
            pending.push_back(from);
            // A connection from the plug or from one of its channels.
            std::vector<MPlug> sources{from};
            // A destination may be connected to a single channel, so when a compound is dirty the
            // connections of its direct children are followed as well.
            for (unsigned int i = 0; i < from.numChildren(); ++i)
                sources.push_back(from.child(i));
            for (const MPlug& source : sources) {
                MPlugArray destinations;
                if (source.connectedTo(destinations, false, true))
                    for (unsigned int i = 0; i < destinations.length(); ++i)
                        pending.push_back(destinations[i]);
            }
        }
    }
}

} // namespace tovra_host::detail


// --- MDataHandle --------------------------------------------------------------------------------

namespace {

HandleData& store(const std::shared_ptr<HandleData>& h) { return h->storage(); }
// Zero for a handle that owns its value. For component 2 of a compound it is 2, so asFloat on that
// handle refers to u.f[2] of the compound.
int offset(const std::shared_ptr<HandleData>& h) { return h->shared ? h->component : 0; }

} // namespace

// Even an empty handle owns storage, so the accessors of a handle returned on failure have
// something to refer to.
MDataHandle::MDataHandle() : m_data(std::make_shared<HandleData>()) {}

MObject MDataHandle::attribute() { return m_data ? m_data->attribute : MObject(); }

// The accessors below return references into the stored value, so writing through them changes
// what the handle later writes back. The member is chosen by the accessor called and not by the
// numeric type, with no conversion, so the caller must match the attribute's type.
bool& MDataHandle::asBool() const { return store(m_data).u.b; }
char& MDataHandle::asChar() const { return store(m_data).u.c; }
short& MDataHandle::asShort() const { return store(m_data).u.s[offset(m_data)]; }
// The storage array is longer than two, so the pair is a view of its first two entries.
short2& MDataHandle::asShort2() const { return reinterpret_cast<short2&>(store(m_data).u.s); }
short3& MDataHandle::asShort3() const { return store(m_data).u.s; }
int& MDataHandle::asInt() const { return store(m_data).u.i[offset(m_data)]; }
int2& MDataHandle::asInt2() const { return reinterpret_cast<int2&>(store(m_data).u.i); }
int3& MDataHandle::asInt3() const { return store(m_data).u.i; }
std::int64_t& MDataHandle::asInt64() const { return store(m_data).u.l; }
float& MDataHandle::asFloat() const { return store(m_data).u.f[offset(m_data)]; }
float2& MDataHandle::asFloat2() const { return reinterpret_cast<float2&>(store(m_data).u.f); }
float3& MDataHandle::asFloat3() const { return store(m_data).u.f; }
double& MDataHandle::asDouble() const { return store(m_data).u.d[offset(m_data)]; }
double2& MDataHandle::asDouble2() const { return reinterpret_cast<double2&>(store(m_data).u.d); }
double3& MDataHandle::asDouble3() const { return reinterpret_cast<double3&>(store(m_data).u.d); }

MFloatVector MDataHandle::asFloatVector() const
{
    HandleData& s = store(m_data);
    // Unlike the plain accessors this one converts: a k3Double of 1.5, 2, 3 gives the floats 1.5,
    // 2, 3. The float members are read directly otherwise. On a component handle it returns the
    // compound's vector, since s is the shared storage.
    switch (s.numeric) {
    case MFnNumericData::k2Double:
    case MFnNumericData::k3Double:
    case MFnNumericData::k4Double:
    case MFnNumericData::k2Int:
    case MFnNumericData::k3Int:
    case MFnNumericData::k2Short:
    case MFnNumericData::k3Short:
        return MFloatVector(static_cast<float>(componentOf(s, 0)), static_cast<float>(componentOf(s, 1)),
            static_cast<float>(componentOf(s, 2)));
    default: return MFloatVector(s.u.f[0], s.u.f[1], s.u.f[2]);
    }
}

MString MDataHandle::asString() const { return MString(m_data->text.c_str()); }
MObject MDataHandle::data() const { return m_data->data; }

MDataHandle MDataHandle::child(const MObject& attribute)
{
    for (const auto& c : m_data->children) {
        if (!(c->attribute == attribute))
            continue;
        // Children of a non-numeric compound own their values, so the stored handle itself is
        // given out and later writes are seen by the parent's writeBack.
        if (m_data->numeric == MFnNumericData::kInvalid)
            return BlockAccess::handle(c);
        // A component of a numeric compound reads and writes the compound's value.
        auto component = std::make_shared<HandleData>(*c);
        // The link is set on a copy. It keeps the compound's value alive while the component is in
        // use, and the child stored in the compound stays free of a link back.
        component->shared = m_data;
        return BlockAccess::handle(component);
    }
    // An attribute that is not a direct child gives an empty handle, with no status to tell the
    // caller.
    return MDataHandle();
}

void MDataHandle::setBool(bool v) { asBool() = v; }
void MDataHandle::setChar(char v) { asChar() = v; }
void MDataHandle::setShort(short v) { asShort() = v; }
// The setters for two and three values start at index 0 of the storage, also on a component
// handle, while setShort and its like honour the component's offset.
void MDataHandle::set2Short(short x, short y)
{
    asShort3()[0] = x;
    asShort3()[1] = y;
}
void MDataHandle::set3Short(short x, short y, short z)
{
    set2Short(x, y);
    asShort3()[2] = z;
}
void MDataHandle::setInt(int v) { asInt() = v; }
void MDataHandle::set2Int(int x, int y)
{
    asInt3()[0] = x;
    asInt3()[1] = y;
}
void MDataHandle::set3Int(int x, int y, int z)
{
    set2Int(x, y);
    asInt3()[2] = z;
}
void MDataHandle::setInt64(std::int64_t v) { asInt64() = v; }
void MDataHandle::setFloat(float v) { asFloat() = v; }
void MDataHandle::set2Float(float x, float y)
{
    asFloat3()[0] = x;
    asFloat3()[1] = y;
}
void MDataHandle::set3Float(float x, float y, float z)
{
    set2Float(x, y);
    asFloat3()[2] = z;
}
void MDataHandle::setDouble(double v) { asDouble() = v; }
void MDataHandle::set2Double(double x, double y)
{
    asDouble3()[0] = x;
    asDouble3()[1] = y;
}
void MDataHandle::set3Double(double x, double y, double z)
{
    set2Double(x, y);
    asDouble3()[2] = z;
}
void MDataHandle::setString(const MString& v) { m_data->text = v.asChar(); }

MStatus MDataHandle::setMObject(const MObject& data)
{
    m_data->data = data;
    return MS::kSuccess;
}

void MDataHandle::setClean()
{
    // Input handles have nothing to store, so the call has no effect on them.
    if (!m_data->output)
        return;
    // A child of a numeric compound writes its component only.
    writeBack(*m_data);
    // Marked only after the value is stored. The mark covers this handle's plug and what lies
    // below it, so cleaning one component leaves its siblings to be computed.
    markClean(plugOf(*m_data));
}

// --- MArrayDataHandle ---------------------------------------------------------------------------

MArrayDataHandle::MArrayDataHandle() : m_data(std::make_shared<ArrayHandleData>()) {}

unsigned int MArrayDataHandle::elementCount(MStatus* status)
{
    // Counts the elements present when the handle was made and not the highest logical index:
    // elements 0, 5 and 9 count as 3.
    return succeed(status, static_cast<unsigned int>(m_data->elements.size()));
}

unsigned int MArrayDataHandle::elementIndex(MStatus* status)
{
    // The cursor can stand one past the end, after next has run out or when the array is empty.
    // With logical indices {0, 5, 9} a cursor of 1 returns 5.
    if (m_cursor >= m_data->logicalIndices.size())
        return refuse(status, 0u, MS::kFailure);
    return succeed(status, m_data->logicalIndices[m_cursor]);
}

MStatus MArrayDataHandle::jumpToElement(unsigned int logicalIndex)
{
    // Searches by logical index and moves the cursor only on a match. For {0, 5, 9}, asking for 5
    // sets the cursor to 1, and asking for 4 fails and leaves it in place.
    for (unsigned int i = 0; i < m_data->logicalIndices.size(); ++i)
        if (m_data->logicalIndices[i] == logicalIndex) {
            m_cursor = i;
            return MS::kSuccess;
        }
    return MS::kInvalidParameter;
}

MStatus MArrayDataHandle::jumpToArrayElement(unsigned int physicalIndex)
{
    // Takes the position in the list: for logical indices {0, 5, 9}, position 2 selects element 9
    // and position 5 is refused.
    if (physicalIndex >= m_data->elements.size())
        return MS::kInvalidParameter;
    m_cursor = physicalIndex;
    return MS::kSuccess;
}

MStatus MArrayDataHandle::next()
{
    // Comparing cursor + 1 also covers an empty array, where 1 >= 0 fails at once. Running out
    // parks the cursor at the size: from 2 of three elements it goes to 3, and inputValue and
    // elementIndex then fail until a jump.
    if (m_cursor + 1 >= m_data->elements.size()) {
        m_cursor = static_cast<unsigned int>(m_data->elements.size());
        return MS::kFailure;
    }
    ++m_cursor;
    return MS::kSuccess;
}

MDataHandle MArrayDataHandle::inputValue(MStatus* status)
{
    if (m_cursor >= m_data->elements.size())
        return refuse(status, MDataHandle(), MS::kFailure);
    // The returned handle shares its data with the element, so values set through it are the ones
    // written back.
    return succeed(status, m_data->elements[m_cursor]);
}

MDataHandle MArrayDataHandle::outputValue(MStatus* status)
{
    // An array opened for input gives no writable element. This reports kInvalidParameter, whereas
    // a cursor past the end reports kFailure from inputValue.
    if (!m_data->output)
        return refuse(status, MDataHandle());
    return inputValue(status);
}

MStatus MArrayDataHandle::setClean()
{
    if (!m_data->output)
        return MS::kSuccess;
    // The elements are stored first and the array plug is marked after, so the mark never precedes
    // the values.
    for (const MDataHandle& element : m_data->elements)
        writeBack(*BlockAccess::data(element));
    markClean(m_data->array);
    return MS::kSuccess;
}

// --- MDataBlock ---------------------------------------------------------------------------------

namespace {

// A failure a test injected for the call, by the attribute's long name.
std::optional<MStatus> injected(const char* function, const MPlug& plug)
{
    const AttributeData* a = plug.isNull() ? nullptr : attributeData(plug.attribute());
    // An empty result means the call goes on as usual. A null plug is looked up under an empty
    // name.
    return tovra_host::takeInjectedFailure(function, a ? a->longName : std::string());
}

MDataHandle valueOf(BlockData* block, const MPlug& plug, bool output, MStatus* status)
{
    // Tested before the injected failure is taken, so a plug refused here does not ask for one. A
    // whole array has no single value and must go through arrayOf.
    if (!usablePlug(block, plug) || openArray(plug))
        return refuse(status, MDataHandle());
    if (auto failure = injected(output ? "MDataBlock::outputValue" : "MDataBlock::inputValue", plug))
        return refuse(status, MDataHandle(), failure->statusCode());
    Lock lock(scene().mutex);
    std::shared_ptr<HandleData> h = makeHandle(plug, output);
    // The block shares the handle with the caller, so what the caller sets after this returns is
    // still found by flush or setClean.
    if (output)
        block->outputs.push_back(h);
    return succeed(status, BlockAccess::handle(std::move(h)));
}

MArrayDataHandle arrayOf(BlockData* block, const MPlug& plug, bool output, MStatus* status)
{
    if (!usablePlug(block, plug) || !openArray(plug))
        return refuse(status, MArrayDataHandle());
    Lock lock(scene().mutex);
    auto a = std::make_shared<ArrayHandleData>();
    a->array = plug;
    a->output = output;
    // The element list is fixed at this point; the handle does not follow elements added to the
    // plug later.
    const unsigned int count = plug.numElements();
    for (unsigned int i = 0; i < count; ++i) {
        const MPlug element = plug.elementByPhysicalIndex(i);
        std::shared_ptr<HandleData> h = makeHandle(element, output);
        // Elements are registered one by one, so flush stores them even if the array handle's
        // setClean is never called.
        if (output)
            block->outputs.push_back(h);
        // Both lists grow together and keep equal length, which lets one cursor index either of
        // them.
        a->logicalIndices.push_back(element.logicalIndex());
        a->elements.push_back(BlockAccess::handle(std::move(h)));
    }
    return succeed(status, BlockAccess::array(std::move(a)));
}

MStatus cleanOf(BlockData* block, const MPlug& plug)
{
    if (!usablePlug(block, plug))
        return MS::kInvalidParameter;
    // An injected failure returns before anything is written or marked, so the plug is not set
    // clean by this call.
    if (auto failure = injected("MDataBlock::setClean", plug))
        return *failure;
    Lock lock(scene().mutex);
    // Outputs written so far become the plug's value before it counts as clean.
    for (const auto& h : block->outputs)
        writeBack(*h);
    // Marks the given plug alone, although the loop above stored the values of all outputs handed
    // out so far.
    markClean(plug);
    return MS::kSuccess;
}

} // namespace

MDataHandle MDataBlock::inputValue(const MPlug& plug, MStatus* status)
{
    return valueOf(m_block.get(), plug, false, status);
}

// The attribute form names a plug without indices, so a single array element has to be asked for
// with the plug form.
MDataHandle MDataBlock::inputValue(const MObject& attribute, MStatus* status)
{
    return valueOf(m_block.get(), plugOfAttribute(m_block.get(), attribute), false, status);
}

MDataHandle MDataBlock::outputValue(const MPlug& plug, MStatus* status)
{
    return valueOf(m_block.get(), plug, true, status);
}

// Each call builds a new handle from the node's stored value; what was set on an earlier handle
// shows up only once that one has been written back.
MDataHandle MDataBlock::outputValue(const MObject& attribute, MStatus* status)
{
    return valueOf(m_block.get(), plugOfAttribute(m_block.get(), attribute), true, status);
}

MArrayDataHandle MDataBlock::inputArrayValue(const MPlug& plug, MStatus* status)
{
    return arrayOf(m_block.get(), plug, false, status);
}

// Works on array attributes only; for others arrayOf refuses and returns an empty handle whose
// element count is 0.
MArrayDataHandle MDataBlock::inputArrayValue(const MObject& attribute, MStatus* status)
{
    return arrayOf(m_block.get(), plugOfAttribute(m_block.get(), attribute), false, status);
}

MArrayDataHandle MDataBlock::outputArrayValue(const MPlug& plug, MStatus* status)
{
    return arrayOf(m_block.get(), plug, true, status);
}

// Yields handles for the elements the plug already has and creates none, so an empty array gives
// an empty list.
MArrayDataHandle MDataBlock::outputArrayValue(const MObject& attribute, MStatus* status)
{
    return arrayOf(m_block.get(), plugOfAttribute(m_block.get(), attribute), true, status);
}

MStatus MDataBlock::setClean(const MPlug& plug) { return cleanOf(m_block.get(), plug); }

MStatus MDataBlock::setClean(const MObject& attribute)
{
    // For an array attribute this marks the array plug, as no index is given. A null attribute
    // gives a null plug, which cleanOf refuses.
    return cleanOf(m_block.get(), plugOfAttribute(m_block.get(), attribute));
}
