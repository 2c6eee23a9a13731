#pragma once
// The record of one of the plug-in's node types and the registry of all of them.
//
// One builder per type (tovra<T>::nodeTypeInfo) fills a record once; the
// pristine table (buildNodeTypeTable) pairs every record with its host type
// name, and the registry (nodeTypeTable) is a copy of it that start-up
// registers from and that the attribute factories write enum ids and labels
// into while the host runs each type's initializer. Everything here is a
// function-local static built on first use and kept until the module unloads.
//
// The record and the registry sit with the node base, below the node types:
// the base and the attribute factories read and write records, while the
// pristine table and the accepted types are filled by the node types
// themselves (tovra_nodes/node_type_table.cpp, accepted_connections.cpp).

#include <maya/MObject.h>
#include <maya/MStatus.h>
#include <maya/MString.h>
#include <maya/MTypeId.h>

#include <ox/ds/hashmap.h>
#include <ox/ds/vector.h>
#include <ox/string.h>
#include <ox/string_vector.h>

#include "src/hash_keys.h"

namespace MHWRender {
class MPxSurfaceShadingNodeOverride;
class MPxShadingNodeOverride;
} // namespace MHWRender

namespace ox::tovra_maya::nodes {

// The host's node creator: a new node of the class, owned by the host.
using NodeCreatorFunction = void* (*)();
// A type's attribute-definition function, run once when the type is registered.
using NodeInitializerFunction = MStatus (*)();
// Viewport creators: a new override drawing the given node, owned by the viewport.
using SurfaceOverrideCreatorFunction = MHWRender::MPxSurfaceShadingNodeOverride* (*)(const MObject& node);
using ShadingOverrideCreatorFunction = MHWRender::MPxShadingNodeOverride* (*)(const MObject& node);

// Input or attribute name -> list of texts (accepted host types, enum ids, enum labels).
using StringListMap = ox::ds::HashMap<ox::String, ox::StringVector>;

// The high bits of every type id of the plug-in; the records give the low byte.
inline constexpr unsigned int kTypeIdPrefix = 0x0013C4u;

struct NodeTypeInfo {
    MString engineTypeName;                 // "blendMaterial"
    MString mayaTypeName;                   // "tovraBlendMaterial"
    bool deprecated = false;
    ox::ds::Vector<MString> baseTypes;      // ancestors in host form ("tovraMaterial"), direct bases first
    StringListMap acceptedTypes;            // engine input key -> host types it accepts
    StringListMap enumIds;                  // attribute long name -> enum ids as text
    StringListMap enumLabels;               // attribute long name -> enum labels
    MTypeId typeId;
    NodeCreatorFunction creator = nullptr;
    NodeInitializerFunction initializer = nullptr;
    int nodeType = 0;                       // the host's dependency-node kind for every type
    MString classification;
    MString registrantId;                   // host type name + "Shader", or empty without an override
    SurfaceOverrideCreatorFunction surfaceOverrideCreator = nullptr;
    ShadingOverrideCreatorFunction shadingOverrideCreator = nullptr;
    MString drawClassification;             // "drawdb/..." or empty without an override

    NodeTypeInfo() = default;
    NodeTypeInfo(const NodeTypeInfo&) = default;
    NodeTypeInfo& operator=(const NodeTypeInfo&) = default;
    // Copies the texts, flag, id, functions and kind; takes the base list and the
    // three maps, leaving the source's empty.
    NodeTypeInfo(NodeTypeInfo&& other) noexcept;
    NodeTypeInfo& operator=(NodeTypeInfo&& other) noexcept;
    ~NodeTypeInfo() = default;
};

// Fills acceptedTypes from the record's engine type and base types: one entry
// per connectable input declared on them. Used by the builders.
void fillAcceptedTypes(NodeTypeInfo& info);

// Host type name -> record.
using NodeTypeTable = ox::ds::HashMap<MString, NodeTypeInfo>;
using NodeTypeEntry = NodeTypeTable::Entry;

// The pristine table: every builder's record under its host type name, in the
// alphabetical order of the names. Never changes once built.
NodeTypeTable& buildNodeTypeTable();

// The registry: a copy of the pristine table made on first use. Every lookup of
// the plug-in and every initialize-time enum write goes here.
NodeTypeTable& nodeTypeTable();

// The entry of a host type name (compared by the hash of its text), or null.
NodeTypeEntry* findNodeTypeInfo(NodeTypeTable& table, const MString& mayaTypeName);
const NodeTypeEntry* findNodeTypeInfo(const NodeTypeTable& table, const MString& mayaTypeName);

// The record of a host type name, or emptyNodeTypeInfo when it is not in the table.
const NodeTypeInfo& nodeTypeInfoOrEmpty(const NodeTypeTable& table, const MString& mayaTypeName);

// One default record shared by every caller that asks for a type not in a table.
const NodeTypeInfo& emptyNodeTypeInfo();

// The type id of every registry entry, in the registry's order.
ox::ds::Vector<MTypeId>& allNodeTypeIds();

// A tight copy of allNodeTypeIds (capacity equal to its count), made once; what
// callers testing host nodes against the plug-in's ids use.
const ox::ds::Vector<MTypeId>& allNodeTypeIdArray();

} // namespace ox::tovra_maya::nodes
