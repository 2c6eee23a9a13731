// Nodes, attributes, plugs, paths and walks. The graph itself comes with the
// host's scene; until then these answer as on an empty scene.
#include "detail.h"
#include "host_state.h"

#include <maya/MArgDatabase.h>
#include <maya/MArrayDataHandle.h>
#include <maya/MDGModifier.h>
#include <maya/MDagModifier.h>
#include <maya/MDagPath.h>
#include <maya/MDagPathArray.h>
#include <maya/MDataBlock.h>
#include <maya/MDataHandle.h>
#include <maya/MFnAttribute.h>
#include <maya/MFnCompoundAttribute.h>
#include <maya/MFnDagNode.h>
#include <maya/MFnDependencyNode.h>
#include <maya/MFnEnumAttribute.h>
#include <maya/MFnMessageAttribute.h>
#include <maya/MFnNumericAttribute.h>
#include <maya/MFnNumericData.h>
#include <maya/MFnStringData.h>
#include <maya/MFnTypedAttribute.h>
#include <maya/MImage.h>
#include <maya/MItDag.h>
#include <maya/MItDependencyGraph.h>
#include <maya/MItDependencyNodes.h>
#include <maya/MNodeClass.h>
#include <maya/MPlug.h>
#include <maya/MPlugArray.h>
#include <maya/MPxNode.h>
#include <maya/MSelectionList.h>
#include <maya/MSyntax.h>

namespace {

template <typename T>
T none(MStatus* status, T value = T())
{
    if (status)
        *status = MS::kNotImplemented;
    return value;
}

MStatus notYet() { return MS::kNotImplemented; }

} // namespace

// --- MPlug --------------------------------------------------------------------------------

MPlug::MPlug(const MObject& node, const MObject& attribute) : m_node(node), m_attribute(attribute) {}

bool MPlug::isNull(MStatus* status) const
{
    if (status)
        *status = MS::kSuccess;
    return m_node.isNull() || m_attribute.isNull();
}

MObject MPlug::node(MStatus* status) const
{
    if (status)
        *status = MS::kSuccess;
    return m_node;
}

MObject MPlug::attribute(MStatus* status) const
{
    if (status)
        *status = MS::kSuccess;
    return m_attribute;
}

MString MPlug::name(MStatus* status) const { return none<MString>(status); }
MString MPlug::partialName(bool, bool, bool, bool, bool, bool, MStatus* status) const { return none<MString>(status); }
bool MPlug::connectedTo(MPlugArray& array, bool, bool, MStatus* status) const
{
    array.clear();
    return none<bool>(status, false);
}
bool MPlug::isConnected(MStatus* status) const { return none<bool>(status, false); }
bool MPlug::isDestination(MStatus* status) const { return none<bool>(status, false); }
bool MPlug::isSource(MStatus* status) const { return none<bool>(status, false); }
bool MPlug::isArray(MStatus* status) const { return none<bool>(status, false); }
bool MPlug::isElement(MStatus* status) const { return none<bool>(status, false); }
bool MPlug::isCompound(MStatus* status) const { return none<bool>(status, false); }
bool MPlug::isChild(MStatus* status) const { return none<bool>(status, false); }
unsigned int MPlug::numElements(MStatus* status) const { return none<unsigned int>(status); }
unsigned int MPlug::numChildren(MStatus* status) const { return none<unsigned int>(status); }
unsigned int MPlug::logicalIndex(MStatus* status) const { return none<unsigned int>(status); }
MPlug MPlug::elementByLogicalIndex(unsigned int, MStatus* status) const { return none<MPlug>(status); }
MPlug MPlug::elementByPhysicalIndex(unsigned int, MStatus* status) const { return none<MPlug>(status); }
MPlug MPlug::child(unsigned int, MStatus* status) const { return none<MPlug>(status); }
MPlug MPlug::child(const MObject&, MStatus* status) const { return none<MPlug>(status); }
MPlug MPlug::parent(MStatus* status) const { return none<MPlug>(status); }
MPlug MPlug::array(MStatus* status) const { return none<MPlug>(status); }

MStatus MPlug::getValue(bool&) const { return notYet(); }
MStatus MPlug::getValue(char&) const { return notYet(); }
MStatus MPlug::getValue(short&) const { return notYet(); }
MStatus MPlug::getValue(int&) const { return notYet(); }
MStatus MPlug::getValue(float&) const { return notYet(); }
MStatus MPlug::getValue(double&) const { return notYet(); }
MStatus MPlug::getValue(MString&) const { return notYet(); }
MStatus MPlug::getValue(MObject&) const { return notYet(); }
MStatus MPlug::setValue(bool) { return notYet(); }
MStatus MPlug::setValue(char) { return notYet(); }
MStatus MPlug::setValue(short) { return notYet(); }
MStatus MPlug::setValue(int) { return notYet(); }
MStatus MPlug::setValue(float) { return notYet(); }
MStatus MPlug::setValue(double) { return notYet(); }
MStatus MPlug::setValue(const MString&) { return notYet(); }
MStatus MPlug::setValue(const char* value) { return setValue(MString(value)); }
MStatus MPlug::setValue(const MObject&) { return notYet(); }

