// The node base and the node function sets: MPxNode, MFnDependencyNode,
// MFnDagNode and MNodeClass.
#include "scene/scene.h"

#include <maya/MDagPath.h>
#include <maya/MFnDagNode.h>
#include <maya/MFnDependencyNode.h>
#include <maya/MNodeClass.h>
#include <maya/MPlugArray.h>

#include <algorithm>

using namespace tovra_host::detail;

MPxNode::MPxNode() = default;
MPxNode::~MPxNode() = default;
void MPxNode::postConstructor() {}
MStatus MPxNode::compute(const MPlug&, MDataBlock&) { return MS::kUnknownParameter; }
MStatus MPxNode::legalConnection(const MPlug&, const MPlug&, bool, bool&) const { return MS::kUnknownParameter; }
MStatus MPxNode::setDependentsDirty(const MPlug&, MPlugArray&) { return MS::kSuccess; }
MPxNode::SchedulingType MPxNode::schedulingType() const { return kParallel; }
MObject MPxNode::thisMObject() const { return m_self; }

MTypeId MPxNode::typeId() const
{
    const NodeData* data = nodeData(m_self);
    return data ? data->type->id : MTypeId();
}

MString MPxNode::typeName() const
{
    const NodeData* data = nodeData(m_self);
    return data ? MString(data->type->name.c_str()) : MString();
}

MString MPxNode::name() const
{
    const Record* r = Access::record(m_self);
    return r ? MString(r->name.c_str()) : MString();
}

MStatus MPxNode::addAttribute(const MObject& attribute)
{
    Scene& s = scene();
    Lock lock(s.mutex);
    AttributeData* data = attributeData(attribute);
    if (!s.initializing)
        return MS::kFailure;
    if (!data || data->parent || !data->ownerType.empty())
        return MS::kInvalidParameter;
    // Names are unique within a type, long and short alike.
    for (const MObject& a : allAttributes(*s.initializing)) {
        const AttributeData* other = attributeData(a);
        if (other->longName == data->longName || other->shortName == data->shortName
            || other->longName == data->shortName || other->shortName == data->longName)
            return MS::kInvalidParameter;
    }
    data->ownerType = s.initializing->name;
    std::vector<MObject> family;
    collect(attribute, family);
    for (const MObject& a : family)
        attributeData(a)->ownerType = s.initializing->name;
    s.initializing->attributes.push_back(attribute);
    return MS::kSuccess;
}

MStatus MPxNode::attributeAffects(const MObject& whenChanges, const MObject& isAffected)
{
    Scene& s = scene();
    Lock lock(s.mutex);
    if (!s.initializing)
        return MS::kFailure;
    const AttributeData* a = attributeData(whenChanges);
    const AttributeData* b = attributeData(isAffected);
    if (!a || !b || a->ownerType != s.initializing->name || b->ownerType != s.initializing->name)
        return MS::kInvalidParameter;
    s.initializing->affects.emplace_back(whenChanges, isAffected);
    return MS::kSuccess;
}

// --- MFnDependencyNode ---------------------------------------------------------------------------------

MObject MFnDependencyNode::create(const MString& typeName, MStatus* status) { return create(typeName, MString(), status); }

MObject MFnDependencyNode::create(const MString& typeName, const MString& name, MStatus* status)
{
    checkMainThread("MFnDependencyNode::create");
    MStatus made;
    MObject node = createNodeOfType(typeName.asChar(), name.asChar(), MObject(), &made);
    if (made)
        m_object = node;
    return answer(status, made, node);
}

MString MFnDependencyNode::name(MStatus* status) const
{
    const Record* r = Access::record(m_object);
    return answer(status, r ? MS::kSuccess : MS::kInvalidParameter, MString(r ? r->name.c_str() : ""));
}

MString MFnDependencyNode::setName(const MString& name, bool, MStatus* status)
{
    checkMainThread("MFnDependencyNode::setName");
    const MStatus s = setNodeName(m_object, name.asChar());
    return answer(status, s, this->name());
}

MString MFnDependencyNode::typeName(MStatus* status) const
{
    const NodeData* data = nodeData(m_object);
    return answer(status, data ? MS::kSuccess : MS::kInvalidParameter,
        MString(data ? data->type->name.c_str() : ""));
}

MTypeId MFnDependencyNode::typeId(MStatus* status) const
{
    const NodeData* data = nodeData(m_object);
    return answer(status, data ? MS::kSuccess : MS::kInvalidParameter, data ? data->type->id : MTypeId());
}

MPxNode* MFnDependencyNode::userNode(MStatus* status) const
{
    const NodeData* data = nodeData(m_object);
    return answer(status, data && data->user ? MS::kSuccess : MS::kInvalidParameter, data ? data->user : nullptr);
}

MPlug MFnDependencyNode::findPlug(const MString& attribute, bool, MStatus* status) const
{
    const NodeData* data = nodeData(m_object);
    if (!data)
        return answer(status, MS::kInvalidParameter, MPlug());
    MObject a = findAttribute(*data, attribute.asChar());
    if (a.isNull())
        return answer(status, MS::kInvalidParameter, MPlug());
    return answer(status, MS::kSuccess, MPlug(m_object, a));
}

