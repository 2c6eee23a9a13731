// Plugs: values, elements and children, connections and modifiers.
#include "scene/data_block.h"
#include "scene/scene.h"

#include <maya/MDGModifier.h>
#include <maya/MDagModifier.h>
#include <maya/MDagPath.h>
#include <maya/MFnNumericData.h>
#include <maya/MFnStringData.h>
#include <maya/MGlobal.h>
#include <maya/MPlugArray.h>

#include <algorithm>
#include <cmath>

using namespace tovra_host::detail;

namespace {

AttributeData* attr(const MPlug& plug) { return attributeData(plug.attribute()); }

// The plug's indices, one per level of its attribute chain.
std::vector<int> levels(const MPlug& plug)
{
    std::vector<int> indices = Access::indices(plug);
    indices.resize(attributeChain(Access::record(plug.attribute())).size(), -1);
    return indices;
}

PlugKey keyOf(const MPlug& plug) { return {Access::record(plug.attribute()), levels(plug)}; }

bool samePlug(const MPlug& a, const MPlug& b)
{
    return a.node() == b.node() && a.attribute() == b.attribute() && levels(a) == levels(b);
}

// An array level that is not pinned to an element.
bool hasOpenArrayLevel(const MPlug& plug)
{
    const std::vector<Record*> chain = attributeChain(Access::record(plug.attribute()));
    const std::vector<int> indices = levels(plug);
    for (std::size_t i = 0; i < chain.size(); ++i)
        if (chain[i]->attribute->array && indices[i] < 0)
            return true;
    return false;
}

void noteElements(const MPlug& plug)
{
    NodeData* node = nodeData(plug.node());
    const std::vector<Record*> chain = attributeChain(Access::record(plug.attribute()));
    const std::vector<int> indices = levels(plug);
    for (std::size_t i = 0; i < chain.size(); ++i) {
        if (!chain[i]->attribute->array || indices[i] < 0)
            continue;
        std::vector<int> prefix(indices.begin(), indices.begin() + static_cast<long>(i) + 1);
        prefix.back() = -1;
        node->elements[{chain[i], prefix}].insert(indices[i]);
    }
}

bool isNumericLeaf(const AttributeData* a)
{
    return a && a->children.empty() && a->numericType != MFnNumericData::kInvalid;
}

bool isText(const AttributeData* a) { return a && a->dataType == MFnData::kString; }

// Brings the per-node positions of the connections up to date.
void indexConnections()
{
    Scene& s = scene();
    if (!s.connectionIndexStale)
        return;
    s.incomingByNode.clear();
    s.outgoingByNode.clear();
    for (std::size_t i = 0; i < s.connections.size(); ++i) {
        s.incomingByNode[Access::record(s.connections[i].destination.node())].push_back(i);
        s.outgoingByNode[Access::record(s.connections[i].source.node())].push_back(i);
    }
    s.connectionIndexStale = false;
}

// The positions of the connections arriving at (asDst) or leaving (asSrc) the
// plug's node, in connection order.
std::vector<std::size_t> connectionsOfNode(const MPlug& plug, bool asDst, bool asSrc)
{
    Scene& s = scene();
    indexConnections();
    const Record* node = Access::record(plug.node());
    std::vector<std::size_t> out;
    for (const auto* byNode : {asDst ? &s.incomingByNode : nullptr, asSrc ? &s.outgoingByNode : nullptr}) {
        if (!byNode)
            continue;
        const auto found = byNode->find(node);
        if (found != byNode->end())
            out.insert(out.end(), found->second.begin(), found->second.end());
    }
    if (asDst && asSrc) {
        std::sort(out.begin(), out.end());
        out.erase(std::unique(out.begin(), out.end()), out.end());
    }
    return out;
}

// Keeps the positions of the connections in step with the connection just
// appended, or the one at position just erased (shifted: the list closed up
// behind it), without indexing every connection again.
void indexAppended()
{
    Scene& s = scene();
    if (s.connectionIndexStale)
        return;
    const std::size_t at = s.connections.size() - 1;
    s.incomingByNode[Access::record(s.connections[at].destination.node())].push_back(at);
    s.outgoingByNode[Access::record(s.connections[at].source.node())].push_back(at);
}

void indexErased(std::size_t position, const Connection& erased, bool shifted)
{
    Scene& s = scene();
    if (s.connectionIndexStale)
        return;
    for (auto [byNode, node] : {std::pair{&s.incomingByNode, Access::record(erased.destination.node())},
             std::pair{&s.outgoingByNode, Access::record(erased.source.node())}}) {
        const auto found = byNode->find(node);
        if (found == byNode->end())
            continue;
        std::erase(found->second, position);
        if (found->second.empty())
            byNode->erase(found);
    }
    // The ones after it moved up by one; the last one leaves the others where they were.
    if (!shifted || position == s.connections.size())
        return;
    for (auto* byNode : {&s.incomingByNode, &s.outgoingByNode})
        for (auto& [node, positions] : *byNode)
            for (std::size_t& p : positions)
                if (p > position)
                    --p;
}

const Connection* incoming(const MPlug& plug)
{
    for (std::size_t i : connectionsOfNode(plug, true, false))
        if (samePlug(scene().connections[i].destination, plug))
            return &scene().connections[i];
    return nullptr;
}

// The value a plug answers: its source's when connected, else its own or the default.
PlugValue readValue(const MPlug& plug, int depth = 0)
{
    Lock lock(scene().mutex);
    if (const Connection* c = incoming(plug); c && depth < 64)
        return readValue(c->source, depth + 1);
    // A computed plug that is dirty is computed before it answers.
    evaluatePlug(plug);
    const AttributeData* a = attr(plug);
    const NodeData* node = nodeData(plug.node());
    auto it = node->values.find(keyOf(plug));
    if (it != node->values.end())
        return it->second;
    PlugValue value;
    value.number = a->defaults[0];
    if (const DataObject* d = dataObject(a->defaultData))
        value.text = d->text;
    value.data = a->defaultData;
    return value;
}

MStatus usable(const MPlug& plug)
{
    if (plug.isNull() || !nodeData(plug.node()) || !Access::record(plug.node())->valid)
        return MS::kInvalidParameter;
    return MS::kSuccess;
}

double clampTo(const AttributeData* a, double v)
{
    if (a->min && v < *a->min)
        v = *a->min;
    if (a->max && v > *a->max)
        v = *a->max;
    return v;
}

MStatus writeValue(const MPlug& plug, const PlugValue& value, bool numeric)
{
    checkMainThread("MPlug::setValue");
    if (MStatus s = usable(plug); !s)
        return s;
    const AttributeData* a = attr(plug);
    if (numeric ? !isNumericLeaf(a) : !isText(a))
        return MS::kInvalidParameter;
    if (hasOpenArrayLevel(plug))
        return MS::kInvalidParameter;
    {
        Lock lock(scene().mutex);
        // A connected destination takes its value from the connection.
        if (incoming(plug))
            return MS::kFailure;
        PlugValue stored = value;
        if (numeric)
            stored.number = clampTo(a, value.number);
        nodeData(plug.node())->values[keyOf(plug)] = stored;
        noteElements(plug);
    }
    sendAttributeChanged(plug, MPlug(), MNodeMessage::kAttributeSet | MNodeMessage::kIncomingDirection);
    return MS::kSuccess;
}

MStatus readNumber(const MPlug& plug, double& out)
{
    if (MStatus s = usable(plug); !s)
        return s;
    if (!isNumericLeaf(attr(plug)))
        return MS::kInvalidParameter;
    out = readValue(plug).number;
    return MS::kSuccess;
}

MStatus setNumber(MPlug& plug, double value)
{
    PlugValue v;
    v.number = value;
    return writeValue(plug, v, true);
}

template <typename T>
MStatus getAs(const MPlug& plug, T& value)
{
    double v = 0.0;
    const MStatus s = readNumber(plug, v);
    if (s)
        value = static_cast<T>(v);
    return s;
}

template <typename T>
T asNumber(const MPlug& plug, MStatus* status)
{
    T v{};
    const MStatus s = getAs(plug, v);
    return answer(status, s, v);
}

bool compatible(const AttributeData* source, const AttributeData* destination)
{
    const bool sourceMessage = source->numericType == MFnNumericData::kInvalid && source->dataType == MFnData::kInvalid
        && source->children.empty();
    const bool destinationMessage = destination->numericType == MFnNumericData::kInvalid
        && destination->dataType == MFnData::kInvalid && destination->children.empty();
    if (destination->acceptsAnySource)
        return true;
    if (sourceMessage || destinationMessage)
        return sourceMessage && destinationMessage;
    if (source->children.size() != destination->children.size())
        return false;
    if (source->children.empty())
        return (source->dataType == MFnData::kInvalid) == (destination->dataType == MFnData::kInvalid);
    for (std::size_t i = 0; i < source->children.size(); ++i)
        if (!compatible(attributeData(source->children[i]), attributeData(destination->children[i])))
            return false;
    return true;
}

// What the node's own rule says: refused only when the node handles the question.
bool nodeAllows(const MPlug& plug, const MPlug& other, bool asSource)
{
    const NodeData* node = nodeData(plug.node());
    if (!node->user)
        return true;
    bool legal = true;
    const MStatus s = node->user->legalConnection(plug, other, asSource, legal);
    return s.statusCode() != MS::kSuccess || legal;
}

} // namespace