bool MPlug::asBool(MStatus* status) const { return none<bool>(status, false); }
int MPlug::asInt(MStatus* status) const { return none<int>(status); }
short MPlug::asShort(MStatus* status) const { return none<short>(status); }
float MPlug::asFloat(MStatus* status) const { return none<float>(status); }
double MPlug::asDouble(MStatus* status) const { return none<double>(status); }
MString MPlug::asString(MStatus* status) const { return none<MString>(status); }
MObject MPlug::asMObject(MStatus* status) const { return none<MObject>(status); }
MDataHandle MPlug::asMDataHandle(MStatus* status) const { return none<MDataHandle>(status); }
MStatus MPlug::setMDataHandle(MDataHandle) { return notYet(); }

bool MPlug::operator==(const MPlug& other) const
{
    return m_node == other.m_node && m_attribute == other.m_attribute && m_indices == other.m_indices;
}

// --- Data handles and blocks ------------------------------------------------------------------

MDataHandle::MDataHandle() : m_value(std::make_shared<tovra_host::detail::DataValue>()) {}

MObject MDataHandle::attribute() { return MObject(); }
bool& MDataHandle::asBool() const { return m_value->u.b; }
char& MDataHandle::asChar() const { return m_value->u.c; }
short& MDataHandle::asShort() const { return m_value->u.s[0]; }
short2& MDataHandle::asShort2() const { return reinterpret_cast<short2&>(m_value->u.s); }
short3& MDataHandle::asShort3() const { return m_value->u.s; }
int& MDataHandle::asInt() const { return m_value->u.i[0]; }
int2& MDataHandle::asInt2() const { return reinterpret_cast<int2&>(m_value->u.i); }
int3& MDataHandle::asInt3() const { return m_value->u.i; }
std::int64_t& MDataHandle::asInt64() const { return m_value->u.l; }
float& MDataHandle::asFloat() const { return m_value->u.f[0]; }
float2& MDataHandle::asFloat2() const { return reinterpret_cast<float2&>(m_value->u.f); }
float3& MDataHandle::asFloat3() const { return m_value->u.f; }
double& MDataHandle::asDouble() const { return m_value->u.d[0]; }
double2& MDataHandle::asDouble2() const { return reinterpret_cast<double2&>(m_value->u.d); }
double3& MDataHandle::asDouble3() const { return reinterpret_cast<double3&>(m_value->u.d); }
MFloatVector MDataHandle::asFloatVector() const { return MFloatVector(m_value->u.f[0], m_value->u.f[1], m_value->u.f[2]); }
MString MDataHandle::asString() const { return MString(m_value->text.c_str()); }
MObject MDataHandle::data() const { return m_value->data; }
void MDataHandle::setBool(bool v) { m_value->u.b = v; }
void MDataHandle::setChar(char v) { m_value->u.c = v; }
void MDataHandle::setShort(short v) { m_value->u.s[0] = v; }
void MDataHandle::set2Short(short x, short y) { m_value->u.s[0] = x; m_value->u.s[1] = y; }
void MDataHandle::set3Short(short x, short y, short z) { set2Short(x, y); m_value->u.s[2] = z; }
void MDataHandle::setInt(int v) { m_value->u.i[0] = v; }
void MDataHandle::set2Int(int x, int y) { m_value->u.i[0] = x; m_value->u.i[1] = y; }
void MDataHandle::set3Int(int x, int y, int z) { set2Int(x, y); m_value->u.i[2] = z; }
void MDataHandle::setInt64(std::int64_t v) { m_value->u.l = v; }
void MDataHandle::setFloat(float v) { m_value->u.f[0] = v; }
void MDataHandle::set2Float(float x, float y) { m_value->u.f[0] = x; m_value->u.f[1] = y; }
void MDataHandle::set3Float(float x, float y, float z) { set2Float(x, y); m_value->u.f[2] = z; }
void MDataHandle::setDouble(double v) { m_value->u.d[0] = v; }
void MDataHandle::set2Double(double x, double y) { m_value->u.d[0] = x; m_value->u.d[1] = y; }
void MDataHandle::set3Double(double x, double y, double z) { set2Double(x, y); m_value->u.d[2] = z; }
void MDataHandle::setString(const MString& v) { m_value->text = v.asChar(); }
MStatus MDataHandle::setMObject(const MObject& data)
{
    m_value->data = data;
    return MS::kSuccess;
}
void MDataHandle::setClean() {}

MArrayDataHandle::MArrayDataHandle() : m_data(std::make_shared<tovra_host::detail::ArrayData>()) {}

unsigned int MArrayDataHandle::elementCount(MStatus* status)
{
    if (status)
        *status = MS::kSuccess;
    return static_cast<unsigned int>(m_data->elements.size());
}

