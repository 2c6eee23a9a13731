// The attribute factories (see node_attributes.h).
//
// Every failed step is reported with the source "maya/src/node" and a fixed
// line number per step, so a report in Maya's script editor names the step
// whatever the build; the numbers are part of what users paste into bug reports.

#include "src/node_attributes.h"

#include <maya/MFnAttribute.h>
#include <maya/MFnCompoundAttribute.h>
#include <maya/MFnMessageAttribute.h>
#include <maya/MFnNumericAttribute.h>
#include <maya/MFnNumericData.h>
#include <maya/MFnStringData.h>
#include <maya/MFnTypedAttribute.h>
#include <maya/MPxNode.h>

#include <algorithm>

#include <ox/log.h>

#include "src/conversions.h"
#include "src/status.h"
#include "src/node_type_info.h"

namespace ox::tovra_maya::nodes {

namespace {

constexpr const char* kSource = "maya/src/node";

bool failed(const MStatus& status, int line) { return reportFailure(status, kSource, line); }

ox::String utf8(const MString& text)
{
    return ox::String(text.asUTF8());
}

// The registry's own record of the type the given record names, where the
// enum factories write; null when the registry has no such type.
NodeTypeInfo* registryRecord(const NodeTypeInfo* info)
{
    if (!info)
        return nullptr;
    NodeTypeEntry* entry = findNodeTypeInfo(nodeTypeTable(), info->mayaTypeName);
    return entry ? &entry->value : nullptr;
}

void appendTexts(ox::StringVector list, const ox::ds::Vector<ox::String>& texts)
{
    for (const ox::String& text : texts)
        list.push_back(text);
}

bool isHiddenNiceName(const MString& niceName)
{
    static const ox::ds::Vector<MString> hiddenNiceNames{MString("Uv Filter Size")};
    return hiddenNiceNames.contains(niceName);
}

// Shared by the vector factories: the children are shown only through their
// parent, so they are neither connectable nor visible on their own.
struct ChildLines {
    const int* connectable;
    const int* niceName;
    const int* connectableAgain; // vec4 only
    const int* hidden;
};

void flagVectorChildren(MFnNumericAttribute& fn, unsigned int count, const char* const* niceNames,
    const ChildLines& lines)
{
    MObject children[4];
    for (unsigned int i = 0; i < count; ++i)
        children[i] = fn.child(i);
    for (unsigned int i = 0; i < count; ++i)
        failed(MFnAttribute(children[i]).setConnectable(false), lines.connectable[i]);
    for (unsigned int i = 0; i < count; ++i)
        failed(MFnAttribute(children[i]).setNiceNameOverride(MString(niceNames[i])), lines.niceName[i]);
    if (lines.connectableAgain)
        for (unsigned int i = 0; i < count; ++i)
            failed(MFnAttribute(children[i]).setConnectable(false), lines.connectableAgain[i]);
    for (unsigned int i = 0; i < count; ++i)
        failed(MFnAttribute(children[i]).setHidden(true), lines.hidden[i]);
}

MObject makeIntAttribute(const NodeTypeInfo* info, const MString& longName, const MString& niceName,
    const MObject& parent, bool input, bool array, MNodeClass* extendedClass, i64 defaultValue, i64 min, i64 max,
    i64 softMin, i64 softMax, int firstLine)
{
    // firstLine is the creation report; the steps follow at fixed offsets.
    MStatus status;
    MFnNumericAttribute fn;
    MObject attr = fn.create(longName, shortAttributeName(longName), MFnNumericData::kInt, 0.0, &status);
    if (failed(status, firstLine))
        return attr;
    if (input) {
        if (failed(fn.setDefault(static_cast<int>(defaultValue)), firstLine + 4) ||
            failed(fn.setMin(static_cast<double>(min)), firstLine + 5) ||
            failed(fn.setMax(static_cast<double>(max)), firstLine + 6) ||
            failed(fn.setSoftMin(static_cast<double>(softMin)), firstLine + 7) ||
            failed(fn.setSoftMax(static_cast<double>(softMax)), firstLine + 8))
            return attr;
    }
    setAttributeFlags(fn, niceName, input, array, false);
    failed(addAttribute(info, attr, parent, extendedClass), firstLine + 12);
    return attr;
}

MObject makeVec3(const NodeTypeInfo* info, const MString& longName, const MString& niceName, const MObject& parent,
    bool input, bool array, MNodeClass* extendedClass, double x, double y, double z)
{
    return addVec3Attribute(info, longName, niceName, parent, input, array, extendedClass, x, y, z);
}

} // namespace

MString shortAttributeName(MString longName)
{
    if (longName == "uvCoord")
        return MString("uv");
    if (longName == "uvFilterSize")
        return MString("fs");
    return longName;
}

void setAttributeFlags(MFnAttribute& attribute, MString niceName, bool input, bool array, bool usedAsColor)
{
    // Every step runs even when an earlier one failed: a flag that cannot be set
    // must not leave the remaining flags at Maya's defaults.
    failed(attribute.setKeyable(input), 954);
    failed(attribute.setHidden(false), 955);
    failed(attribute.setConnectable(true), 956);
    failed(attribute.setStorable(input), 957);
    failed(attribute.setWritable(input), 958);
    failed(attribute.setReadable(!input), 959);
    failed(attribute.setUsedAsColor(usedAsColor), 960);
    failed(attribute.setAffectsAppearance(true), 961);
    failed(attribute.setArray(array), 962);
    failed(attribute.setNiceNameOverride(niceName), 963);
    failed(attribute.setDisconnectBehavior(MFnAttribute::kReset), 964);
    if (array) {
        failed(attribute.setIndexMatters(true), 969);
        failed(attribute.setDisconnectBehavior(MFnAttribute::kDelete), 970);
    }
    failed(attribute.setHidden(isHiddenNiceName(niceName)), 982);
}

MStatus addAttribute(const NodeTypeInfo* /*info*/, MObject attribute, MObject parent, MNodeClass* extendedClass)
{
    if (!parent.isNull() && parent.hasFn(MFn::kCompoundAttribute)) {
        MStatus status;
        MFnCompoundAttribute compound(parent, &status);
        if (status != MS::kSuccess) {
            ox::logError("MFnCompoundAttribute ctor failed for 'parent' attr '%s'.",
                MFnAttribute(parent).name().asUTF8());
            return status;
        }
        status = compound.addChild(attribute);
        if (status != MS::kSuccess) {
            ox::logError("MFnCompoundAttribute::addChild failed: could not add child '%s' to parent '%s'.",
                MFnAttribute(attribute).name().asUTF8(), compound.name().asUTF8());
            status.pAPIerror(kSource, 1017);
        }
        return status;
    }
    if (extendedClass) {
        MStatus status = extendedClass->addExtensionAttribute(attribute);
        if (status != MS::kSuccess) {
            ox::logError("MNodeClass::addExtensionAttribute failed: could not add attr '%s' to node class '%s'.",
                MFnAttribute(attribute).name().asUTF8(), extendedClass->typeName().asUTF8());
            status.pAPIerror(kSource, 1026);
        }
        return status;
    }
    MStatus status = MPxNode::addAttribute(attribute);
    if (status != MS::kSuccess) {
        ox::logError("MPxNode::addAttribute failed: could not add attr '%s'.", MFnAttribute(attribute).name().asUTF8());
        status.pAPIerror(kSource, 1035);
    }
    return status;
}

void setEnumLabels(const NodeTypeInfo* info, MString attributeName, const ox::ds::Vector<ox::String>& labels)
{
    if (NodeTypeInfo* record = registryRecord(info))
        appendTexts(record->enumLabels[utf8(attributeName)], labels);
}

MObject addBoolAttribute(const NodeTypeInfo* info, MString longName, MString niceName, MObject parent, bool input,
    bool array, MNodeClass* extendedClass, bool defaultValue)
{
    MFnNumericAttribute fn;
    MObject attr = fn.create(longName, shortAttributeName(longName), MFnNumericData::kBoolean);
    // Outputs too: a bool output reads its default until something computes it.
    if (failed(fn.setDefault(defaultValue), 1055))
        return attr;
    setAttributeFlags(fn, niceName, input, array, false);
    failed(addAttribute(info, attr, parent, extendedClass), 1058);
    return attr;
}

MObject addIntAttribute(const NodeTypeInfo* info, MString longName, MString niceName, MObject parent, bool input,
    bool array, MNodeClass* extendedClass, i64 defaultValue, i64 min, i64 max, i64 softMin, i64 softMax)
{
    return makeIntAttribute(info, longName, niceName, parent, input, array, extendedClass, defaultValue, min, max,
        softMin, softMax, 1079);
}

MObject addUIntAttribute(const NodeTypeInfo* info, MString longName, MString niceName, MObject parent, bool input,
    bool array, MNodeClass* extendedClass, i64 defaultValue, i64 min, i64 max, i64 softMin, i64 softMax)
{
    return makeIntAttribute(info, longName, niceName, parent, input, array, extendedClass, defaultValue, min, max,
        softMin, softMax, 1113);
}

MObject addRealAttribute(const NodeTypeInfo* info, MString longName, MString niceName, MObject parent, bool input,
    bool array, MNodeClass* extendedClass, double defaultValue, double min, double max, double softMin,
    double softMax)
{
    MStatus status;
    MFnNumericAttribute fn;
    MObject attr =
        fn.create(longName, shortAttributeName(longName), MFnNumericData::kFloat, defaultValue, &status);
    if (failed(status, 1268))
        return attr;
    if (input) {
        if (failed(fn.setDefault(defaultValue), 1272) || failed(fn.setMin(min), 1273) ||
            failed(fn.setMax(max), 1274) || failed(fn.setSoftMin(softMin), 1275) ||
            failed(fn.setSoftMax(softMax), 1276))
            return attr;
    }
    setAttributeFlags(fn, niceName, input, array, false);
    failed(addAttribute(info, attr, parent, extendedClass), 1280);
    return attr;
}

MObject addColorAttribute(const NodeTypeInfo* info, MString longName, MString niceName, MObject parent, bool input,
    bool array, MNodeClass* extendedClass, double red, double green, double blue)
{
    MStatus status;
    MFnNumericAttribute fn;
    MObject attr = fn.createColor(longName, longName, &status);
    if (status != MS::kSuccess) {
        ox::logError("Failed to create attribute '%s': %s", longName.asUTF8(), status.errorString().asUTF8());
        return attr;
    }
    if (input) {
        status = fn.setDefault(red, green, blue);
        if (status != MS::kSuccess)
            ox::logError("Failed to set default for '%s': %s", longName.asUTF8(), status.errorString().asUTF8());
    }
    setAttributeFlags(fn, niceName, input, array, true);
    static const char* const kChannelNames[3] = {"R", "G", "B"};
    for (unsigned int i = 0; i < 3; ++i) {
        MFnAttribute child(fn.child(i));
        setAttributeFlags(child, MString(kChannelNames[i]), input, false, false);
    }
    status = addAttribute(info, attr, parent, extendedClass);
    if (status != MS::kSuccess)
        ox::logError("Failed to add attribute '%s': %s", longName.asUTF8(), status.errorString().asUTF8());
    return attr;
}

MObject addVec2Attribute(const NodeTypeInfo* info, MString longName, MString niceName, MObject parent, bool input,
    bool array, MNodeClass* extendedClass, double x, double y)
{
    MStatus status;
    MFnNumericAttribute fn;
    MObject attr = fn.create(longName, shortAttributeName(longName), MFnNumericData::k2Float, 0.0, &status);
    if (failed(status, 1298))
        return attr;
    if (input && failed(fn.setDefault(static_cast<float>(x), static_cast<float>(y)), 1301))
        return attr;
    setAttributeFlags(fn, niceName, input, array, false);
    static const char* const kUv[2] = {"U", "V"};
    static const char* const kXy[2] = {"X", "Y"};
    static const int kConnectable[2] = {1310, 1311};
    static const int kNiceName[2] = {1313, 1314};
    static const int kHidden[2] = {1316, 1317};
    const bool uv = utf8(longName).contains(ox::String("uv"), true);
    flagVectorChildren(fn, 2, uv ? kUv : kXy, {kConnectable, kNiceName, nullptr, kHidden});
    failed(addAttribute(info, attr, parent, extendedClass), 1319);
    return attr;
}

MObject addVec3Attribute(const NodeTypeInfo* info, MString longName, MString niceName, MObject parent, bool input,
    bool array, MNodeClass* extendedClass, double x, double y, double z)
{
    MStatus status;
    MFnNumericAttribute fn;
    MObject attr = fn.create(longName, shortAttributeName(longName), MFnNumericData::k3Float, 0.0, &status);
    if (failed(status, 1338))
        return attr;
    if (input &&
        failed(fn.setDefault(static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)), 1341))
        return attr;
    setAttributeFlags(fn, niceName, input, array, false);
    static const char* const kUvw[3] = {"U", "V", "W"};
    static const char* const kXyz[3] = {"X", "Y", "Z"};
    static const int kConnectable[3] = {1351, 1352, 1353};
    static const int kNiceName[3] = {1355, 1356, 1357};
    static const int kHidden[3] = {1359, 1360, 1361};
    const bool uvw = utf8(longName).contains(ox::String("uvw"), true);
    flagVectorChildren(fn, 3, uvw ? kUvw : kXyz, {kConnectable, kNiceName, nullptr, kHidden});
    failed(addAttribute(info, attr, parent, extendedClass), 1363);
    return attr;
}

