// Data handles and the function sets' binding.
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

// Result of a call that has nothing to give. The default argument builds a new T each time, so a
// returned data handle owns a value of its own: it can be read and written without error, but
// nobody else sees the changes.
template <typename T>
T none(MStatus* status, T value = T())
{
    if (status)
        *status = MS::kNotImplemented;
    return value;
}

MStatus notYet() { return MS::kNotImplemented; }

} // namespace

// --- Data handles and blocks ------------------------------------------------------------------

MDataHandle::MDataHandle() : m_value(std::make_shared<tovra_host::detail::DataValue>()) {}

MObject MDataHandle::attribute() { return MObject(); }
// The accessors return references into the value behind m_value, so a write is seen by whoever
// shares that value. A reference is good only as long as some handle still owns it. The numeric
// types overlap in one union: read back the type that was last set.
bool& MDataHandle::asBool() const { return m_value->u.b; }
char& MDataHandle::asChar() const { return m_value->u.c; }
short& MDataHandle::asShort() const { return m_value->u.s[0]; }
// The union stores three shorts, so the cast views the first two as a pair. The int and float
// pairs work the same way.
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
// The storage holds four doubles, which is why the triple needs a cast here while the short, int
// and float triples do not.
double3& MDataHandle::asDouble3() const { return reinterpret_cast<double3&>(m_value->u.d); }
// Builds a new vector, so changing it does not change the handle; use asFloat3 to write in place.
MFloatVector MDataHandle::asFloatVector() const { return MFloatVector(m_value->u.f[0], m_value->u.f[1], m_value->u.f[2]); }
MString MDataHandle::asString() const { return MString(m_value->text.c_str()); }
MObject MDataHandle::data() const { return m_value->data; }
void MDataHandle::setBool(bool v) { m_value->u.b = v; }
void MDataHandle::setChar(char v) { m_value->u.c = v; }
void MDataHandle::setShort(short v) { m_value->u.s[0] = v; }
void MDataHandle::set2Short(short x, short y) { m_value->u.s[0] = x; m_value->u.s[1] = y; }
// Sets the first two components through the pair setter and then the third, as the int, float and
// double versions do.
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
// Text lives outside the union, so setting a string leaves a number in the same handle intact, and
// the other way round.
void MDataHandle::setString(const MString& v) { m_value->text = v.asChar(); }
MStatus MDataHandle::setMObject(const MObject& data)
{
    // Any object is accepted, a null one too. The copy takes a reference, which keeps the record
    // alive as long as this value holds it.
    m_value->data = data;
    return MS::kSuccess;
}
void MDataHandle::setClean() {}

// The data sits behind a shared pointer, while the position, m_cursor, belongs to the handle.
// Element i pairs with logicalIndices[i], so both vectors must keep the same length and order.
MArrayDataHandle::MArrayDataHandle() : m_data(std::make_shared<tovra_host::detail::ArrayData>()) {}

unsigned int MArrayDataHandle::elementCount(MStatus* status)
{
    if (status)
        *status = MS::kSuccess;
    return static_cast<unsigned int>(m_data->elements.size());
}

unsigned int MArrayDataHandle::elementIndex(MStatus* status)
{
    // Past the end the index is 0 with kNotImplemented. Since 0 can also be a real logical index,
    // only the status tells the two apart.
    if (m_cursor >= m_data->logicalIndices.size())
        return none<unsigned int>(status);
    if (status)
        *status = MS::kSuccess;
    return m_data->logicalIndices[m_cursor];
}

// Looks a logical index up by linear search. With logical indices 0, 4 and 9, asking for 4 puts
// the cursor at 1, the same place as jumpToArrayElement(1); asking for 5 fails and leaves the
// cursor where it was.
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
        // Stepping off the last element parks the cursor at the size, so later reads fail instead
        // of repeating that element. With three elements, a cursor at 2 moves to 3 and returns
        // kFailure; an empty array stays at 0.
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
    // The handle is returned by value, but it refers to the element's value when the copy shares
    // m_value.
    return m_data->elements[m_cursor];
}

// Reading and writing use the same element, so there is no separate output storage.
MDataHandle MArrayDataHandle::outputValue(MStatus* status) { return inputValue(status); }
MStatus MArrayDataHandle::setClean() { return MS::kSuccess; }

// The data block keeps no values. Each call returns a fresh handle, so what is written through
// outputValue cannot be read back through inputValue.
MDataHandle MDataBlock::inputValue(const MPlug&, MStatus* status) { return none<MDataHandle>(status); }
MDataHandle MDataBlock::inputValue(const MObject&, MStatus* status) { return none<MDataHandle>(status); }
MDataHandle MDataBlock::outputValue(const MPlug&, MStatus* status) { return none<MDataHandle>(status); }
MDataHandle MDataBlock::outputValue(const MObject&, MStatus* status) { return none<MDataHandle>(status); }
// The array handle returned is empty: elementCount gives 0 and every jump fails.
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

// --- Function sets ----------------------------------------------------------------------------

MFnBase::~MFnBase() = default;
MFn::Type MFnBase::type() const { return MFn::kBase; }
bool MFnBase::hasObj(MFn::Type type) const { return m_object.hasFn(type); }
// Tests a candidate object against this set's kind, while the overload above asks about the object
// already bound.
bool MFnBase::hasObj(const MObject& object) const { return !object.isNull() && object.hasFn(type()); }

MObject MFnBase::object(MStatus* status) const
{
    if (status)
        *status = m_object.isNull() ? MS::kInvalidParameter : MS::kSuccess;
    return m_object;
}

MStatus MFnBase::setObject(const MObject& object)
{
    // For the plain base the kind is kBase, which any non-null object supports. A refused object
    // leaves the earlier binding in place.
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
    // A constructor has no return value, so the outcome goes to the optional status. After a
    // refusal the function set still exists, but with no object bound, and object() reports
    // kInvalidParameter.
    const MStatus s = fn.setObject(object);
    if (status)
        *status = s;
    return s;
}

} // namespace

// Gives a function set its constructor, its kind and its setObject. The object is tested against
// Kind before it is stored, so a bound set holds an object that supports it.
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

// hasFn looks only at the record's own type and its fns list and derives nothing from the class
// hierarchy. A numeric attribute therefore binds to MFnAttribute only if its record also lists
// kAttribute.
TOVRA_FN_BINDING(MFnDependencyNode, MFn::kDependencyNode)
TOVRA_FN_BINDING(MFnAttribute, MFn::kAttribute)
TOVRA_FN_BINDING(MFnNumericAttribute, MFn::kNumericAttribute)
TOVRA_FN_BINDING(MFnTypedAttribute, MFn::kTypedAttribute)
TOVRA_FN_BINDING(MFnEnumAttribute, MFn::kEnumAttribute)
TOVRA_FN_BINDING(MFnMessageAttribute, MFn::kMessageAttribute)
TOVRA_FN_BINDING(MFnCompoundAttribute, MFn::kCompoundAttribute)
TOVRA_FN_BINDING(MFnNumericData, MFn::kNumericData)
TOVRA_FN_BINDING(MFnStringData, MFn::kStringData)

#undef TOVRA_FN_BINDING