unsigned int MArrayDataHandle::elementIndex(MStatus* status)
{
    if (m_cursor >= m_data->logicalIndices.size())
        return none<unsigned int>(status);
    if (status)
        *status = MS::kSuccess;
    return m_data->logicalIndices[m_cursor];
}

MStatus MArrayDataHandle::jumpToElement(unsigned int logicalIndex)
{
    for (unsigned int i = 0; i < m_data->logicalIndices.size(); ++i)
        if (m_data->logicalIndices[i] == logicalIndex) {
            m_cursor = i;
            return MS::kSuccess;
        }
    return MS::kInvalidParameter;
}

MStatus MArrayDataHandle::jumpToArrayElement(unsigned int physicalIndex)
{
    if (physicalIndex >= m_data->elements.size())
        return MS::kInvalidParameter;
    m_cursor = physicalIndex;
    return MS::kSuccess;
}

MStatus MArrayDataHandle::next()
{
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
        return none<MDataHandle>(status);
    if (status)
        *status = MS::kSuccess;
    return m_data->elements[m_cursor];
}

MDataHandle MArrayDataHandle::outputValue(MStatus* status) { return inputValue(status); }
MStatus MArrayDataHandle::setClean() { return MS::kSuccess; }

MDataHandle MDataBlock::inputValue(const MPlug&, MStatus* status) { return none<MDataHandle>(status); }
MDataHandle MDataBlock::inputValue(const MObject&, MStatus* status) { return none<MDataHandle>(status); }
MDataHandle MDataBlock::outputValue(const MPlug&, MStatus* status) { return none<MDataHandle>(status); }
MDataHandle MDataBlock::outputValue(const MObject&, MStatus* status) { return none<MDataHandle>(status); }
MArrayDataHandle MDataBlock::inputArrayValue(const MPlug&, MStatus* status) { return none<MArrayDataHandle>(status); }
MArrayDataHandle MDataBlock::inputArrayValue(const MObject&, MStatus* status)
{
    return none<MArrayDataHandle>(status);
}
MArrayDataHandle MDataBlock::outputArrayValue(const MPlug&, MStatus* status) { return none<MArrayDataHandle>(status); }
MArrayDataHandle MDataBlock::outputArrayValue(const MObject&, MStatus* status)
{
    return none<MArrayDataHandle>(status);
}
MStatus MDataBlock::setClean(const MPlug&) { return notYet(); }
MStatus MDataBlock::setClean(const MObject&) { return notYet(); }

// --- MPxNode -----------------------------------------------------------------------------------

MPxNode::MPxNode() = default;
MPxNode::~MPxNode() = default;
void MPxNode::postConstructor() {}
MStatus MPxNode::compute(const MPlug&, MDataBlock&) { return MS::kUnknownParameter; }

MStatus MPxNode::legalConnection(const MPlug&, const MPlug&, bool, bool&) const { return MS::kUnknownParameter; }
MStatus MPxNode::setDependentsDirty(const MPlug&, MPlugArray&) { return MS::kSuccess; }
MPxNode::SchedulingType MPxNode::schedulingType() const { return kParallel; }
MObject MPxNode::thisMObject() const { return m_self; }
MTypeId MPxNode::typeId() const { return MTypeId(); }
MString MPxNode::typeName() const { return MString(); }
MString MPxNode::name() const { return MString(); }
MStatus MPxNode::addAttribute(const MObject&) { return notYet(); }
MStatus MPxNode::attributeAffects(const MObject&, const MObject&) { return notYet(); }

// --- Function sets ----------------------------------------------------------------------------

MFnBase::~MFnBase() = default;
MFn::Type MFnBase::type() const { return MFn::kBase; }
bool MFnBase::hasObj(MFn::Type type) const { return m_object.hasFn(type); }
bool MFnBase::hasObj(const MObject& object) const { return !object.isNull() && object.hasFn(type()); }

MObject MFnBase::object(MStatus* status) const
{
    if (status)
        *status = m_object.isNull() ? MS::kInvalidParameter : MS::kSuccess;
    return m_object;
}

MStatus MFnBase::setObject(const MObject& object)
{
    if (!hasObj(object))
        return MS::kInvalidParameter;
    m_object = object;
    return MS::kSuccess;
}

namespace {

// Binds a function set of a derived kind; the object must support it.
template <typename Fn>
MStatus bind(Fn& fn, const MObject& object, MStatus* status)
{
    const MStatus s = fn.setObject(object);
    if (status)
        *status = s;
    return s;
}

} // namespace

#define TOVRA_FN_BINDING(Class, Kind)                                                                     \
    Class::Class(const MObject& object, MStatus* status) { bind(*this, object, status); }               \
    MFn::Type Class::type() const { return Kind; }                                                      \
    MStatus Class::setObject(const MObject& object)                                                     \
    {                                                                                                    \
        if (object.isNull() || !object.hasFn(Kind))                                                     \
            return MS::kInvalidParameter;                                                                \
        m_object = object;                                                                               \
        return MS::kSuccess;                                                                             \
    }

