#pragma once
#include <maya/MFn.h>
#include <maya/MObject.h>
#include <maya/MStatus.h>
#include <maya/MTypes.h>

// Base of the function sets: a function set is bound to one object.
class TOVRA_HOST_API MFnBase {
public:
    MFnBase() = default;
    virtual ~MFnBase();

    virtual MFn::Type type() const;
    bool hasObj(MFn::Type type) const;
    bool hasObj(const MObject& object) const;
    MObject object(MStatus* status = nullptr) const;
    virtual MStatus setObject(const MObject& object);

protected:
    MObject m_object;
};
