#pragma once
#include <maya/MFnAttribute.h>
#include <maya/MObject.h>
#include <maya/MStatus.h>
#include <maya/MString.h>
#include <maya/MTypes.h>

// Function set of message attributes: connections without a value.
class TOVRA_HOST_API MFnMessageAttribute : public MFnAttribute {
public:
    MFnMessageAttribute() = default;
    explicit MFnMessageAttribute(const MObject& object, MStatus* status = nullptr);

    MFn::Type type() const override;
    MStatus setObject(const MObject& object) override;

    MObject create(const MString& fullName, const MString& briefName, MStatus* status = nullptr);
};