TOVRA_FN_BINDING(MFnDependencyNode, MFn::kDependencyNode)
TOVRA_FN_BINDING(MFnDagNode, MFn::kDagNode)
TOVRA_FN_BINDING(MFnAttribute, MFn::kAttribute)
TOVRA_FN_BINDING(MFnNumericAttribute, MFn::kNumericAttribute)
TOVRA_FN_BINDING(MFnTypedAttribute, MFn::kTypedAttribute)
TOVRA_FN_BINDING(MFnEnumAttribute, MFn::kEnumAttribute)
TOVRA_FN_BINDING(MFnMessageAttribute, MFn::kMessageAttribute)
TOVRA_FN_BINDING(MFnCompoundAttribute, MFn::kCompoundAttribute)
TOVRA_FN_BINDING(MFnNumericData, MFn::kNumericData)
TOVRA_FN_BINDING(MFnStringData, MFn::kStringData)

#undef TOVRA_FN_BINDING

MObject MFnDependencyNode::create(const MString&, MStatus* status) { return none<MObject>(status); }
MObject MFnDependencyNode::create(const MString&, const MString&, MStatus* status) { return none<MObject>(status); }
MString MFnDependencyNode::name(MStatus* status) const { return none<MString>(status); }
MString MFnDependencyNode::setName(const MString&, bool, MStatus* status) { return none<MString>(status); }
MString MFnDependencyNode::typeName(MStatus* status) const { return none<MString>(status); }
MTypeId MFnDependencyNode::typeId(MStatus* status) const { return none<MTypeId>(status); }
MPxNode* MFnDependencyNode::userNode(MStatus* status) const { return none<MPxNode*>(status, nullptr); }
MPlug MFnDependencyNode::findPlug(const MString&, bool, MStatus* status) const { return none<MPlug>(status); }
MPlug MFnDependencyNode::findPlug(const MObject&, bool, MStatus* status) const { return none<MPlug>(status); }
bool MFnDependencyNode::hasAttribute(const MString&, MStatus* status) const { return none<bool>(status, false); }
MObject MFnDependencyNode::attribute(const MString&, MStatus* status) const { return none<MObject>(status); }
unsigned int MFnDependencyNode::attributeCount(MStatus* status) const { return none<unsigned int>(status); }
MObject MFnDependencyNode::attribute(unsigned int, MStatus* status) const { return none<MObject>(status); }
MStatus MFnDependencyNode::setIcon(const MString&) { return notYet(); }
MString MFnDependencyNode::icon(MStatus* status) const { return none<MString>(status); }

MFnDagNode::MFnDagNode(const MDagPath& path, MStatus* status)
{
    const MStatus s = setObject(path);
    if (status)
        *status = s;
}

MStatus MFnDagNode::setObject(const MDagPath& path)
{
    const MStatus s = setObject(path.node());
    if (s)
        m_path = path;
    return s;
}

bool MFnDagNode::isIntermediateObject(MStatus* status) const { return none<bool>(status, false); }
unsigned int MFnDagNode::parentCount(MStatus* status) const { return none<unsigned int>(status); }
MObject MFnDagNode::parent(unsigned int, MStatus* status) const { return none<MObject>(status); }
unsigned int MFnDagNode::childCount(MStatus* status) const { return none<unsigned int>(status); }
MObject MFnDagNode::child(unsigned int, MStatus* status) const { return none<MObject>(status); }
bool MFnDagNode::isInstanced(bool, MStatus* status) const { return none<bool>(status, false); }
MString MFnDagNode::fullPathName(MStatus* status) const { return none<MString>(status); }
MString MFnDagNode::partialPathName(MStatus* status) const { return none<MString>(status); }
MStatus MFnDagNode::getPath(MDagPath& path) const
{
    path = m_path;
    return m_path.isValid() ? MS::kSuccess : MS::kNotImplemented;
}
MDagPath MFnDagNode::dagPath(MStatus* status) const
{
    if (status)
        *status = m_path.isValid() ? MS::kSuccess : MS::kNotImplemented;
    return m_path;
}

