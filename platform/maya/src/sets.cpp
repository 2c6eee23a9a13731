// Sets and shading groups, components, render layers and set queries.
#include "detail.h"
#include "scene.h"

#include <maya/MFnComponent.h>
#include <maya/MFnRenderLayer.h>
#include <maya/MFnSet.h>
#include <maya/MFnSingleIndexedComponent.h>
#include <maya/MGlobal.h>
#include <maya/MSelectionList.h>

using namespace tovra_host::detail;

namespace {

// Answers a query with a fallback: kNotImplemented goes through status if the caller passed a
// pointer, and value is returned. With none(status, 0) the compiler deduces int from the fallback;
// with none<MObject>(status) the type is named and a default-constructed MObject comes back. A
// caller that passes no status has only the fallback to go by.
template <typename T>
T none(MStatus* status, T value = T())
{
    if (status)
        *status = MS::kNotImplemented;
    return value;
}

} // namespace

// --- Components -----------------------------------------------------------------------------------

MFnComponent::MFnComponent(const MObject& object, MStatus* status)
{
    // The result is kept in a local so that setObject runs even when status is null. A failure
    // does not stop construction; the caller learns of it only through status.
    const MStatus s = setObject(object);
    if (status)
        *status = s;
}
MFn::Type MFnComponent::type() const { return MFn::kComponent; }
int MFnComponent::elementCount(MStatus* status) const { return none(status, 0); }
MFn::Type MFnComponent::componentType(MStatus* status) const { return none(status, MFn::kInvalid); }
// The fallback is true, which agrees with the 0 from elementCount: code that ignores the status
// sees a component with nothing in it.
bool MFnComponent::isEmpty(MStatus* status) const { return none(status, true); }

MFnSingleIndexedComponent::MFnSingleIndexedComponent(const MObject& object, MStatus* status)
{
    const MStatus s = setObject(object);
    if (status)
        *status = s;
}
MFn::Type MFnSingleIndexedComponent::type() const { return MFn::kSingleIndexedComponent; }
// No fallback argument is passed from which T could be deduced, so the type has to be spelled out.
MObject MFnSingleIndexedComponent::create(MFn::Type, MStatus* status) { return none<MObject>(status); }
MStatus MFnSingleIndexedComponent::addElement(int) { return MS::kNotImplemented; }
MStatus MFnSingleIndexedComponent::addElements(const MIntArray&) { return MS::kNotImplemented; }
int MFnSingleIndexedComponent::element(int, MStatus* status) const { return none(status, 0); }
// The array is not touched and keeps what the caller had in it, so the returned status must be
// checked before the array is read.
MStatus MFnSingleIndexedComponent::getElements(MIntArray&) const { return MS::kNotImplemented; }

// --- MFnSet ---------------------------------------------------------------------------------------

MFnSet::MFnSet(const MObject& object, MStatus* status)
{
    // This reaches the setObject defined just below, which hands the object on to
    // MFnDependencyNode.
    const MStatus s = setObject(object);
    if (status)
        *status = s;
}
MFn::Type MFnSet::type() const { return MFn::kSet; }
MStatus MFnSet::setObject(const MObject& object) { return MFnDependencyNode::setObject(object); }
MObject MFnSet::create(const MSelectionList&, Restriction, MStatus* status) { return none<MObject>(status); }
MFnSet::Restriction MFnSet::restriction(MStatus* status) const { return none(status, kNone); }
MStatus MFnSet::getMembers(MSelectionList&, bool) const { return MS::kNotImplemented; }
MStatus MFnSet::addMember(const MObject&) { return MS::kNotImplemented; }
MStatus MFnSet::addMember(const MDagPath&, const MObject&) { return MS::kNotImplemented; }
MStatus MFnSet::addMembers(const MSelectionList&) { return MS::kNotImplemented; }
MStatus MFnSet::removeMember(const MObject&) { return MS::kNotImplemented; }
MStatus MFnSet::removeMember(const MDagPath&, const MObject&) { return MS::kNotImplemented; }
// Both isMember overloads fall back to false, so a caller must read status to tell this answer
// from a real non-member.
bool MFnSet::isMember(const MObject&, MStatus* status) const { return none(status, false); }
bool MFnSet::isMember(const MDagPath&, MStatus* status) const { return none(status, false); }
MStatus MFnSet::clear() { return MS::kNotImplemented; }

// --- MFnRenderLayer -------------------------------------------------------------------------------

MFnRenderLayer::MFnRenderLayer(const MObject& object, MStatus* status)
{
    const MStatus s = setObject(object);
    if (status)
        *status = s;
}
MFn::Type MFnRenderLayer::type() const { return MFn::kRenderLayer; }
MStatus MFnRenderLayer::setObject(const MObject& object) { return MFnDependencyNode::setObject(object); }
// The layer queries fall back to true, unlike isMember: code that skips objects outside the layer
// and ignores status will still process them.
bool MFnRenderLayer::inCurrentRenderLayer(const MDagPath&, MStatus* status) const { return none(status, true); }
bool MFnRenderLayer::inLayer(const MObject&, MStatus* status) const { return none(status, true); }
MStatus MFnRenderLayer::listMembers(MObjectArray&) const { return MS::kNotImplemented; }
MObject MFnRenderLayer::currentLayer(MStatus* status) { return none<MObject>(status); }
MObject MFnRenderLayer::defaultRenderLayer(MStatus* status) { return none<MObject>(status); }

// --- Set queries ----------------------------------------------------------------------------------

MStatus MGlobal::getAssociatedSets(const MSelectionList&, MObjectArray&) { return MS::kNotImplemented; }

// Neither the path nor the component is written, so both hold their earlier contents after the
// call.
MStatus MSelectionList::getDagPath(unsigned int, MDagPath&, MObject&) const { return MS::kNotImplemented; }
