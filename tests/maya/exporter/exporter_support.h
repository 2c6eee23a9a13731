#pragma once
// What the exporter's tests share: the log lines a test provoked, host node
// types made of plain attributes for the attribute translation to read, and
// host nodes of the plug-in's own types, registered as start-up does.

#include <maya/MFnCompoundAttribute.h>
#include <maya/MFnDependencyNode.h>
#include <maya/MFnMessageAttribute.h>
#include <maya/MFnNumericAttribute.h>
#include <maya/MFnPlugin.h>
#include <maya/MFnStringData.h>
#include <maya/MFnTypedAttribute.h>
#include <maya/MPxNode.h>
#include <maya/MTypeId.h>

#include <ox/log.h>

#include <string>
#include <vector>

#include <tovra_host/host.h>

#include "src/exporter/exporter.h"
#include "support/log_capture.h"
#include "src/node_type_info.h"

namespace exporter_test {

using test_support::LogCapture;

// A host node of the test's own type; the plug-in's node-type table does not
// know it.
class ProbeNode : public MPxNode {
public:
    static void* creator() { return new ProbeNode; }
};

inline MObject addNumeric(const char* name, MFnNumericData::Type type, double value = 0.0)
{
    MFnNumericAttribute fn;
    MObject a = fn.create(MString(name), MString(name), type, value);
    MPxNode::addAttribute(a);
    return a;
}

// A compound of numeric children named name + "X", "Y"(, "Z").
inline MObject addNumericCompound(const char* name, MFnNumericData::Type childType, int count)
{
    MFnNumericAttribute fn;
    const std::string base(name);
    MObject x = fn.create(MString((base + "X").c_str()), MString((base + "X").c_str()), childType, 0.0);
    MObject y = fn.create(MString((base + "Y").c_str()), MString((base + "Y").c_str()), childType, 0.0);
    MObject z = count > 2 ? fn.create(MString((base + "Z").c_str()), MString((base + "Z").c_str()), childType, 0.0)
                          : MObject::kNullObj;
    MObject a = fn.create(MString(name), MString(name), x, y, z);
    MPxNode::addAttribute(a);
    return a;
}

inline MObject addColor(const char* name)
{
    MFnNumericAttribute fn;
    MObject a = fn.createColor(MString(name), MString(name));
    MPxNode::addAttribute(a);
    return a;
}

inline MObject addString(const char* name)
{
    MFnTypedAttribute fn;
    MObject a = fn.create(MString(name), MString(name), MFnData::kString);
    MPxNode::addAttribute(a);
    return a;
}

inline MObject addMessage(const char* name)
{
    MFnMessageAttribute fn;
    MObject a = fn.create(MString(name), MString(name));
    MPxNode::addAttribute(a);
    return a;
}

// Creates a node of the type, registering the type with the host first when
// the host does not know it (the host forgets registrations when reset).
inline MObject createNodeOfType(const char* typeName, const MTypeId& id, MCreatorFunction creator,
                                MInitializeFunction initializer, const char* name)
{
    MStatus status;
    MObject node = tovra_host::createNode(typeName, name, MObject::kNullObj, &status);
    if (!node.isNull())
        return node;
    static const MObject pluginObject = tovra_host::pluginObject("tovra_exporter_tests", ".");
    MFnPlugin plugin(pluginObject, "Tovra tests", "1.0");
    plugin.registerNode(MString(typeName), id, creator, initializer);
    return tovra_host::createNode(typeName, name);
}

// A host node of one of the plug-in's own types, registered as start-up does;
// null for a type the plug-in's table does not know.
inline MObject pluginNode(const char* typeName, const char* name)
{
    namespace nodes = ox::tovra_maya::nodes;
    const nodes::NodeTypeEntry* entry = nodes::findNodeTypeInfo(nodes::nodeTypeTable(), MString(typeName));
    if (!entry)
        return MObject();
    return createNodeOfType(typeName, entry->value.typeId, entry->value.creator, entry->value.initializer, name);
}

inline MPlug plugOf(const MObject& node, const char* attribute)
{
    return MFnDependencyNode(node).findPlug(MString(attribute), true);
}

} // namespace exporter_test