MObject addVec4Attribute(const NodeTypeInfo* info, MString longName, MString niceName, MObject parent, bool input,
    bool array, MNodeClass* extendedClass, double x, double y, double z, double w)
{
    MStatus status;
    MFnNumericAttribute fn;
    MObject attr = fn.create(longName, shortAttributeName(longName), MFnNumericData::k4Double, 0.0, &status);
    if (failed(status, 1383))
        return attr;
    if (input && failed(fn.setDefault(x, y, z, w), 1386))
        return attr;
    setAttributeFlags(fn, niceName, input, array, false);
    static const char* const kXyzw[4] = {"X", "Y", "Z", "W"};
    static const int kConnectable[4] = {1395, 1396, 1397, 1398};
    static const int kNiceName[4] = {1400, 1401, 1402, 1403};
    static const int kConnectableAgain[4] = {1405, 1406, 1407, 1408};
    static const int kHidden[4] = {1410, 1411, 1412, 1413};
    flagVectorChildren(fn, 4, kXyzw, {kConnectable, kNiceName, kConnectableAgain, kHidden});
    failed(addAttribute(info, attr, parent, extendedClass), 1415);
    return attr;
}

MObject addStringAttribute(const NodeTypeInfo* info, MString longName, MString niceName, MObject parent, bool input,
    bool array, MNodeClass* extendedClass, MString defaultValue)
{
    MStatus status;
    MFnTypedAttribute fn;
    MObject attr = fn.create(longName, shortAttributeName(longName), MFnData::kString, MObject::kNullObj, &status);
    if (failed(status, 1542))
        return attr;
    MFnStringData stringData;
    MObject defaultData = stringData.create(defaultValue, &status);
    if (failed(status, 1546))
        return attr;
    setAttributeFlags(fn, niceName, input, array, false);
    // Outputs too: an unconnected string output reads as its default text.
    if (failed(fn.setDefault(defaultData), 1549))
        return attr;
    failed(addAttribute(info, attr, parent, extendedClass), 1553);
    return attr;
}