namespace tovra_host::detail {

std::vector<Connection> connectionsTouching(const MObject& node)
{
    Lock lock(scene().mutex);
    std::vector<Connection> out;
    for (std::size_t i : connectionsOfNode(MPlug(node, MObject()), true, true))
        out.push_back(scene().connections[i]);
    return out;
}

MStatus connectPlugs(const MPlug& source, const MPlug& destination)
{
    checkMainThread("MDGModifier::connect");
    if (!usable(source) || !usable(destination))
        return MS::kInvalidParameter;
    const AttributeData* s = attr(source);
    const AttributeData* d = attr(destination);
    if (!s->readable || !s->connectable || !d->writable || !d->connectable)
        return MS::kInvalidParameter;
    if (hasOpenArrayLevel(destination) || samePlug(source, destination) || !compatible(s, d))
        return MS::kInvalidParameter;
    {
        Lock lock(scene().mutex);
        if (incoming(destination))
            return MS::kFailure;
    }
    // The destination's node is asked first, then the source's.
    if (!nodeAllows(destination, source, false) || !nodeAllows(source, destination, true))
        return MS::kFailure;
    {
        Lock lock(scene().mutex);
        scene().connections.push_back({source, destination, false});
        indexAppended();
        noteElements(destination);
        if (!hasOpenArrayLevel(source))
            noteElements(source);
    }
    sendAttributeChanged(destination, source, MNodeMessage::kConnectionMade | MNodeMessage::kIncomingDirection);
    sendAttributeChanged(source, destination, MNodeMessage::kConnectionMade);
    return MS::kSuccess;
}

MStatus disconnectPlugs(const MPlug& source, const MPlug& destination)
{
    checkMainThread("MDGModifier::disconnect");
    {
        Lock lock(scene().mutex);
        auto& all = scene().connections;
        std::size_t position = all.size();
        for (std::size_t i : connectionsOfNode(destination, true, false))
            if (samePlug(all[i].source, source) && samePlug(all[i].destination, destination)) {
                position = i;
                break;
            }
        if (position == all.size())
            return MS::kFailure;
        const Connection erased = all[position];
        // While the scene empties the entry stays, out of the index, until the whole list goes.
        const bool kept = scene().emptying;
        if (!kept)
            all.erase(all.begin() + static_cast<long>(position));
        indexErased(position, erased, !kept);
        NodeData* node = nodeData(destination.node());
        switch (attr(destination)->disconnectBehavior) {
        case MFnAttribute::kReset: node->values.erase(keyOf(destination)); break;
        case MFnAttribute::kDelete: {
            const std::vector<int> indices = levels(destination);
            if (!indices.empty() && indices.back() >= 0) {
                std::vector<int> arrayKey = indices;
                arrayKey.back() = -1;
                node->elements[{Access::record(destination.attribute()), arrayKey}].erase(indices.back());
                node->values.erase(keyOf(destination));
            }
            break;
        }
        case MFnAttribute::kNothing: break;
        }
    }
    sendAttributeChanged(destination, source, MNodeMessage::kConnectionBroken | MNodeMessage::kIncomingDirection);
    sendAttributeChanged(source, destination, MNodeMessage::kConnectionBroken);
    return MS::kSuccess;
}

} // namespace tovra_host::detail

