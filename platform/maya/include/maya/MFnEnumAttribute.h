#pragma once
#include <maya/MFnAttribute.h>
#include <maya/MObject.h>
#include <maya/MStatus.h>
#include <maya/MString.h>
#include <maya/MTypes.h>

// Function set of enumerated attributes: named fields with short values.
class TOVRA_HOST_API MFnEnumAttribute : public MFnAttribute {
public:
    MFnEnumAttribute() = default;
    explicit MFnEnumAttribute(const MObject& object, MStatus* status = nullptr);

    MFn::Type type() const override;
    MStatus setObject(const MObject& object) override;

    MObject create(const MString& fullName, const MString& briefName, short defaultValue = 0,
        MStatus* status = nullptr);
    MStatus addField(const MString& fieldName, short value);
    MString fieldName(short value, MStatus* status = nullptr) const;
    short fieldIndex(const MString& fieldName, MStatus* status = nullptr) const;
    MStatus getMin(short& value) const;
    MStatus getMax(short& value) const;
    MStatus setDefault(short value);
    MStatus setDefault(const MString& fieldName);
    MStatus getDefault(short& value) const;
};