MPlug MFnDependencyNode::findPlug(const MObject& attribute, bool, MStatus* status) const
{
    const NodeData* data = nodeData(m_object);
    const AttributeData* a = attributeData(attribute);
    if (!data || !a || findAttribute(*data, a->longName) != attribute)
        return answer(status, MS::kInvalidParameter, MPlug());
    return answer(status, MS::kSuccess, MPlug(m_object, attribute));
}

bool MFnDependencyNode::hasAttribute(const MString& name, MStatus* status) const
{
    const NodeData* data = nodeData(m_object);
    if (!data)
        return answer(status, MS::kInvalidParameter, false);
    return answer(status, MS::kSuccess, !findAttribute(*data, name.asChar()).isNull());
}

MObject MFnDependencyNode::attribute(const MString& name, MStatus* status) const
{
    const NodeData* data = nodeData(m_object);
    MObject a = data ? findAttribute(*data, name.asChar()) : MObject();
    return answer(status, a.isNull() ? MS::kInvalidParameter : MS::kSuccess, a);
}

unsigned int MFnDependencyNode::attributeCount(MStatus* status) const
{
    const NodeData* data = nodeData(m_object);
    return answer(status, data ? MS::kSuccess : MS::kInvalidParameter,
        data ? static_cast<unsigned int>(allAttributes(*data).size()) : 0u);
}

MObject MFnDependencyNode::attribute(unsigned int index, MStatus* status) const
{
    const NodeData* data = nodeData(m_object);
    if (!data)
        return answer(status, MS::kInvalidParameter, MObject());
    const std::vector<MObject> all = allAttributes(*data);
    if (index >= all.size())
        return answer(status, MS::kInvalidParameter, MObject());
    return answer(status, MS::kSuccess, all[index]);
}

MStatus MFnDependencyNode::setIcon(const MString& fileName)
{
    NodeData* data = nodeData(m_object);
    if (!data)
        return MS::kInvalidParameter;
    data->icon = fileName.asChar();
    return MS::kSuccess;
}

MString MFnDependencyNode::icon(MStatus* status) const
{
    const NodeData* data = nodeData(m_object);
    return answer(status, data ? MS::kSuccess : MS::kInvalidParameter, MString(data ? data->icon.c_str() : ""));
}

// --- MFnDagNode ------------------------------------------------------------------------------------------

MFnDagNode::MFnDagNode(const MObject& object, MStatus* status)
{
    const MStatus s = setObject(object);
    if (status)
        *status = s;
}

MFnDagNode::MFnDagNode(const MDagPath& path, MStatus* status)
{
    const MStatus s = setObject(path);
    if (status)
        *status = s;
}

MFn::Type MFnDagNode::type() const { return MFn::kDagNode; }

MStatus MFnDagNode::setObject(const MObject& object)
{
    // Mesh geometry outside the DAG (smoothed meshes, mesh data) is attached without a path.
    if (!object.isNull() && !nodeData(object) && meshOf(object)) {
        m_object = object;
        m_path = MDagPath();
        return MS::kSuccess;
    }
    if (object.isNull() || !object.hasFn(MFn::kDagNode))
        return MS::kInvalidParameter;
    m_object = object;
    MDagPath::getAPathTo(object, m_path);
    return MS::kSuccess;
}

MStatus MFnDagNode::setObject(const MDagPath& path)
{
    const MStatus s = setObject(path.node());
    if (s)
        m_path = path;
    return s;
}

bool MFnDagNode::isIntermediateObject(MStatus* status) const
{
    const NodeData* data = nodeData(m_object);
    bool flagged = false;
    if (data) {
        MStatus found;
        const MPlug plug = MFnDependencyNode(m_object).findPlug("intermediateObject", true, &found);
        if (found)
            plug.getValue(flagged);
    }
    return answer(status, data ? MS::kSuccess : MS::kInvalidParameter, data && (data->intermediate || flagged));
}

unsigned int MFnDagNode::parentCount(MStatus* status) const
{
    const NodeData* data = nodeData(m_object);
    return answer(status, data ? MS::kSuccess : MS::kInvalidParameter,
        data ? static_cast<unsigned int>(data->parents.size()) : 0u);
}

MObject MFnDagNode::parent(unsigned int index, MStatus* status) const
{
    const NodeData* data = nodeData(m_object);
    if (!data || index >= data->parents.size())
        return answer(status, MS::kInvalidParameter, MObject());
    return answer(status, MS::kSuccess, wrap(data->parents[index]));
}

unsigned int MFnDagNode::childCount(MStatus* status) const
{
    const NodeData* data = nodeData(m_object);
    return countOf(data ? &data->children : nullptr, status);
}

MObject MFnDagNode::child(unsigned int index, MStatus* status) const
{
    const NodeData* data = nodeData(m_object);
    return objectAt(data ? &data->children : nullptr, index, status);
}