// --- MPlug ----------------------------------------------------------------------------------------

MPlug::MPlug(const MObject& node, const MObject& attribute) : m_node(node), m_attribute(attribute) {}

bool MPlug::isNull(MStatus* status) const
{
    return answer(status, MS::kSuccess, m_node.isNull() || m_attribute.isNull());
}

MObject MPlug::node(MStatus* status) const { return answer(status, MS::kSuccess, m_node); }
MObject MPlug::attribute(MStatus* status) const { return answer(status, MS::kSuccess, m_attribute); }

namespace {

std::string plugPath(const MPlug& plug, bool fullPath, bool longNames)
{
    const std::vector<Record*> chain = attributeChain(Access::record(plug.attribute()));
    const std::vector<int> indices = levels(plug);
    std::string text;
    for (std::size_t i = 0; i < chain.size(); ++i) {
        const bool last = i + 1 == chain.size();
        // Short form: the leaf, with the ancestors that carry an element index.
        if (!fullPath && !last && indices[i] < 0)
            continue;
        const AttributeData* a = chain[i]->attribute.get();
        if (!text.empty())
            text += ".";
        text += longNames ? a->longName : a->shortName;
        if (indices[i] >= 0)
            text += "[" + std::to_string(indices[i]) + "]";
    }
    return text;
}

} // namespace

MString MPlug::name(MStatus* status) const
{
    if (isNull())
        return answer(status, MS::kFailure, MString());
    const std::string text = Access::record(m_node)->name + "." + plugPath(*this, false, true);
    return answer(status, MS::kSuccess, MString(text.c_str()));
}