MObject addMessageAttribute(const NodeTypeInfo* info, MString longName, MString niceName, MObject parent, bool input,
    bool array, MNodeClass* extendedClass)
{
    MStatus status;
    MFnMessageAttribute fn;
    MObject attr = fn.create(longName, shortAttributeName(longName), &status);
    if (failed(status, 1521))
        return attr;
    setAttributeFlags(fn, niceName, input, array, false);
    failed(addAttribute(info, attr, parent, extendedClass), 1524);
    return attr;
}

MObject addColorSpaceAttribute(const NodeTypeInfo* info, MString longName, MString niceName, MObject parent,
    bool input, bool array, MNodeClass* extendedClass, MString /*enumValuesName*/, MString defaultValue)
{
    // The colour spaces are offered by the attribute editor from the node
    // library's list; the attribute itself is plain text.
    return addStringAttribute(info, longName, niceName, parent, input, array, extendedClass, defaultValue);
}

MObject addEnumAttribute(const NodeTypeInfo* info, MString longName, MString niceName, MObject parent, bool input,
    bool array, MNodeClass* extendedClass, ox::String defaultId, ox::ds::Vector<ox::String> ids,
    ox::ds::Vector<ox::String> labels)
{
    if (NodeTypeInfo* record = registryRecord(info))
        appendTexts(record->enumIds[utf8(longName)], ids);
    setEnumLabels(info, longName, labels);
    return addStringAttribute(info, longName, niceName, parent, input, array, extendedClass, toMString(defaultId));
}