MString MFnAttribute::name(MStatus* status) const { return none<MString>(status); }
MString MFnAttribute::shortName(MStatus* status) const { return none<MString>(status); }
MString MFnAttribute::niceNameOverride(MStatus* status) const { return none<MString>(status); }
MObject MFnAttribute::parent(MStatus* status) const { return none<MObject>(status); }
MStatus MFnAttribute::setNiceNameOverride(const MString&) { return notYet(); }
MStatus MFnAttribute::setKeyable(bool) { return notYet(); }
MStatus MFnAttribute::setStorable(bool) { return notYet(); }
MStatus MFnAttribute::setWritable(bool) { return notYet(); }
MStatus MFnAttribute::setReadable(bool) { return notYet(); }
MStatus MFnAttribute::setConnectable(bool) { return notYet(); }
MStatus MFnAttribute::setHidden(bool) { return notYet(); }
MStatus MFnAttribute::setArray(bool) { return notYet(); }
MStatus MFnAttribute::setIndexMatters(bool) { return notYet(); }
MStatus MFnAttribute::setUsedAsColor(bool) { return notYet(); }
MStatus MFnAttribute::setAffectsAppearance(bool) { return notYet(); }
MStatus MFnAttribute::setDisconnectBehavior(DisconnectBehavior) { return notYet(); }
bool MFnAttribute::isKeyable(MStatus* status) const { return none<bool>(status, false); }
bool MFnAttribute::isStorable(MStatus* status) const { return none<bool>(status, false); }
bool MFnAttribute::isWritable(MStatus* status) const { return none<bool>(status, false); }
bool MFnAttribute::isReadable(MStatus* status) const { return none<bool>(status, false); }
bool MFnAttribute::isConnectable(MStatus* status) const { return none<bool>(status, false); }
bool MFnAttribute::isHidden(MStatus* status) const { return none<bool>(status, false); }
bool MFnAttribute::isArray(MStatus* status) const { return none<bool>(status, false); }
bool MFnAttribute::isIndexMatters(MStatus* status) const { return none<bool>(status, false); }
bool MFnAttribute::isUsedAsColor(MStatus* status) const { return none<bool>(status, false); }
bool MFnAttribute::isAffectsAppearance(MStatus* status) const { return none<bool>(status, false); }
MFnAttribute::DisconnectBehavior MFnAttribute::disconnectBehavior(MStatus* status) const
{
    return none<DisconnectBehavior>(status, kNothing);
}

MObject MFnNumericAttribute::create(const MString&, const MString&, MFnNumericData::Type, double, MStatus* status)
{
    return none<MObject>(status);
}
MObject MFnNumericAttribute::createColor(const MString&, const MString&, MStatus* status)
{
    return none<MObject>(status);
}
MObject MFnNumericAttribute::createPoint(const MString&, const MString&, MStatus* status)
{
    return none<MObject>(status);
}
MFnNumericData::Type MFnNumericAttribute::unitType(MStatus* status) const
{
    return none<MFnNumericData::Type>(status, MFnNumericData::kInvalid);
}
MObject MFnNumericAttribute::child(unsigned int, MStatus* status) const { return none<MObject>(status); }
MStatus MFnNumericAttribute::setDefault(bool) { return notYet(); }
MStatus MFnNumericAttribute::setDefault(int) { return notYet(); }
MStatus MFnNumericAttribute::setDefault(float) { return notYet(); }
MStatus MFnNumericAttribute::setDefault(double) { return notYet(); }
MStatus MFnNumericAttribute::setDefault(int, int) { return notYet(); }
MStatus MFnNumericAttribute::setDefault(float, float) { return notYet(); }
MStatus MFnNumericAttribute::setDefault(double, double) { return notYet(); }
MStatus MFnNumericAttribute::setDefault(int, int, int) { return notYet(); }
MStatus MFnNumericAttribute::setDefault(float, float, float) { return notYet(); }
MStatus MFnNumericAttribute::setDefault(double, double, double) { return notYet(); }
MStatus MFnNumericAttribute::setDefault(double, double, double, double) { return notYet(); }
MStatus MFnNumericAttribute::setMin(double) { return notYet(); }
MStatus MFnNumericAttribute::setMax(double) { return notYet(); }
MStatus MFnNumericAttribute::setSoftMin(double) { return notYet(); }
MStatus MFnNumericAttribute::setSoftMax(double) { return notYet(); }
MStatus MFnNumericAttribute::setMin(double, double, double) { return notYet(); }
MStatus MFnNumericAttribute::setMax(double, double, double) { return notYet(); }
bool MFnNumericAttribute::hasMin(MStatus* status) const { return none<bool>(status, false); }
bool MFnNumericAttribute::hasMax(MStatus* status) const { return none<bool>(status, false); }
bool MFnNumericAttribute::hasSoftMin(MStatus* status) const { return none<bool>(status, false); }
bool MFnNumericAttribute::hasSoftMax(MStatus* status) const { return none<bool>(status, false); }
MStatus MFnNumericAttribute::getMin(double&) const { return notYet(); }
MStatus MFnNumericAttribute::getMax(double&) const { return notYet(); }
MStatus MFnNumericAttribute::getSoftMin(double&) const { return notYet(); }
MStatus MFnNumericAttribute::getSoftMax(double&) const { return notYet(); }
MStatus MFnNumericAttribute::getDefault(bool&) const { return notYet(); }
MStatus MFnNumericAttribute::getDefault(int&) const { return notYet(); }
MStatus MFnNumericAttribute::getDefault(float&) const { return notYet(); }
MStatus MFnNumericAttribute::getDefault(double&) const { return notYet(); }
MStatus MFnNumericAttribute::getDefault(double&, double&) const { return notYet(); }
MStatus MFnNumericAttribute::getDefault(double&, double&, double&) const { return notYet(); }
MStatus MFnNumericAttribute::getDefault(double&, double&, double&, double&) const { return notYet(); }