MString MPlug::partialName(bool includeNodeName, bool, bool, bool, bool useFullAttributePath, bool useLongNames,
    MStatus* status) const
{
    if (isNull())
        return answer(status, MS::kFailure, MString());
    std::string text = plugPath(*this, useFullAttributePath, useLongNames);
    if (includeNodeName)
        text = Access::record(m_node)->name + "." + text;
    return answer(status, MS::kSuccess, MString(text.c_str()));
}

bool MPlug::connectedTo(MPlugArray& array, bool asDst, bool asSrc, MStatus* status) const
{
    array.clear();
    if (isNull())
        return answer(status, MS::kInvalidParameter, false);
    Lock lock(scene().mutex);
    for (std::size_t i : connectionsOfNode(*this, asDst, asSrc)) {
        const Connection& c = scene().connections[i];
        if (asDst && samePlug(c.destination, *this))
            array.append(c.source);
        if (asSrc && samePlug(c.source, *this))
            array.append(c.destination);
    }
    return answer(status, MS::kSuccess, array.length() > 0);
}

bool MPlug::isConnected(MStatus* status) const
{
    MPlugArray plugs;
    return connectedTo(plugs, true, true, status);
}

bool MPlug::isDestination(MStatus* status) const
{
    MPlugArray plugs;
    return connectedTo(plugs, true, false, status);
}

bool MPlug::isSource(MStatus* status) const
{
    MPlugArray plugs;
    return connectedTo(plugs, false, true, status);
}

bool MPlug::isArray(MStatus* status) const
{
    const AttributeData* a = isNull() ? nullptr : attr(*this);
    return answer(status, a ? MS::kSuccess : MS::kInvalidParameter, a && a->array && levels(*this).back() < 0);
}

bool MPlug::isElement(MStatus* status) const
{
    const AttributeData* a = isNull() ? nullptr : attr(*this);
    return answer(status, a ? MS::kSuccess : MS::kInvalidParameter, a && a->array && levels(*this).back() >= 0);
}

bool MPlug::isCompound(MStatus* status) const
{
    const AttributeData* a = isNull() ? nullptr : attr(*this);
    return answer(status, a ? MS::kSuccess : MS::kInvalidParameter, a && !a->children.empty());
}

bool MPlug::isChild(MStatus* status) const
{
    const AttributeData* a = isNull() ? nullptr : attr(*this);
    return answer(status, a ? MS::kSuccess : MS::kInvalidParameter, a && a->parent != nullptr);
}

namespace {

// How many elements the array plug has and, for a physical index below that
// count, the element's logical index.
std::size_t existingElements(const MPlug& plug, std::size_t physicalIndex = 0, int* logicalIndex = nullptr)
{
    Lock lock(scene().mutex);
    const NodeData* node = nodeData(plug.node());
    auto it = node->elements.find(keyOf(plug));
    if (it == node->elements.end())
        return 0;
    if (logicalIndex && physicalIndex < it->second.size())
        *logicalIndex = it->second[physicalIndex];
    return it->second.size();
}

} // namespace

unsigned int MPlug::numElements(MStatus* status) const
{
    if (!isArray())
        return answer(status, MS::kInvalidParameter, 0u);
    return answer(status, MS::kSuccess, static_cast<unsigned int>(existingElements(*this)));
}

unsigned int MPlug::numChildren(MStatus* status) const
{
    const AttributeData* a = isNull() ? nullptr : attr(*this);
    return answer(status, a ? MS::kSuccess : MS::kInvalidParameter,
        a ? static_cast<unsigned int>(a->children.size()) : 0u);
}

unsigned int MPlug::logicalIndex(MStatus* status) const
{
    if (!isElement())
        return answer(status, MS::kInvalidParameter, 0u);
    return answer(status, MS::kSuccess, static_cast<unsigned int>(levels(*this).back()));
}

MPlug MPlug::elementByLogicalIndex(unsigned int logicalIndex, MStatus* status) const
{
    if (!isArray() || logicalIndex > 0x7fffffffu)
        return answer(status, MS::kInvalidParameter, MPlug());
    MPlug element = *this;
    element.m_indices = levels(*this);
    element.m_indices.back() = static_cast<int>(logicalIndex);
    return answer(status, MS::kSuccess, element);
}

MPlug MPlug::elementByPhysicalIndex(unsigned int physicalIndex, MStatus* status) const
{
    if (!isArray())
        return answer(status, MS::kInvalidParameter, MPlug());
    int logical = 0;
    if (physicalIndex >= existingElements(*this, physicalIndex, &logical))
        return answer(status, MS::kInvalidParameter, MPlug());
    return elementByLogicalIndex(static_cast<unsigned int>(logical), status);
}