MObject addIntEnumAttribute(const NodeTypeInfo* info, MString longName, MString niceName, MObject parent,
    bool input, bool array, MNodeClass* extendedClass, i16 defaultValue, ox::ds::Vector<i16> values,
    ox::ds::Vector<ox::String> labels)
{
    ox::ds::Vector<ox::String> ids;
    i16 min = 0;
    i16 max = 1;
    for (i16 value : values) {
        ids.push_back(ox::String(static_cast<short>(value)));
        min = std::min(min, value);
        max = std::max(max, value);
    }
    if (NodeTypeInfo* record = registryRecord(info))
        appendTexts(record->enumIds[utf8(longName)], ids);
    setEnumLabels(info, longName, labels);
    return addIntAttribute(info, longName, niceName, parent, input, array, extendedClass, defaultValue, min, max, 0, 1);
}

MObject addRealEnumAttribute(const NodeTypeInfo* info, MString longName, MString niceName, MObject parent,
    bool input, bool array, MNodeClass* extendedClass, double defaultValue, ox::ds::Vector<double> values,
    ox::ds::Vector<ox::String> labels)
{
    ox::ds::Vector<ox::String> ids;
    double min = 0.0;
    double max = 0.0;
    for (double value : values) {
        ids.push_back(ox::String(value));
        min = std::min(min, value);
        max = std::max(max, value);
    }
    if (NodeTypeInfo* record = registryRecord(info))
        appendTexts(record->enumIds[utf8(longName)], ids);
    setEnumLabels(info, longName, labels);
    return addRealAttribute(info, longName, niceName, parent, input, array, extendedClass, defaultValue, min, max,
        0.0, 1.0);
}