MObject MFnTypedAttribute::create(const MString&, const MString&, MFnData::Type, const MObject&, MStatus* status)
{
    return none<MObject>(status);
}
MFnData::Type MFnTypedAttribute::attrType(MStatus* status) const { return none<MFnData::Type>(status, MFnData::kInvalid); }
MStatus MFnTypedAttribute::setDefault(const MObject&) { return notYet(); }
MStatus MFnTypedAttribute::getDefault(MObject&) const { return notYet(); }

MObject MFnEnumAttribute::create(const MString&, const MString&, short, MStatus* status) { return none<MObject>(status); }
MStatus MFnEnumAttribute::addField(const MString&, short) { return notYet(); }
MString MFnEnumAttribute::fieldName(short, MStatus* status) const { return none<MString>(status); }
short MFnEnumAttribute::fieldIndex(const MString&, MStatus* status) const { return none<short>(status); }
MStatus MFnEnumAttribute::getMin(short&) const { return notYet(); }
MStatus MFnEnumAttribute::getMax(short&) const { return notYet(); }
MStatus MFnEnumAttribute::setDefault(short) { return notYet(); }
MStatus MFnEnumAttribute::setDefault(const MString&) { return notYet(); }
MStatus MFnEnumAttribute::getDefault(short&) const { return notYet(); }

MObject MFnMessageAttribute::create(const MString&, const MString&, MStatus* status) { return none<MObject>(status); }

MObject MFnCompoundAttribute::create(const MString&, const MString&, MStatus* status) { return none<MObject>(status); }
MStatus MFnCompoundAttribute::addChild(const MObject&) { return notYet(); }
MStatus MFnCompoundAttribute::removeChild(const MObject&) { return notYet(); }
unsigned int MFnCompoundAttribute::numChildren(MStatus* status) const { return none<unsigned int>(status); }
MObject MFnCompoundAttribute::child(unsigned int, MStatus* status) const { return none<MObject>(status); }

MObject MFnNumericData::create(Type, MStatus* status) { return none<MObject>(status); }
MFnNumericData::Type MFnNumericData::numericType(MStatus* status) const { return none<Type>(status, kInvalid); }
MStatus MFnNumericData::getData(short&, short&) const { return notYet(); }
MStatus MFnNumericData::getData(int&, int&) const { return notYet(); }
MStatus MFnNumericData::getData(float&, float&) const { return notYet(); }
MStatus MFnNumericData::getData(double&, double&) const { return notYet(); }
MStatus MFnNumericData::getData(short&, short&, short&) const { return notYet(); }
MStatus MFnNumericData::getData(int&, int&, int&) const { return notYet(); }
MStatus MFnNumericData::getData(float&, float&, float&) const { return notYet(); }
MStatus MFnNumericData::getData(double&, double&, double&) const { return notYet(); }
MStatus MFnNumericData::getData(double&, double&, double&, double&) const { return notYet(); }
MStatus MFnNumericData::setData(short, short) { return notYet(); }
MStatus MFnNumericData::setData(int, int) { return notYet(); }
MStatus MFnNumericData::setData(float, float) { return notYet(); }
MStatus MFnNumericData::setData(double, double) { return notYet(); }
MStatus MFnNumericData::setData(short, short, short) { return notYet(); }
MStatus MFnNumericData::setData(int, int, int) { return notYet(); }
MStatus MFnNumericData::setData(float, float, float) { return notYet(); }
MStatus MFnNumericData::setData(double, double, double) { return notYet(); }
MStatus MFnNumericData::setData(double, double, double, double) { return notYet(); }

MObject MFnStringData::create(const MString&, MStatus* status) { return none<MObject>(status); }
MObject MFnStringData::create(MStatus* status) { return none<MObject>(status); }
MString MFnStringData::string(MStatus* status) const { return none<MString>(status); }
MStatus MFnStringData::set(const MString&) { return notYet(); }

// --- MNodeClass ----------------------------------------------------------------------------------

MNodeClass::MNodeClass(const MString&) {}
MNodeClass::MNodeClass(const MTypeId&) {}
MString MNodeClass::typeName(MStatus* status) const { return none<MString>(status, m_typeName); }
MTypeId MNodeClass::typeId(MStatus* status) const { return none<MTypeId>(status); }
MString MNodeClass::classification(MStatus* status) const { return none<MString>(status); }
bool MNodeClass::hasAttribute(const MString&, MStatus* status) const { return none<bool>(status, false); }
MObject MNodeClass::attribute(const MString&, MStatus* status) const { return none<MObject>(status); }
unsigned int MNodeClass::attributeCount(MStatus* status) const { return none<unsigned int>(status); }
MObject MNodeClass::attribute(unsigned int, MStatus* status) const { return none<MObject>(status); }
MStatus MNodeClass::addExtensionAttribute(const MObject&) const { return notYet(); }
MStatus MNodeClass::removeExtensionAttribute(const MObject&) const { return notYet(); }

// --- MDagPath ------------------------------------------------------------------------------------

bool MDagPath::isValid(MStatus* status) const
{
    if (status)
        *status = MS::kSuccess;
    return !m_nodes.empty();
}

