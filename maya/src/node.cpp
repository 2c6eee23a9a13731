// The node base and the dirty propagation its classes share (see node.h).

#include "src/node.h"

#include <maya/MFnDependencyNode.h>
#include <maya/MFnNumericAttribute.h>
#include <maya/MFnNumericData.h>
#include <maya/MGlobal.h>
#include <maya/MMessage.h>

#include "src/conversions.h"
#include "src/mel_text.h"
#include "src/status.h"
#include "src/node_type_info.h"

namespace ox::tovra_maya::nodes {

namespace {

constexpr const char* kSource = "maya/src/node";

bool failed(const MStatus& status, int line) { return reportFailure(status, kSource, line); }

// The value of a single numeric attribute, by its unit type. The plug is read
// and written value by value (components through its child plugs): that is
// what a data handle of the plug carries, without holding one across the call.
bool readSingleNumeric(const MPlug& plug, MFnNumericData::Type unit, SavedPlugValue::Value& v)
{
    MStatus status;
    auto component = [&](unsigned int i) { return plug.child(i, &status); };
    switch (unit) {
    case MFnNumericData::kBoolean: v.b[0] = plug.asBool(&status); break;
    case MFnNumericData::kByte:
    case MFnNumericData::kChar: status = plug.getValue(v.c[0]); break;
    case MFnNumericData::kShort: v.s[0] = plug.asShort(&status); break;
    case MFnNumericData::kInt: v.i[0] = plug.asInt(&status); break;
    case MFnNumericData::kInt64: v.l[0] = static_cast<i64>(plug.asDouble(&status)); break;
    case MFnNumericData::kFloat: v.f[0] = plug.asFloat(&status); break;
    case MFnNumericData::kDouble: v.d[0] = plug.asDouble(&status); break;
    case MFnNumericData::k2Short:
    case MFnNumericData::k3Short:
        for (unsigned int i = 0; i < (unit == MFnNumericData::k2Short ? 2u : 3u) && status == MS::kSuccess; ++i)
            v.s[i] = component(i).asShort(&status);
        break;
    case MFnNumericData::k2Int:
    case MFnNumericData::k3Int:
        for (unsigned int i = 0; i < (unit == MFnNumericData::k2Int ? 2u : 3u) && status == MS::kSuccess; ++i)
            v.i[i] = component(i).asInt(&status);
        break;
    case MFnNumericData::k2Float:
    case MFnNumericData::k3Float:
        for (unsigned int i = 0; i < (unit == MFnNumericData::k2Float ? 2u : 3u) && status == MS::kSuccess; ++i)
            v.f[i] = component(i).asFloat(&status);
        break;
    case MFnNumericData::k2Double:
    case MFnNumericData::k3Double:
        for (unsigned int i = 0; i < (unit == MFnNumericData::k2Double ? 2u : 3u) && status == MS::kSuccess; ++i)
            v.d[i] = component(i).asDouble(&status);
        break;
    default: return false;
    }
    return status == MS::kSuccess;
}

void writeSingleNumeric(MPlug plug, MFnNumericData::Type unit, const SavedPlugValue::Value& v)
{
    switch (unit) {
    case MFnNumericData::kBoolean: plug.setValue(v.b[0]); break;
    case MFnNumericData::kByte:
    case MFnNumericData::kChar: plug.setValue(v.c[0]); break;
    case MFnNumericData::kShort: plug.setValue(v.s[0]); break;
    case MFnNumericData::kInt: plug.setValue(v.i[0]); break;
    case MFnNumericData::kInt64: plug.setValue(static_cast<double>(v.l[0])); break;
    case MFnNumericData::kFloat: plug.setValue(v.f[0]); break;
    case MFnNumericData::kDouble: plug.setValue(v.d[0]); break;
    case MFnNumericData::k2Short:
    case MFnNumericData::k3Short:
        for (unsigned int i = 0; i < (unit == MFnNumericData::k2Short ? 2u : 3u); ++i)
            plug.child(i).setValue(v.s[i]);
        break;
    case MFnNumericData::k2Int:
    case MFnNumericData::k3Int:
        for (unsigned int i = 0; i < (unit == MFnNumericData::k2Int ? 2u : 3u); ++i)
            plug.child(i).setValue(v.i[i]);
        break;
    case MFnNumericData::k2Float:
    case MFnNumericData::k3Float:
        for (unsigned int i = 0; i < (unit == MFnNumericData::k2Float ? 2u : 3u); ++i)
            plug.child(i).setValue(v.f[i]);
        break;
    case MFnNumericData::k2Double:
    case MFnNumericData::k3Double:
        for (unsigned int i = 0; i < (unit == MFnNumericData::k2Double ? 2u : 3u); ++i)
            plug.child(i).setValue(v.d[i]);
        break;
    default: break; // outside the sixteen single kinds: nothing
    }
}

} // namespace

// ---- Node ---------------------------------------------------------------------

Node::Node() = default;

Node::~Node()
{
    // A node whose postConstructor never ran has no callbacks to remove.
    if (nameChangedCallbackId != 0)
        MMessage::removeCallback(nameChangedCallbackId);
    if (attributeChangedCallbackId != 0)
        MMessage::removeCallback(attributeChangedCallbackId);
}

void Node::postConstructor()
{
    MObject self = thisMObject();
    nameChangedCallbackId = MNodeMessage::addNameChangedCallback(self, onNameChanged, this);
    attributeChangedCallbackId = MNodeMessage::addAttributeChangedCallback(self, onAttributeChanged, this);

    // Maya finds the icon file by this name; a missing icon costs nothing else.
    MFnDependencyNode fn(self);
    failed(fn.setIcon(mayaTypeName() + ".svg"), 462);
}

MStatus Node::compute(const MPlug& plug, MDataBlock& data)
{
    return MPxNode::compute(plug, data);
}

MStatus Node::legalConnection(const MPlug& plug, const MPlug& otherPlug, bool asSrc, bool& isLegal) const
{
    // The value the user set is taken now, before the connection replaces it.
    if (!asSrc)
        savePlugValue(plug);
    return MPxNode::legalConnection(plug, otherPlug, asSrc, isLegal);
}

MPxNode::SchedulingType Node::schedulingType() const
{
    return MPxNode::kSerial;
}

void Node::nameChanged() {}

ox::String Node::savedValueKey(const MPlug& plug)
{
    return ox::String(plug.partialName(false, false, false, false, false, false).asUTF8());
}

void Node::savePlugValue(const MPlug& plug) const
{
    const MObject attribute = plug.attribute();
    const MFn::Type kind = attribute.apiType();
    SavedPlugValue saved;

    switch (kind) {
    // All eight two- and three-component kinds are captured, so vec2 inputs
    // such as uvCoord and three-double inputs come back too, not only colours
    // and float vectors; the restore below writes all eight.
    case MFn::kAttribute2Double:
    case MFn::kAttribute2Float:
    case MFn::kAttribute2Short:
    case MFn::kAttribute2Int:
    case MFn::kAttribute3Double:
    case MFn::kAttribute3Float:
    case MFn::kAttribute3Short:
    case MFn::kAttribute3Int: {
        MObject data;
        if (plug.getValue(data) != MS::kSuccess)
            return;
        MFnNumericData numeric(data);
        MStatus status;
        auto& v = saved.value;
        switch (kind) {
        case MFn::kAttribute2Double: status = numeric.getData(v.d[0], v.d[1]); break;
        case MFn::kAttribute2Float: status = numeric.getData(v.f[0], v.f[1]); break;
        case MFn::kAttribute2Short: status = numeric.getData(v.s[0], v.s[1]); break;
        case MFn::kAttribute2Int: status = numeric.getData(v.i[0], v.i[1]); break;
        case MFn::kAttribute3Double: status = numeric.getData(v.d[0], v.d[1], v.d[2]); break;
        case MFn::kAttribute3Float: status = numeric.getData(v.f[0], v.f[1], v.f[2]); break;
        case MFn::kAttribute3Short: status = numeric.getData(v.s[0], v.s[1], v.s[2]); break;
        default: status = numeric.getData(v.i[0], v.i[1], v.i[2]); break;
        }
        // A value that could not be read is not remembered as zeros.
        if (status != MS::kSuccess)
            return;
        saved.dataType = static_cast<i32>(kind);
        break;
    }
    case MFn::kNumericAttribute: {
        const MFnNumericData::Type unit = MFnNumericAttribute(attribute).unitType();
        if (!readSingleNumeric(plug, unit, saved.value))
            return; // four doubles, addresses, or a value that cannot be read
        saved.unitType = static_cast<i32>(unit);
        break;
    }
    default:
        // Strings (text enums included), messages, matrices, plain compounds:
        // Maya's own disconnect behaviour applies.
        return;
    }
    savedValues[savedValueKey(plug)] = saved;
}

void Node::restorePlugValue(const MPlug& plug)
{
    const SavedPlugValue* found = savedValues.find(savedValueKey(plug));
    if (!found)
        return;
    const SavedPlugValue saved = *found;
    const auto& v = saved.value;

    if (saved.dataType != 0) {
        MObject data;
        if (plug.getValue(data) != MS::kSuccess)
            return;
        MFnNumericData numeric(data);
        switch (saved.dataType) {
        case MFn::kAttribute2Double: numeric.setData(v.d[0], v.d[1]); break;
        case MFn::kAttribute2Float: numeric.setData(v.f[0], v.f[1]); break;
        case MFn::kAttribute2Short: numeric.setData(v.s[0], v.s[1]); break;
        case MFn::kAttribute2Int: numeric.setData(v.i[0], v.i[1]); break;
        case MFn::kAttribute3Double: numeric.setData(v.d[0], v.d[1], v.d[2]); break;
        case MFn::kAttribute3Float: numeric.setData(v.f[0], v.f[1], v.f[2]); break;
        case MFn::kAttribute3Short: numeric.setData(v.s[0], v.s[1], v.s[2]); break;
        case MFn::kAttribute3Int: numeric.setData(v.i[0], v.i[1], v.i[2]); break;
        default: return;
        }
        MPlug(plug).setValue(data);
        return;
    }

    writeSingleNumeric(MPlug(plug), static_cast<MFnNumericData::Type>(saved.unitType), v);
}

void Node::onNameChanged(MObject& node, const MString& /*previousName*/, void* clientData)
{
    Node* self = static_cast<Node*>(clientData);
    if (!self)
        return;
    const ox::String name(MFnDependencyNode(node).name().asUTF8());
    // A name ending in '#' is Maya's pattern for a new node; the real name follows.
    if (name.endsWith(ox::String("#"), false)) {
        self->sawPatternName = true;
        return;
    }
    self->nameChanged();
    if (self->addedToModelNotified || !self->sawPatternName)
        return;
    self->addedToModelNotified = true;
    // The name is the user's text: quoted and escaped, it stays one MEL string.
    const ox::String command = ox::String::format("tovraOnNodeAddedToModel %s", quoteMelString(name).buf());
    MGlobal::executeCommandOnIdle(toMString(command), false);
}

void Node::onAttributeChanged(MNodeMessage::AttributeMessage message, MPlug& plug, MPlug& /*otherPlug*/,
    void* clientData)
{
    Node* self = static_cast<Node*>(clientData);
    if (self && (message & MNodeMessage::kConnectionBroken) != 0)
        self->restorePlugValue(plug);
}

bool hasBase(const NodeTypeInfo& info, MString name)
{
    ox::String text(name.asUTF8());
    if (!text.startsWith(ox::String("tovra"), false))
        text = ox::String("tovra") + text.capitalized(true);
    const MString hostForm(text.buf());
    return hostForm == info.mayaTypeName || info.baseTypes.contains(hostForm);
}

// ---- dirty propagation ------------------------------------------------------------

namespace {

MPlug messagePlugOf(const MPxNode& node)
{
    return MFnDependencyNode(node.thisMObject()).findPlug(MString("message"), true);
}

// By long name: the short name of "message" is not "message".
ox::String partialName(const MPlug& plug)
{
    return ox::String(plug.partialName(false, false, false, false, false, true).asUTF8());
}

} // namespace

MStatus dirtyAlongMessage(MPxNode& node, const MPlug& plug, MPlugArray& affected)
{
    if (partialName(plug) == "message")
        return MS::kSuccess;
    affected.append(messagePlugOf(node));
    return node.MPxNode::setDependentsDirty(plug, affected);
}

MStatus dirtyImageNode(MPxNode& node, const MPlug& plug, MPlugArray& affected, bool& imageInputChanged)
{
    const ox::String name = partialName(plug);
    imageInputChanged =
        name == "path" || name == "dir" || name == "file" || name == "ext" || name == "colorSpace";
    return dirtyAlongMessage(node, plug, affected);
}

MStatus dirtyLayers(MPxNode& node, const MObject& layersAttribute, const MPlug& plug, MPlugArray& affected)
{
    if (!layersAttribute.isNull() && plug.attribute() == layersAttribute) {
        const MPlug layers(node.thisMObject(), layersAttribute);
        if (plug.isElement()) {
            affected.append(layers.elementByLogicalIndex(plug.logicalIndex()));
            affected.append(layers);
        } else {
            affected.append(layers);
            const unsigned int count = layers.numElements();
            for (unsigned int i = 0; i < count; ++i)
                affected.append(layers.elementByPhysicalIndex(i));
        }
    }
    return node.MPxNode::setDependentsDirty(plug, affected);
}

MStatus dirtyImagePath(MPxNode& node, const MObject& dir, const MObject& file, const MObject& ext,
    const MPlug& plug, MPlugArray& affected)
{
    const MPlug message = messagePlugOf(node);
    if (!message.isNull()) {
        const MObject changed = plug.attribute();
        for (const MObject* input : {&dir, &file, &ext}) {
            if (!input->isNull() && changed == *input) {
                affected.append(message);
                break;
            }
        }
    }
    return node.MPxNode::setDependentsDirty(plug, affected);
}

} // namespace ox::tovra_maya::nodes
