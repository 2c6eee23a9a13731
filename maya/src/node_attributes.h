#pragma once
// The attribute factories: every Maya attribute of the plug-in is made here,
// for the node types' attribute definitions and for the extension attributes on
// Maya's own node classes.
//
// Common arguments of every factory, in order: the record of the node type
// being initialised (read only by the enum factories, to find the registry's
// copy of the type), the long name (also the key of the class's attribute
// table), the nice name, the parent (null, or a compound that receives the new
// attribute as a child), input (keyable, storable, writable, not readable) or
// output (readable only), array, and the Maya node class to extend (null for
// the plug-in's own node types).
//
// A factory returns the attribute as created: null when creation failed, and
// the created attribute even when a later step failed and it was never added.
// Failed steps are reported through MStatus::pAPIerror with "maya/src/node".

#include <maya/MFnAttribute.h>
#include <maya/MFnCompoundAttribute.h>
#include <maya/MNodeClass.h>
#include <maya/MObject.h>
#include <maya/MStatus.h>
#include <maya/MString.h>

#include <ox/ds/vector.h>
#include <ox/string.h>
#include <ox/types.h>

namespace ox::tovra_maya::nodes {

struct NodeTypeInfo;

// "uv" for "uvCoord", "fs" for "uvFilterSize", else the long name (case-sensitive).
MString shortAttributeName(MString longName);

// Sets the one fixed set of flags on the attribute bound to the function set:
// keyable/storable/writable = input, readable = !input, connectable, affects
// appearance, array, nice name, reset on disconnect (arrays: index matters and
// delete on disconnect), hidden only for the nice names of the hidden list.
void setAttributeFlags(MFnAttribute& attribute, MString niceName, bool input, bool array, bool usedAsColor);

// Adds the attribute where it belongs: as a child of a compound parent, else
// as an extension attribute of the given class, else to the node type being
// initialised. The type record is not read.
MStatus addAttribute(const NodeTypeInfo* info, MObject attribute, MObject parent, MNodeClass* extendedClass);

// Appends the labels to the registry's record of the type under the attribute
// name; nothing when the type is not in the registry.
void setEnumLabels(const NodeTypeInfo* info, MString attributeName, const ox::ds::Vector<ox::String>& labels);

MObject addBoolAttribute(const NodeTypeInfo* info, MString longName, MString niceName, MObject parent, bool input,
    bool array, MNodeClass* extendedClass, bool defaultValue);

// Integer limits are applied as real-valued limits at their full value.
MObject addIntAttribute(const NodeTypeInfo* info, MString longName, MString niceName, MObject parent, bool input,
    bool array, MNodeClass* extendedClass, i64 defaultValue, i64 min, i64 max, i64 softMin, i64 softMax);

// Unsigned engine inputs: a signed 32-bit Maya attribute, as addIntAttribute.
MObject addUIntAttribute(const NodeTypeInfo* info, MString longName, MString niceName, MObject parent, bool input,
    bool array, MNodeClass* extendedClass, i64 defaultValue, i64 min, i64 max, i64 softMin, i64 softMax);

MObject addRealAttribute(const NodeTypeInfo* info, MString longName, MString niceName, MObject parent, bool input,
    bool array, MNodeClass* extendedClass, double defaultValue, double min, double max, double softMin,
    double softMax);

// A colour with the long name as short name; failures go to the log.
MObject addColorAttribute(const NodeTypeInfo* info, MString longName, MString niceName, MObject parent, bool input,
    bool array, MNodeClass* extendedClass, double red, double green, double blue);

MObject addVec2Attribute(const NodeTypeInfo* info, MString longName, MString niceName, MObject parent, bool input,
    bool array, MNodeClass* extendedClass, double x, double y);

MObject addVec3Attribute(const NodeTypeInfo* info, MString longName, MString niceName, MObject parent, bool input,
    bool array, MNodeClass* extendedClass, double x, double y, double z);

MObject addVec4Attribute(const NodeTypeInfo* info, MString longName, MString niceName, MObject parent, bool input,
    bool array, MNodeClass* extendedClass, double x, double y, double z, double w);

MObject addStringAttribute(const NodeTypeInfo* info, MString longName, MString niceName, MObject parent, bool input,
    bool array, MNodeClass* extendedClass, MString defaultValue);

MObject addMessageAttribute(const NodeTypeInfo* info, MString longName, MString niceName, MObject parent, bool input,
    bool array, MNodeClass* extendedClass);

// A string attribute holding a colour-space name; the name of the node
// library's colour-space list is accepted and not used.
MObject addColorSpaceAttribute(const NodeTypeInfo* info, MString longName, MString niceName, MObject parent,
    bool input, bool array, MNodeClass* extendedClass, MString enumValuesName, MString defaultValue);

// A string attribute holding the chosen id; ids and labels go to the
// registry's record of the type (appended on every call).
MObject addEnumAttribute(const NodeTypeInfo* info, MString longName, MString niceName, MObject parent, bool input,
    bool array, MNodeClass* extendedClass, ox::String defaultId, ox::ds::Vector<ox::String> ids,
    ox::ds::Vector<ox::String> labels);

// An integer attribute holding the chosen value; range min(0, values) ..
// max(1, values), soft 0..1.
MObject addIntEnumAttribute(const NodeTypeInfo* info, MString longName, MString niceName, MObject parent,
    bool input, bool array, MNodeClass* extendedClass, i16 defaultValue, ox::ds::Vector<i16> values,
    ox::ds::Vector<ox::String> labels);

// A real attribute holding the chosen value; range min(0, values) ..
// max(0, values), soft 0..1.
MObject addRealEnumAttribute(const NodeTypeInfo* info, MString longName, MString niceName, MObject parent,
    bool input, bool array, MNodeClass* extendedClass, double defaultValue, ox::ds::Vector<double> values,
    ox::ds::Vector<ox::String> labels);

// Three vec3 attributes <long>Position (0,0,0), <long>Rotation (0,0,0) and
// <long>Scale (1,1,1); returns the Scale attribute.
MObject addXformAttributes(const NodeTypeInfo* info, MString longName, MString niceName, MObject parent, bool input,
    bool array, MNodeClass* extendedClass);

// As addXformAttributes without Position.
MObject addRotationScaleAttributes(const NodeTypeInfo* info, MString longName, MString niceName, MObject parent,
    bool input, bool array, MNodeClass* extendedClass);

} // namespace ox::tovra_maya::nodes

namespace ox::tovra_maya::nodes {

// A compound input or output made the way every attribute definition makes
// one: created with its long name as short name, its children made by the
// group initialiser (with the compound as their parent), then flagged and
// added. Returns the compound.
MObject addCompoundAttribute(const NodeTypeInfo* info, MString longName, MString niceName, MObject parent,
    bool input, bool array, MNodeClass* extendedClass, void (*initializeChildren)(MFnCompoundAttribute&));

// MPxNode::attributeAffects for an attribute definition; a failure is reported
// with the source "tovra_nodes" and the caller's line, and the definition goes on.
void declareAffects(const MObject& input, const MObject& output, int line);

} // namespace ox::tovra_maya::nodes
