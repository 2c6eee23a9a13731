// The node base, the surface-shader base, the drag-and-drop behaviour and the
// node layer's small conversions (see node.h).

#include "src/node.h"

#include <maya/MArrayDataHandle.h>
#include <maya/MDataHandle.h>
#include <maya/MFnAttribute.h>
#include <maya/MFnLightDataAttribute.h>
#include <maya/MFnNumericAttribute.h>
#include <maya/MFnNumericData.h>
#include <maya/MFnStringData.h>
#include <maya/MGlobal.h>
#include <maya/MMessage.h>
#include <maya/MTypeId.h>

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

// ---- SurfaceShader --------------------------------------------------------------

SurfaceShader::SurfaceShader(SurfaceShaderOutputs* block, MObject previewColor)
    : outputs(block), colorAttribute(previewColor)
{
}

SurfaceShader::~SurfaceShader() = default;

namespace {

bool isOutColorPlug(const MPlug& plug, const SurfaceShaderOutputs* block)
{
    if (!block || block->outColor.isNull())
        return false;
    if (plug.attribute() == block->outColor)
        return true;
    const MPlug parent = plug.parent();
    return !parent.isNull() && parent.attribute() == block->outColor;
}

// A colour of three numbers. The texture-set material names its colour map
// by a file path, which is no colour: read as one it would preview black.
bool holdsColor(const MObject& attribute)
{
    MStatus status;
    MFnNumericAttribute fn(attribute, &status);
    if (status != MS::kSuccess)
        return false;
    const MFnNumericData::Type unit = fn.unitType();
    return unit == MFnNumericData::k3Float || unit == MFnNumericData::k3Double;
}

} // namespace

MStatus SurfaceShader::compute(const MPlug& plug, MDataBlock& data)
{
    if (!isOutColorPlug(plug, outputs))
        return MS::kUnknownParameter;

    MFloatVector color(0.5f, 0.5f, 0.5f);
    MFnDependencyNode fn(thisMObject());
    const MObject viewportShader = fn.attribute(MString("vpshader"));
    MStatus status;
    if (!viewportShader.isNull() && MPlug(thisMObject(), viewportShader).isConnected()) {
        MDataHandle handle = data.inputValue(viewportShader, &status);
        if (failed(status, 871))
            return status;
        color = handle.asFloatVector();
    } else if (!colorAttribute.isNull() && holdsColor(colorAttribute)) {
        MDataHandle handle = data.inputValue(colorAttribute, &status);
        if (failed(status, 876))
            return status;
        color = handle.asFloatVector();
    }

    status = shadeLambert(plug, data, color, *outputs);
    if (failed(status, 880))
        return status;
    status = data.setClean(plug);
    failed(status, 883);
    return status;
}

MStatus SurfaceShader::shadeLambert(const MPlug& plug, MDataBlock& data, const MFloatVector& color,
    const SurfaceShaderOutputs& block)
{
    if (!isOutColorPlug(plug, &block))
        return MS::kInvalidParameter;

    MStatus status;
    MFloatVector sum(0.0f, 0.0f, 0.0f);
    MDataHandle normalHandle = data.inputValue(block.normalCamera, &status);
    failed(status, 790);
    const MFloatVector normal = normalHandle.asFloatVector();

    MArrayDataHandle lights = data.inputArrayValue(block.lightDataArray, &status);
    failed(status, 797);
    const unsigned int count = lights.elementCount(&status);
    failed(status, 800);
    for (unsigned int i = 1; i <= count; ++i) {
        MDataHandle light = lights.inputValue(&status);
        failed(status, 809);
        const MFloatVector intensity = light.child(block.lightIntensity).asFloatVector();
        if (light.child(block.lightAmbient).asBool())
            sum += intensity;
        if (light.child(block.lightDiffuse).asBool()) {
            const MFloatVector direction = light.child(block.lightDirection).asFloatVector();
            const float cosine = direction.y * normal.y + direction.x * normal.x + direction.z * normal.z;
            if (cosine > 0.0f)
                sum += intensity * cosine;
        }
        if (i < count)
            failed(lights.next(), 831);
    }

    const MFloatVector result(sum.x * color.x, sum.y * color.y, sum.z * color.z);
    MDataHandle out = data.outputValue(block.outColor, &status);
    failed(status, 844);
    out.set3Float(result.x, result.y, result.z);
    out.setClean();
    return MS::kSuccess;
}

// ---- the surface-shader interface ------------------------------------------------

