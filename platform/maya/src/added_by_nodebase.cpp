// Calls the node base needs beyond the stand-in's first set of headers:
// the light-data attribute of surface shaders, the three-child and address
// forms of numeric attributes, and child handles of compound data values.
// Minimal bodies until the stand-in's behaviour covers them.

#include <maya/MDataHandle.h>
#include <maya/MFnLightDataAttribute.h>
#include <maya/MFnNumericAttribute.h>

namespace {

MObject nothing(MStatus* status)
{
    if (status)
        *status = MS::kNotImplemented;
    return MObject();
}

} // namespace

MFnLightDataAttribute::MFnLightDataAttribute(const MObject& object, MStatus* status)
{
    const MStatus result = setObject(object);
    if (status)
        *status = result;
}

MFn::Type MFnLightDataAttribute::type() const
{
    return MFn::kLightDataAttribute;
}

MStatus MFnLightDataAttribute::setObject(const MObject& object)
{
    if (object.isNull() || !object.hasFn(MFn::kLightDataAttribute))
        return MS::kInvalidParameter;
    m_object = object;
    return MS::kSuccess;
}

MObject MFnLightDataAttribute::create(const MString&, const MString&, const MObject&, const MObject&, const MObject&,
    const MObject&, const MObject&, const MObject&, const MObject&, const MObject&, MStatus* status)
{
    return nothing(status);
}

MObject MFnLightDataAttribute::child(unsigned int, MStatus* status) const
{
    return nothing(status);
}

MStatus MFnLightDataAttribute::setDefault(float, float, float, float, float, float, bool, bool, bool, float, float,
    void*)
{
    return MS::kNotImplemented;
}

MObject MFnNumericAttribute::create(const MString&, const MString&, const MObject&, const MObject&, const MObject&,
    MStatus* status)
{
    return nothing(status);
}

MObject MFnNumericAttribute::createAddr(const MString&, const MString&, MStatus* status)
{
    return nothing(status);
}

MDataHandle MDataHandle::child(const MObject&)
{
    return MDataHandle();
}