MString MDagPath::fullPathName(MStatus* status) const { return none<MString>(status); }
MString MDagPath::partialPathName(MStatus* status) const { return none<MString>(status); }

MObject MDagPath::node(MStatus* status) const
{
    if (m_nodes.empty())
        return none<MObject>(status);
    if (status)
        *status = MS::kSuccess;
    return m_nodes.back();
}

MObject MDagPath::transform(MStatus* status) const { return none<MObject>(status); }

bool MDagPath::hasFn(MFn::Type type, MStatus* status) const
{
    if (status)
        *status = MS::kSuccess;
    return !m_nodes.empty() && m_nodes.back().hasFn(type);
}

MFn::Type MDagPath::apiType(MStatus* status) const
{
    if (status)
        *status = MS::kSuccess;
    return m_nodes.empty() ? MFn::kInvalid : m_nodes.back().apiType();
}

unsigned int MDagPath::length(MStatus* status) const
{
    if (status)
        *status = MS::kSuccess;
    return static_cast<unsigned int>(m_nodes.size());
}

unsigned int MDagPath::childCount(MStatus* status) const { return none<unsigned int>(status); }
MObject MDagPath::child(unsigned int, MStatus* status) const { return none<MObject>(status); }
MStatus MDagPath::push(const MObject&) { return notYet(); }

MStatus MDagPath::pop(unsigned int count)
{
    if (count > m_nodes.size())
        return MS::kInvalidParameter;
    m_nodes.resize(m_nodes.size() - count);
    return MS::kSuccess;
}

MStatus MDagPath::extendToShape() { return notYet(); }
unsigned int MDagPath::instanceNumber(MStatus* status) const { return none<unsigned int>(status); }
bool MDagPath::isInstanced(MStatus* status) const { return none<bool>(status, false); }
MStatus MDagPath::getAPathTo(const MObject&, MDagPath& path)
{
    path = MDagPath();
    return notYet();
}
MStatus MDagPath::getAllPathsTo(const MObject&, MDagPathArray& paths)
{
    paths.clear();
    return notYet();
}

// --- MSelectionList ---------------------------------------------------------------------------------

MStatus MSelectionList::add(const MString&, bool) { return MS::kInvalidParameter; }

MStatus MSelectionList::add(const MObject& object)
{
    if (object.isNull())
        return MS::kInvalidParameter;
    m_items.push_back({object, MDagPath(), MPlug()});
    return MS::kSuccess;
}

MStatus MSelectionList::add(const MDagPath& path)
{
    if (!path.isValid())
        return MS::kInvalidParameter;
    m_items.push_back({path.node(), path, MPlug()});
    return MS::kSuccess;
}

MStatus MSelectionList::add(const MPlug& plug)
{
    if (plug.isNull())
        return MS::kInvalidParameter;
    m_items.push_back({plug.node(), MDagPath(), plug});
    return MS::kSuccess;
}

MStatus MSelectionList::clear()
{
    m_items.clear();
    return MS::kSuccess;
}

unsigned int MSelectionList::length(MStatus* status) const
{
    if (status)
        *status = MS::kSuccess;
    return static_cast<unsigned int>(m_items.size());
}

bool MSelectionList::isEmpty(MStatus* status) const
{
    if (status)
        *status = MS::kSuccess;
    return m_items.empty();
}

MStatus MSelectionList::getDependNode(unsigned int index, MObject& object) const
{
    if (index >= m_items.size())
        return MS::kInvalidParameter;
    object = m_items[index].node;
    return MS::kSuccess;
}

MStatus MSelectionList::getDagPath(unsigned int index, MDagPath& path) const
{
    if (index >= m_items.size() || !m_items[index].path.isValid())
        return MS::kInvalidParameter;
    path = m_items[index].path;
    return MS::kSuccess;
}

MStatus MSelectionList::getPlug(unsigned int index, MPlug& plug) const
{
    if (index >= m_items.size() || m_items[index].plug.isNull())
        return MS::kInvalidParameter;
    plug = m_items[index].plug;
    return MS::kSuccess;
}

// --- Iterators ----------------------------------------------------------------------------------------

MItDag::MItDag(TraversalType, MFn::Type, MStatus* status) : m_walk(std::make_unique<tovra_host::detail::DagWalk>())
{
    if (status)
        *status = MS::kSuccess;
}

MItDag::~MItDag() = default;

MStatus MItDag::reset()
{
    m_walk->index = 0;
    return MS::kSuccess;
}

bool MItDag::isDone(MStatus* status) const
{
    if (status)
        *status = MS::kSuccess;
    return m_walk->index >= m_walk->items.size();
}

MStatus MItDag::next()
{
    if (m_walk->index < m_walk->items.size())
        ++m_walk->index;
    return MS::kSuccess;
}

MObject MItDag::currentItem(MStatus* status)
{
    if (isDone())
        return none<MObject>(status);
    if (status)
        *status = MS::kSuccess;
    return m_walk->items[m_walk->index];
}