namespace {

// A float child of a light or normal compound: hidden plumbing Maya fills.
MObject makeFloat(MFnNumericAttribute& fn, const char* longName, const char* shortName, double value, int line)
{
    MStatus status;
    MObject attr = fn.create(MString(longName), MString(shortName), MFnNumericData::kFloat, value, &status);
    failed(status, line);
    return attr;
}

// The flags of Maya's light inputs: computed by Maya, never stored or shown.
void flagLightInput(MFnAttribute& fn, int line)
{
    failed(fn.setStorable(false), line);
    failed(fn.setHidden(true), line);
    failed(fn.setReadable(true), line);
    failed(fn.setWritable(false), line);
}

} // namespace

MStatus addSurfaceShaderAttributes(SurfaceShaderOutputs& block, const MObject& outColor)
{
    MStatus status;
    MFnNumericAttribute fn;

    const bool createOutColor = outColor.isNull();
    if (createOutColor) {
        block.outColorR = makeFloat(fn, "outColorR", "ocr", 0.0, 547);
        block.outColorG = makeFloat(fn, "outColorG", "ocg", 0.0, 550);
        block.outColorB = makeFloat(fn, "outColorB", "ocb", 0.0, 553);
        block.outColor =
            fn.create(MString("outColor"), MString("oc"), block.outColorR, block.outColorG, block.outColorB, &status);
        failed(status, 556);
        failed(fn.setHidden(false), 558);
        failed(fn.setReadable(true), 559);
        failed(fn.setWritable(false), 560);
        const MObject channels[3] = {block.outColorR, block.outColorG, block.outColorB};
        static const char* const kChannelNames[3] = {"R", "G", "B"};
        for (int i = 0; i < 3; ++i) {
            MFnAttribute channel(channels[i]);
            failed(channel.setConnectable(false), 563);
            failed(channel.setNiceNameOverride(MString(kChannelNames[i])), 564);
        }
    } else {
        // The class's own colour output keeps its flags and default.
        block.outColor = outColor;
        MFnNumericAttribute own(outColor);
        block.outColorR = own.child(0);
        block.outColorG = own.child(1);
        block.outColorB = own.child(2);
    }

    block.normalCameraX = makeFloat(fn, "normalCameraX", "nx", 1.0, 580);
    failed(fn.setStorable(false), 581);
    failed(fn.setDefault(1.0f), 582);
    block.normalCameraY = makeFloat(fn, "normalCameraY", "ny", 1.0, 584);
    failed(fn.setStorable(false), 585);
    failed(fn.setDefault(1.0f), 586);
    block.normalCameraZ = makeFloat(fn, "normalCameraZ", "nz", 1.0, 588);
    failed(fn.setStorable(false), 589);
    failed(fn.setDefault(1.0f), 590);
    block.normalCamera = fn.create(
        MString("normalCamera"), MString("n"), block.normalCameraX, block.normalCameraY, block.normalCameraZ, &status);
    failed(status, 593);
    failed(fn.setStorable(false), 594);
    failed(fn.setDefault(1.0f, 1.0f, 1.0f), 595);
    failed(fn.setHidden(true), 596);

    block.lightDirectionX = makeFloat(fn, "lightDirectionX", "ldx", 1.0, 600);
    flagLightInput(fn, 601);
    block.lightDirectionY = makeFloat(fn, "lightDirectionY", "ldy", 1.0, 606);
    flagLightInput(fn, 607);
    block.lightDirectionZ = makeFloat(fn, "lightDirectionZ", "ldz", 1.0, 612);
    flagLightInput(fn, 613);
    block.lightDirection = fn.create(MString("lightDirection"), MString("ld"), block.lightDirectionX,
        block.lightDirectionY, block.lightDirectionZ, &status);
    failed(status, 618);
    flagLightInput(fn, 619);
    failed(fn.setDefault(1.0f, 1.0f, 1.0f), 623);

    block.lightIntensityR = makeFloat(fn, "lightIntensityR", "lir", 1.0, 626);
    flagLightInput(fn, 627);
    block.lightIntensityG = makeFloat(fn, "lightIntensityG", "lig", 1.0, 632);
    flagLightInput(fn, 633);
    block.lightIntensityB = makeFloat(fn, "lightIntensityB", "lib", 1.0, 638);
    flagLightInput(fn, 639);
    block.lightIntensity = fn.create(MString("lightIntensity"), MString("li"), block.lightIntensityR,
        block.lightIntensityG, block.lightIntensityB, &status);
    failed(status, 644);
    flagLightInput(fn, 645);
    failed(fn.setDefault(1.0f, 1.0f, 1.0f), 649);

    block.lightAmbient = fn.create(MString("lightAmbient"), MString("la"), MFnNumericData::kBoolean, 0.0, &status);
    failed(status, 652);
    flagLightInput(fn, 653);
    failed(fn.setDefault(true), 657);
    block.lightDiffuse = fn.create(MString("lightDiffuse"), MString("ldf"), MFnNumericData::kBoolean, 0.0, &status);
    failed(status, 660);
    flagLightInput(fn, 661);
    failed(fn.setDefault(true), 665);
    block.lightSpecular =
        fn.create(MString("lightSpecular"), MString("ls"), MFnNumericData::kBoolean, 0.0, &status);
    failed(status, 668);
    flagLightInput(fn, 669);
    failed(fn.setDefault(false), 673);
    block.lightShadowFraction = makeFloat(fn, "lightShadowFraction", "lsf", 0.0, 676);
    flagLightInput(fn, 677);
    failed(fn.setDefault(1.0f), 681);
    block.preShadowIntensity = makeFloat(fn, "preShadowIntensity", "psi", 0.0, 684);
    flagLightInput(fn, 685);
    failed(fn.setDefault(1.0f), 689);
    block.lightBlindData = fn.createAddr(MString("lightBlindData"), MString("lbld"), &status);
    failed(status, 692);
    flagLightInput(fn, 693);

    MFnLightDataAttribute lightData;
    block.lightDataArray = lightData.create(MString("lightDataArray"), MString("ltd"), block.lightDirection,
        block.lightIntensity, block.lightAmbient, block.lightDiffuse, block.lightSpecular, block.lightShadowFraction,
        block.preShadowIntensity, block.lightBlindData, &status);
    failed(status, 703);
    failed(lightData.setArray(true), 704);
    failed(lightData.setStorable(false), 705);
    failed(lightData.setHidden(true), 706);
    failed(lightData.setDefault(0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, true, true, false, 1.0f, 1.0f, nullptr), 707);

    if (createOutColor)
        failed(MPxNode::addAttribute(block.outColor), 711);
    failed(MPxNode::addAttribute(block.normalCamera), 713);
    failed(MPxNode::addAttribute(block.lightDataArray), 714);

    const MObject* sources[] = {&block.lightIntensityR, &block.lightIntensityB, &block.lightIntensityG,
        &block.lightIntensity, &block.normalCameraX, &block.normalCameraY, &block.normalCameraZ, &block.normalCamera,
        &block.lightDirectionX, &block.lightDirectionY, &block.lightDirectionZ, &block.lightDirection,
        &block.lightAmbient, &block.lightSpecular, &block.lightDiffuse, &block.lightShadowFraction,
        &block.preShadowIntensity, &block.lightBlindData, &block.lightDataArray};
    int line = 730;
    for (const MObject* source : sources)
        failed(MPxNode::attributeAffects(*source, block.outColor), line++);
    return MS::kSuccess;
}

} // namespace ox::tovra_maya::nodes