bool MFnDagNode::isInstanced(bool indirect, MStatus* status) const
{
    const NodeData* data = nodeData(m_object);
    if (!data)
        return answer(status, MS::kInvalidParameter, false);
    if (!indirect)
        return answer(status, MS::kSuccess, data->parents.size() > 1);
    Lock lock(scene().mutex);
    return answer(status, MS::kSuccess, data->pathCount > 1);
}

MString MFnDagNode::fullPathName(MStatus* status) const { return m_path.fullPathName(status); }
MString MFnDagNode::partialPathName(MStatus* status) const { return m_path.partialPathName(status); }

MStatus MFnDagNode::getPath(MDagPath& path) const
{
    path = m_path;
    return m_path.isValid() ? MS::kSuccess : MS::kFailure;
}

MDagPath MFnDagNode::dagPath(MStatus* status) const
{
    return answer(status, m_path.isValid() ? MS::kSuccess : MS::kFailure, m_path);
}

// --- MNodeClass ------------------------------------------------------------------------------------------

MNodeClass::MNodeClass(const MString& typeName) : m_typeName(typeName) {}

MNodeClass::MNodeClass(const MTypeId& typeId)
{
    if (auto type = findType(typeId))
        m_typeName = type->name.c_str();
}

MString MNodeClass::typeName(MStatus* status) const
{
    const bool known = findType(m_typeName.asChar()) != nullptr;
    return answer(status, known ? MS::kSuccess : MS::kFailure, known ? m_typeName : MString());
}

MTypeId MNodeClass::typeId(MStatus* status) const
{
    auto type = findType(m_typeName.asChar());
    return answer(status, type ? MS::kSuccess : MS::kFailure, type ? type->id : MTypeId());
}

MString MNodeClass::classification(MStatus* status) const
{
    auto type = findType(m_typeName.asChar());
    return answer(status, type ? MS::kSuccess : MS::kFailure, MString(type ? type->classification.c_str() : ""));
}

bool MNodeClass::hasAttribute(const MString& name, MStatus* status) const
{
    auto type = findType(m_typeName.asChar());
    if (!type)
        return answer(status, MS::kFailure, false);
    return answer(status, MS::kSuccess, !findAttribute(*type, name.asChar()).isNull());
}

MObject MNodeClass::attribute(const MString& name, MStatus* status) const
{
    auto type = findType(m_typeName.asChar());
    MObject a = type ? findAttribute(*type, name.asChar()) : MObject();
    return answer(status, a.isNull() ? MS::kFailure : MS::kSuccess, a);
}

unsigned int MNodeClass::attributeCount(MStatus* status) const
{
    auto type = findType(m_typeName.asChar());
    return answer(status, type ? MS::kSuccess : MS::kFailure,
        type ? static_cast<unsigned int>(allAttributes(*type).size()) : 0u);
}

MObject MNodeClass::attribute(unsigned int index, MStatus* status) const
{
    auto type = findType(m_typeName.asChar());
    if (!type)
        return answer(status, MS::kFailure, MObject());
    const std::vector<MObject> all = allAttributes(*type);
    if (index >= all.size())
        return answer(status, MS::kInvalidParameter, MObject());
    return answer(status, MS::kSuccess, all[index]);
}

MStatus MNodeClass::addExtensionAttribute(const MObject& attribute) const
{
    checkMainThread("MNodeClass::addExtensionAttribute");
    auto type = findType(m_typeName.asChar());
    AttributeData* data = attributeData(attribute);
    if (auto failure = tovra_host::takeInjectedFailure("MNodeClass::addExtensionAttribute",
            data ? data->longName : std::string()))
        return *failure;
    if (!type || !data || data->parent || !data->ownerType.empty())
        return MS::kInvalidParameter;
    {
        Lock lock(scene().mutex);
        // A name already on the type (its own or an extension) is refused: adding
        // the same extension twice is a plug-in fault, not a second attribute.
        for (const MObject& a : allAttributes(*type)) {
            const AttributeData* other = attributeData(a);
            if (other->longName == data->longName || other->shortName == data->shortName)
                return MS::kFailure;
        }
        std::vector<MObject> family;
        collect(attribute, family);
        for (const MObject& a : family)
            attributeData(a)->ownerType = type->name;
        type->extensions.push_back(attribute);
    }
    ledgerAdd(tovra_host::LedgerEntry::Kind::ExtensionAttribute, type->name + "." + data->longName);
    return MS::kSuccess;
}

MStatus MNodeClass::removeExtensionAttribute(const MObject& attribute) const
{
    checkMainThread("MNodeClass::removeExtensionAttribute");
    auto type = findType(m_typeName.asChar());
    AttributeData* data = attributeData(attribute);
    if (!type || !data)
        return MS::kInvalidParameter;
    {
        Lock lock(scene().mutex);
        auto it = std::find(type->extensions.begin(), type->extensions.end(), attribute);
        if (it == type->extensions.end())
            return MS::kFailure;
        type->extensions.erase(it);
        std::vector<MObject> family;
        collect(attribute, family);
        for (const MObject& a : family)
            attributeData(a)->ownerType.clear();
    }
    ledgerRemove(tovra_host::LedgerEntry::Kind::ExtensionAttribute, type->name + "." + data->longName);
    return MS::kSuccess;
}
