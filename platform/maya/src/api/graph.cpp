// The function sets' binding (data blocks and handles are in data_block.cpp).
#include "core/detail.h"
#include "core/host_state.h"

#include <maya/MArgDatabase.h>
#include <maya/MDGModifier.h>
#include <maya/MDagModifier.h>
#include <maya/MDagPath.h>
#include <maya/MDagPathArray.h>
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

// --- Function sets ----------------------------------------------------------------------------

MFnBase::~MFnBase() = default;
// A bare base set answers kBase; the classes bound below override this. Since type() is virtual,
// hasObj(object) and MFnBase::setObject test against the kind of the actual class.
MFn::Type MFnBase::type() const { return MFn::kBase; }
bool MFnBase::hasObj(MFn::Type type) const { return m_object.hasFn(type); }
bool MFnBase::hasObj(const MObject& object) const { return !object.isNull() && object.hasFn(type()); }

// With nothing bound, the caller still gets a null object back, and kInvalidParameter tells it so.
// A null status pointer is accepted.
MObject MFnBase::object(MStatus* status) const
{
    if (status)
        *status = m_object.isNull() ? MS::kInvalidParameter : MS::kSuccess;
    return m_object;
}

// m_object is assigned after the check, so a refused object leaves the earlier binding in place.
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
    // Fn is the concrete class. While its constructor runs, this call resolves to that class's own
    // setObject, so the kind tested is that of the class being built.
    const MStatus s = fn.setObject(object);
    if (status)
        *status = s;
    return s;
}

} // namespace

// Gives one class its constructor, type() and setObject, all resting on the same Kind so that they
// cannot disagree. The constructor drops bind's return value: a caller learns of a mismatch
// through status, or by finding object() null. For MFnStringData, an object whose
// hasFn(kStringData) is false gives kInvalidParameter and nothing is bound.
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

// A class added here accepts whatever object answers hasFn for its Kind, so a broader Kind such as
// kAttribute lets in more than kEnumAttribute does.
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