namespace ox::tovra_maya {

MString toMString(ox::String text)
{
    const ox::String::Utf16 utf16 = text.toUtf16();
    if (!utf16.buf())
        return MString();
    return MString(reinterpret_cast<const char16_t*>(utf16.buf()));
}

ox::String getStringAttribute(MFnDependencyNode node, MString attributeName, ox::String fallback)
{
    MStatus status;
    const MPlug plug = node.findPlug(attributeName, true, &status);
    if (status != MS::kSuccess || plug.isNull())
        return fallback;
    MObject data;
    if (plug.getValue(data) != MS::kSuccess)
        return fallback;
    return ox::String(MFnStringData(data).string().asUTF8());
}

// ---- NodeBehavior -----------------------------------------------------------------

NodeBehavior::~NodeBehavior() = default;

void* NodeBehavior::creator()
{
    return new NodeBehavior();
}

bool NodeBehavior::shouldBeUsedFor(MObject& /*sourceNode*/, MObject& /*destinationNode*/, MPlug& /*sourcePlug*/,
    MPlug& /*destinationPlug*/)
{
    // The plug-in claims no drag: Maya's default connections are what users
    // expect when they drop a plug-in material or texture, and this behaviour
    // has no connection logic of its own to offer instead.
    return false;
}

} // namespace ox::tovra_maya