MPlug MPlug::child(unsigned int index, MStatus* status) const
{
    const AttributeData* a = isNull() ? nullptr : attr(*this);
    if (!a || index >= a->children.size())
        return answer(status, MS::kInvalidParameter, MPlug());
    MPlug c(m_node, a->children[index]);
    c.m_indices = levels(*this);
    c.m_indices.push_back(-1);
    return answer(status, MS::kSuccess, c);
}

MPlug MPlug::child(const MObject& attribute, MStatus* status) const
{
    const AttributeData* a = isNull() ? nullptr : attr(*this);
    if (a)
        for (unsigned int i = 0; i < a->children.size(); ++i)
            if (a->children[i] == attribute)
                return child(i, status);
    return answer(status, MS::kInvalidParameter, MPlug());
}

MPlug MPlug::parent(MStatus* status) const
{
    const AttributeData* a = isNull() ? nullptr : attr(*this);
    if (!a || !a->parent)
        return answer(status, MS::kInvalidParameter, MPlug());
    MPlug p(m_node, wrap(a->parent));
    p.m_indices = levels(*this);
    p.m_indices.pop_back();
    return answer(status, MS::kSuccess, p);
}

MPlug MPlug::array(MStatus* status) const
{
    if (!isElement())
        return answer(status, MS::kInvalidParameter, MPlug());
    MPlug a = *this;
    a.m_indices = levels(*this);
    a.m_indices.back() = -1;
    return answer(status, MS::kSuccess, a);
}

MStatus MPlug::getValue(bool& value) const
{
    double v = 0.0;
    const MStatus s = readNumber(*this, v);
    if (s)
        value = v != 0.0;
    return s;
}
MStatus MPlug::getValue(char& value) const { return getAs(*this, value); }
MStatus MPlug::getValue(short& value) const { return getAs(*this, value); }
MStatus MPlug::getValue(int& value) const { return getAs(*this, value); }
MStatus MPlug::getValue(float& value) const { return getAs(*this, value); }
MStatus MPlug::getValue(double& value) const { return getAs(*this, value); }

MStatus MPlug::getValue(MString& value) const
{
    if (MStatus s = usable(*this); !s)
        return s;
    if (!isText(attr(*this)))
        return MS::kInvalidParameter;
    value = readValue(*this).text.c_str();
    return MS::kSuccess;
}

MStatus MPlug::getValue(MObject& value) const
{
    if (MStatus s = usable(*this); !s)
        return s;
    const AttributeData* a = attr(*this);
    if (isText(a)) {
        value = MFnStringData().create(MString(readValue(*this).text.c_str()));
        return MS::kSuccess;
    }
    if (a->numericType != MFnNumericData::kInvalid && !a->children.empty()) {
        // The compound is computed as a whole, as the host asks a node for it.
        evaluatePlug(*this);
        MFnNumericData data;
        value = data.create(a->numericType);
        DataObject* d = dataObject(value);
        for (unsigned int i = 0; i < a->children.size() && i < 4; ++i)
            d->values[i] = readValue(child(i)).number;
        return MS::kSuccess;
    }
    if (a->dataType != MFnData::kInvalid) {
        value = readValue(*this).data;
        return MS::kSuccess;
    }
    return MS::kInvalidParameter;
}

MStatus MPlug::setValue(bool value) { return setNumber(*this, value ? 1.0 : 0.0); }
MStatus MPlug::setValue(char value) { return setNumber(*this, value); }
MStatus MPlug::setValue(short value) { return setNumber(*this, value); }
MStatus MPlug::setValue(int value) { return setNumber(*this, value); }
MStatus MPlug::setValue(float value) { return setNumber(*this, value); }
MStatus MPlug::setValue(double value) { return setNumber(*this, value); }
MStatus MPlug::setBool(bool value) { return setValue(value); }
MStatus MPlug::setInt(int value) { return setValue(value); }
MStatus MPlug::setFloat(float value) { return setValue(value); }
MStatus MPlug::setDouble(double value) { return setValue(value); }
MStatus MPlug::setString(const MString& value) { return setValue(value); }

MStatus MPlug::setValue(const MString& value)
{
    PlugValue v;
    v.text = value.asChar();
    return writeValue(*this, v, false);
}

MStatus MPlug::setValue(const char* value) { return setValue(MString(value)); }