MObject MItDag::item(MStatus* status) { return currentItem(status); }
MStatus MItDag::getPath(MDagPath&) const { return notYet(); }
MString MItDag::fullPathName(MStatus* status) const { return none<MString>(status); }
unsigned int MItDag::depth(MStatus* status) const { return none<unsigned int>(status); }
MStatus MItDag::prune() { return notYet(); }

MItDependencyNodes::MItDependencyNodes(MFn::Type filter, MStatus* status)
{
    const MStatus s = reset(filter);
    if (status)
        *status = s;
}

MStatus MItDependencyNodes::reset(MFn::Type)
{
    m_nodes.clear();
    m_index = 0;
    return MS::kSuccess;
}

bool MItDependencyNodes::isDone(MStatus* status) const
{
    if (status)
        *status = MS::kSuccess;
    return m_index >= m_nodes.size();
}

MStatus MItDependencyNodes::next()
{
    if (m_index < m_nodes.size())
        ++m_index;
    return MS::kSuccess;
}

MObject MItDependencyNodes::thisNode(MStatus* status) const
{
    if (isDone())
        return none<MObject>(status);
    if (status)
        *status = MS::kSuccess;
    return m_nodes[m_index];
}

MObject MItDependencyNodes::item(MStatus* status) const { return thisNode(status); }

MItDependencyGraph::MItDependencyGraph(MObject& rootNode, MFn::Type filter, Direction direction, Traversal traversal,
    Level level, MStatus* status)
    : m_root(rootNode), m_filter(filter), m_direction(direction), m_traversal(traversal), m_level(level)
{
    if (status)
        *status = rootNode.isNull() ? MS::kInvalidParameter : MS::kSuccess;
}

MItDependencyGraph::MItDependencyGraph(MPlug& rootPlug, MFn::Type filter, Direction direction, Traversal traversal,
    Level level, MStatus* status)
    : m_root(rootPlug.node()), m_rootPlug(rootPlug), m_filter(filter), m_direction(direction), m_traversal(traversal),
      m_level(level)
{
    if (status)
        *status = rootPlug.isNull() ? MS::kInvalidParameter : MS::kSuccess;
}

MStatus MItDependencyGraph::reset()
{
    m_index = 0;
    return MS::kSuccess;
}

bool MItDependencyGraph::isDone(MStatus* status) const
{
    if (status)
        *status = MS::kSuccess;
    return m_index >= m_items.size();
}

MStatus MItDependencyGraph::next()
{
    if (m_index < m_items.size())
        ++m_index;
    return MS::kSuccess;
}

MObject MItDependencyGraph::currentItem(MStatus* status)
{
    if (isDone())
        return none<MObject>(status);
    if (status)
        *status = MS::kSuccess;
    return m_items[m_index];
}

MObject MItDependencyGraph::thisNode(MStatus* status) { return currentItem(status); }
MPlug MItDependencyGraph::thisPlug(MStatus* status) { return none<MPlug>(status); }

MObject MItDependencyGraph::rootNode(MStatus* status)
{
    if (status)
        *status = MS::kSuccess;
    return m_root;
}

// --- Modifiers -------------------------------------------------------------------------------------------

MDGModifier::MDGModifier() = default;
MDGModifier::~MDGModifier() = default;
MObject MDGModifier::createNode(const MString&, MStatus* status) { return none<MObject>(status); }
MStatus MDGModifier::deleteNode(const MObject&) { return notYet(); }
MStatus MDGModifier::renameNode(const MObject&, const MString&) { return notYet(); }
MStatus MDGModifier::connect(const MPlug&, const MPlug&) { return notYet(); }
MStatus MDGModifier::disconnect(const MPlug&, const MPlug&) { return notYet(); }
MStatus MDGModifier::newPlugValueBool(const MPlug&, bool) { return notYet(); }
MStatus MDGModifier::newPlugValueInt(const MPlug&, int) { return notYet(); }
MStatus MDGModifier::newPlugValueFloat(const MPlug&, float) { return notYet(); }
MStatus MDGModifier::newPlugValueDouble(const MPlug&, double) { return notYet(); }
MStatus MDGModifier::newPlugValueString(const MPlug&, const MString&) { return notYet(); }
MStatus MDGModifier::commandToExecute(const MString&) { return notYet(); }
MStatus MDGModifier::doIt() { return m_operations.empty() ? MS::kSuccess : notYet(); }
MStatus MDGModifier::undoIt() { return m_operations.empty() ? MS::kSuccess : notYet(); }

MDagModifier::~MDagModifier() = default;
MObject MDagModifier::createNode(const MString&, const MObject&, MStatus* status) { return none<MObject>(status); }
MStatus MDagModifier::reparentNode(const MObject&, const MObject&) { return notYet(); }

// --- Lookups by name ------------------------------------------------------------------------------

namespace tovra_host::detail {

MObject nodeByName(const std::string&) { return MObject(); }

MPlug plugByName(const std::string&, MStatus* status) { return none<MPlug>(status); }

} // namespace tovra_host::detail
