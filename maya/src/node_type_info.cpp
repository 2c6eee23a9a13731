// Node-type record semantics and the registry functions.

#include "src/node_type_info.h"

namespace ox::tovra_maya::nodes {

// Moves node-type records and looks them up by host type name. The name lookups work on whichever
// table the caller passes: they hash the name, scan one bucket and, where a reference is wanted,
// fall back to a shared empty record. The id lists read the registry instead, are gathered on
// first use and then kept, so once they hold ids, an entry added to the registry later does not
// show up in them.
NodeTypeInfo::NodeTypeInfo(NodeTypeInfo&& other) noexcept
    : engineTypeName(other.engineTypeName),
      mayaTypeName(other.mayaTypeName),
      deprecated(other.deprecated),
      baseTypes(std::move(other.baseTypes)),
      acceptedTypes(std::move(other.acceptedTypes)),
      enumIds(std::move(other.enumIds)),
      enumLabels(std::move(other.enumLabels)),
      typeId(other.typeId),
      creator(other.creator),
      initializer(other.initializer),
      nodeType(other.nodeType),
      classification(other.classification),
      registrantId(other.registrantId),
      surfaceOverrideCreator(other.surfaceOverrideCreator),
      shadingOverrideCreator(other.shadingOverrideCreator),
      drawClassification(other.drawClassification)
{
}

NodeTypeInfo& NodeTypeInfo::operator=(NodeTypeInfo&& other) noexcept
{
    // Neither move operation is defaulted, so a new field of the record must be added to both by
    // hand; left out here, it would keep the target's old value.
    if (this == &other)
        return *this;
    engineTypeName = other.engineTypeName;
    mayaTypeName = other.mayaTypeName;
    deprecated = other.deprecated;
    // Vector and HashMap assign by value: the moved-from source is left empty.
    baseTypes = std::move(other.baseTypes);
    acceptedTypes = std::move(other.acceptedTypes);
    enumIds = std::move(other.enumIds);
    enumLabels = std::move(other.enumLabels);
    typeId = other.typeId;
    creator = other.creator;
    initializer = other.initializer;
    nodeType = other.nodeType;
    classification = other.classification;
    registrantId = other.registrantId;
    surfaceOverrideCreator = other.surfaceOverrideCreator;
    shadingOverrideCreator = other.shadingOverrideCreator;
    drawClassification = other.drawClassification;
    return *this;
}

NodeTypeTable& nodeTypeTable()
{
    // buildNodeTypeTable returns a reference, so this copies the table, and enum texts written to
    // the registry later leave the pristine one unchanged.
    static NodeTypeTable registry(buildNodeTypeTable());
    return registry;
}

namespace {

// The first entry of the name's bucket with the name's hash: names compare by
// the hash of their text, as everywhere in the table.
template <class Table, class EntryT>
EntryT* findIn(Table& table, const MString& mayaTypeName)
{
    const u64 h = NodeTypeTable::keyHash(mayaTypeName);
    // Entries with different hashes can share a bucket, so the full hash is still compared for
    // each of them.
    for (EntryT& e : table.bucket(NodeTypeTable::bucketIndex(h)))
        if (e.hash == h)
            return &e;
    return nullptr;
}

} // namespace

NodeTypeEntry* findNodeTypeInfo(NodeTypeTable& table, const MString& mayaTypeName)
{
    return findIn<NodeTypeTable, NodeTypeEntry>(table, mayaTypeName);
}

const NodeTypeEntry* findNodeTypeInfo(const NodeTypeTable& table, const MString& mayaTypeName)
{
    return findIn<const NodeTypeTable, const NodeTypeEntry>(table, mayaTypeName);
}

const NodeTypeInfo& emptyNodeTypeInfo()
{
    static const NodeTypeInfo empty;
    return empty;
}

const NodeTypeInfo& nodeTypeInfoOrEmpty(const NodeTypeTable& table, const MString& mayaTypeName)
{
    const NodeTypeEntry* e = findNodeTypeInfo(table, mayaTypeName);
    // The reference points into the table's own entry, so it is good only while that entry stays
    // in place.
    return e ? e->value : emptyNodeTypeInfo();
}

ox::ds::Vector<MTypeId>& allNodeTypeIds()
{
    NodeTypeTable& registry = nodeTypeTable();
    static ox::ds::Vector<MTypeId> ids;
    // Being empty doubles as the mark for not yet filled.
    if (!ids.empty())
        return ids;
    ox::ds::Vector<MString> names;
    for (const NodeTypeEntry& e : registry)
        names.push_back(e.key);
    for (const MString& name : names)
        ids.push_back(nodeTypeInfoOrEmpty(registry, name).typeId);
    return ids;
}

const ox::ds::Vector<MTypeId>& allNodeTypeIdArray()
{
    static const ox::ds::Vector<MTypeId> array(allNodeTypeIds());
    return array;
}

} // namespace ox::tovra_maya::nodes