MStatus MPlug::setValue(const MObject& value)
{
    if (MStatus s = usable(*this); !s)
        return s;
    const AttributeData* a = attr(*this);
    const DataObject* d = dataObject(value);
    if (!d)
        return MS::kInvalidParameter;
    if (isText(a)) {
        if (d->kind != MFnData::kString)
            return MS::kInvalidParameter;
        return setValue(MString(d->text.c_str()));
    }
    if (a->numericType != MFnNumericData::kInvalid && !a->children.empty()) {
        if (d->kind != MFnData::kNumeric)
            return MS::kInvalidParameter;
        for (unsigned int i = 0; i < a->children.size() && i < 4; ++i) {
            MPlug c = child(i);
            if (MStatus s = setNumber(c, d->values[i]); !s)
                return s;
        }
        return MS::kSuccess;
    }
    if (a->dataType != MFnData::kInvalid) {
        checkMainThread("MPlug::setValue");
        {
            Lock lock(scene().mutex);
            if (incoming(*this))
                return MS::kFailure;
            PlugValue v;
            v.data = value;
            nodeData(m_node)->values[keyOf(*this)] = v;
            noteElements(*this);
        }
        sendAttributeChanged(*this, MPlug(), MNodeMessage::kAttributeSet | MNodeMessage::kIncomingDirection);
        return MS::kSuccess;
    }
    return MS::kInvalidParameter;
}

bool MPlug::asBool(MStatus* status) const
{
    bool v = false;
    const MStatus s = getValue(v);
    return answer(status, s, v);
}
int MPlug::asInt(MStatus* status) const { return asNumber<int>(*this, status); }
short MPlug::asShort(MStatus* status) const { return asNumber<short>(*this, status); }
float MPlug::asFloat(MStatus* status) const { return asNumber<float>(*this, status); }
double MPlug::asDouble(MStatus* status) const { return asNumber<double>(*this, status); }

MString MPlug::asString(MStatus* status) const
{
    MString v;
    const MStatus s = getValue(v);
    return answer(status, s, v);
}

MObject MPlug::asMObject(MStatus* status) const
{
    MObject v;
    const MStatus s = getValue(v);
    return answer(status, s, v);
}

namespace {

// Reads one component of a data handle by the numeric kind of its attribute.
double component(const MDataHandle& handle, MFnNumericData::Type type, int index)
{
    switch (type) {
    case MFnNumericData::kBoolean: return handle.asBool() ? 1.0 : 0.0;
    case MFnNumericData::kByte:
    case MFnNumericData::kChar: return handle.asChar();
    case MFnNumericData::kShort: return handle.asShort();
    case MFnNumericData::k2Short:
    case MFnNumericData::k3Short: return handle.asShort3()[index];
    case MFnNumericData::kInt: return handle.asInt();
    case MFnNumericData::k2Int:
    case MFnNumericData::k3Int: return handle.asInt3()[index];
    case MFnNumericData::kInt64:
    case MFnNumericData::kAddr: return static_cast<double>(handle.asInt64());
    case MFnNumericData::kFloat: return handle.asFloat();
    case MFnNumericData::k2Float:
    case MFnNumericData::k3Float: return handle.asFloat3()[index];
    case MFnNumericData::kDouble: return handle.asDouble();
    case MFnNumericData::k2Double:
    case MFnNumericData::k3Double:
    case MFnNumericData::k4Double: return handle.asDouble3()[index];
    default: return 0.0;
    }
}

void setComponent(MDataHandle& handle, MFnNumericData::Type type, int index, double v)
{
    switch (type) {
    case MFnNumericData::kBoolean: handle.setBool(v != 0.0); break;
    case MFnNumericData::kByte:
    case MFnNumericData::kChar: handle.setChar(static_cast<char>(v)); break;
    case MFnNumericData::kShort: handle.setShort(static_cast<short>(v)); break;
    case MFnNumericData::k2Short:
    case MFnNumericData::k3Short: handle.asShort3()[index] = static_cast<short>(v); break;
    case MFnNumericData::kInt: handle.setInt(static_cast<int>(v)); break;
    case MFnNumericData::k2Int:
    case MFnNumericData::k3Int: handle.asInt3()[index] = static_cast<int>(v); break;
    case MFnNumericData::kInt64:
    case MFnNumericData::kAddr: handle.setInt64(static_cast<std::int64_t>(v)); break;
    case MFnNumericData::kFloat: handle.setFloat(static_cast<float>(v)); break;
    case MFnNumericData::k2Float:
    case MFnNumericData::k3Float: handle.asFloat3()[index] = static_cast<float>(v); break;
    case MFnNumericData::kDouble: handle.setDouble(v); break;
    case MFnNumericData::k2Double:
    case MFnNumericData::k3Double:
    case MFnNumericData::k4Double:
        if (index < 3)
            handle.asDouble3()[index] = v;
        break;
    default: break;
    }
}

} // namespace