MObject addXformAttributes(const NodeTypeInfo* info, MString longName, MString niceName, MObject parent, bool input,
    bool array, MNodeClass* extendedClass)
{
    makeVec3(info, longName + "Position", niceName + " Position", parent, input, array, extendedClass, 0, 0, 0);
    makeVec3(info, longName + "Rotation", niceName + " Rotation", parent, input, array, extendedClass, 0, 0, 0);
    return makeVec3(info, longName + "Scale", niceName + " Scale", parent, input, array, extendedClass, 1, 1, 1);
}

MObject addRotationScaleAttributes(const NodeTypeInfo* info, MString longName, MString niceName, MObject parent,
    bool input, bool array, MNodeClass* extendedClass)
{
    makeVec3(info, longName + "Rotation", niceName + " Rotation", parent, input, array, extendedClass, 0, 0, 0);
    return makeVec3(info, longName + "Scale", niceName + " Scale", parent, input, array, extendedClass, 1, 1, 1);
}

MObject addCompoundAttribute(const NodeTypeInfo* info, MString longName, MString niceName, MObject parent,
    bool input, bool array, MNodeClass* extendedClass, void (*initializeChildren)(MFnCompoundAttribute&))
{
    // The children are attached before the compound is added to the node class.
    MStatus status;
    MFnCompoundAttribute fn;
    fn.create(longName, shortAttributeName(longName), &status);
    if (initializeChildren)
        initializeChildren(fn);
    setAttributeFlags(fn, niceName, input, array, false);
    addAttribute(info, fn.object(), parent, extendedClass);
    return fn.object();
}

void declareAffects(const MObject& input, const MObject& output, int line)
{
    const MStatus status = MPxNode::attributeAffects(input, output);
    if (status != MS::kSuccess)
        status.pAPIerror("tovra_nodes", line);
}

} // namespace ox::tovra_maya::nodes