MDataHandle MPlug::asMDataHandle(MStatus* status) const
{
    MDataHandle handle;
    if (MStatus s = usable(*this); !s)
        return answer(status, s, handle);
    const AttributeData* a = attr(*this);
    if (isText(a)) {
        handle.setString(asString());
    } else if (isNumericLeaf(a)) {
        setComponent(handle, a->numericType, 0, asDouble());
    } else if (a->numericType != MFnNumericData::kInvalid) {
        for (unsigned int i = 0; i < a->children.size() && i < 3; ++i)
            setComponent(handle, a->numericType, static_cast<int>(i), child(i).asDouble());
    } else {
        return answer(status, MS::kInvalidParameter, handle);
    }
    return answer(status, MS::kSuccess, handle);
}

MStatus MPlug::setMDataHandle(MDataHandle handle)
{
    if (MStatus s = usable(*this); !s)
        return s;
    const AttributeData* a = attr(*this);
    if (handle.isNull())
        return MS::kInvalidParameter;
    if (isText(a))
        return setValue(handle.asString());
    if (isNumericLeaf(a))
        return setNumber(*this, component(handle, a->numericType, 0));
    if (a->numericType != MFnNumericData::kInvalid) {
        for (unsigned int i = 0; i < a->children.size() && i < 3; ++i) {
            MPlug c = child(i);
            if (MStatus s = setNumber(c, component(handle, a->numericType, static_cast<int>(i))); !s)
                return s;
        }
        return MS::kSuccess;
    }
    return MS::kInvalidParameter;
}

bool MPlug::operator==(const MPlug& other) const
{
    if (isNull() || other.isNull())
        return isNull() && other.isNull();
    return samePlug(*this, other);
}

// --- Modifiers -----------------------------------------------------------------------------------

namespace {

void queue(std::vector<std::shared_ptr<Operation>>& operations, std::function<MStatus()> doIt,
    std::function<MStatus()> undoIt = nullptr)
{
    auto op = std::make_shared<Operation>();
    op->doIt = std::move(doIt);
    op->undoIt = std::move(undoIt);
    operations.push_back(std::move(op));
}

} // namespace

MDGModifier::MDGModifier() = default;
MDGModifier::~MDGModifier() = default;

MObject MDGModifier::createNode(const MString& typeName, MStatus* status)
{
    // The host makes the node at once (so the caller can name and wire it) and
    // counts it as part of this modifier.
    MStatus made;
    MObject node = createNodeOfType(typeName.asChar(), std::string(), MObject(), &made);
    if (made)
        queue(m_operations, [] { return MStatus(MS::kSuccess); }, [node] { return removeNode(node); });
    return answer(status, made, node);
}

MStatus MDGModifier::deleteNode(const MObject& node)
{
    if (!nodeData(node))
        return MS::kInvalidParameter;
    queue(m_operations, [node] { return removeNode(node); });
    return MS::kSuccess;
}

MStatus MDGModifier::renameNode(const MObject& node, const MString& newName)
{
    if (!nodeData(node))
        return MS::kInvalidParameter;
    const std::string name = newName.asChar();
    auto previous = std::make_shared<std::string>();
    queue(
        m_operations,
        [node, name, previous] {
            *previous = Access::record(node)->name;
            return setNodeName(node, name);
        },
        [node, previous] { return setNodeName(node, *previous); });
    return MS::kSuccess;
}

MStatus MDGModifier::connect(const MPlug& source, const MPlug& destination)
{
    if (source.isNull() || destination.isNull())
        return MS::kInvalidParameter;
    queue(
        m_operations, [source, destination] { return connectPlugs(source, destination); },
        [source, destination] { return disconnectPlugs(source, destination); });
    return MS::kSuccess;
}

MStatus MDGModifier::disconnect(const MPlug& source, const MPlug& destination)
{
    if (source.isNull() || destination.isNull())
        return MS::kInvalidParameter;
    queue(
        m_operations, [source, destination] { return disconnectPlugs(source, destination); },
        [source, destination] { return connectPlugs(source, destination); });
    return MS::kSuccess;
}

namespace {

template <typename T>
MStatus queueValue(std::vector<std::shared_ptr<Operation>>& operations, const MPlug& plug, T value)
{
    if (plug.isNull())
        return MS::kInvalidParameter;
    MPlug target = plug;
    queue(operations, [target, value]() mutable { return target.setValue(value); });
    return MS::kSuccess;
}

} // namespace

MStatus MDGModifier::newPlugValueBool(const MPlug& plug, bool value) { return queueValue(m_operations, plug, value); }
MStatus MDGModifier::newPlugValueInt(const MPlug& plug, int value) { return queueValue(m_operations, plug, value); }
MStatus MDGModifier::newPlugValueFloat(const MPlug& plug, float value) { return queueValue(m_operations, plug, value); }
MStatus MDGModifier::newPlugValueDouble(const MPlug& plug, double value)
{
    return queueValue(m_operations, plug, value);
}
MStatus MDGModifier::newPlugValueString(const MPlug& plug, const MString& value)
{
    return queueValue(m_operations, plug, value);
}

MStatus MDGModifier::commandToExecute(const MString& command)
{
    queue(m_operations, [command] { return MGlobal::executeCommand(command); });
    return MS::kSuccess;
}

MStatus MDGModifier::doIt()
{
    checkMainThread("MDGModifier::doIt");
    // Edits run in order; the first failure stops the rest and is answered.
    for (const auto& op : m_operations)
        if (op->doIt)
            if (MStatus s = op->doIt(); !s)
                return s;
    return MS::kSuccess;
}

MStatus MDGModifier::undoIt()
{
    checkMainThread("MDGModifier::undoIt");
    for (auto it = m_operations.rbegin(); it != m_operations.rend(); ++it)
        if ((*it)->undoIt)
            (*it)->undoIt();
    return MS::kSuccess;
}

MDagModifier::~MDagModifier() = default;

MObject MDagModifier::createNode(const MString& typeName, const MObject& parent, MStatus* status)
{
    MStatus made;
    MObject node = createNodeOfType(typeName.asChar(), std::string(), parent, &made);
    if (made)
        queue(m_operations, [] { return MStatus(MS::kSuccess); }, [node] { return removeNode(node); });
    return answer(status, made, node);
}

MStatus MDagModifier::reparentNode(const MObject& node, const MObject& newParent)
{
    NodeData* data = nodeData(node);
    if (!data || !data->type->dag || (!newParent.isNull() && !newParent.hasFn(MFn::kTransform)))
        return MS::kInvalidParameter;
    queue(m_operations, [node, newParent] {
        NodeData* d = nodeData(node);
        Lock lock(scene().mutex);
        // A node under itself or its own descendant would make its paths endless.
        if (!newParent.isNull() && isDagAncestor(node, newParent))
            return MStatus(MS::kInvalidParameter);
        const std::vector<Record*> before = d->parents;
        for (Record* p : before)
            unlinkDag(wrap(p), node);
        if (newParent.isNull())
            return MStatus(MS::kSuccess);
        const MStatus linked = linkDag(newParent, node);
        // Past the DAG's bounds the node stays where it was.
        if (!linked)
            for (Record* p : before)
                linkDag(wrap(p), node);
        return linked;
    });
    return MS::kSuccess;
}

unsigned int MPlug::numConnectedChildren(MStatus* status) const
{
    const AttributeData* a = isNull() ? nullptr : attr(*this);
    if (!a || a->children.empty())
        return answer(status, a ? MS::kSuccess : MS::kInvalidParameter, 0u);
    // A child counts when it, or anything below it, has a connection; on an
    // array of compounds, in any of the elements.
    const bool wholeArray = isArray() && !levels(*this).empty() && levels(*this).back() < 0;
    unsigned int count = 0;
    for (unsigned int i = 0; i < a->children.size(); ++i) {
        if (wholeArray) {
            bool any = false;
            for (unsigned int e = 0; !any && e < numElements(); ++e) {
                const MPlug c = elementByPhysicalIndex(e).child(i);
                any = c.isConnected() || c.numConnectedChildren() > 0 || (c.isArray() && c.numConnectedElements() > 0);
            }
            if (any)
                ++count;
            continue;
        }
        const MPlug c = child(i);
        bool connected = c.isConnected() || c.numConnectedChildren() > 0;
        if (!connected && c.isArray())
            connected = c.numConnectedElements() > 0;
        if (connected)
            ++count;
    }
    return answer(status, MS::kSuccess, count);
}

unsigned int MPlug::numConnectedElements(MStatus* status) const
{
    if (!isArray())
        return answer(status, MS::kInvalidParameter, 0u);
    unsigned int count = 0;
    for (unsigned int i = 0; i < numElements(); ++i) {
        const MPlug e = elementByPhysicalIndex(i);
        if (e.isConnected() || e.numConnectedChildren() > 0)
            ++count;
    }
    return answer(status, MS::kSuccess, count);
}

MPlug MPlug::connectionByPhysicalIndex(unsigned int physicalIndex, MStatus* status) const
{
    if (!isArray())
        return answer(status, MS::kInvalidParameter, MPlug());
    unsigned int connected = 0;
    for (unsigned int i = 0; i < numElements(); ++i) {
        const MPlug e = elementByPhysicalIndex(i);
        if (!e.isConnected() && e.numConnectedChildren() == 0)
            continue;
        if (connected == physicalIndex)
            return answer(status, MS::kSuccess, e);
        ++connected;
    }
    return answer(status, MS::kInvalidParameter, MPlug());
}

unsigned int MPlug::evaluateNumElements(MStatus* status) const { return numElements(status); }
