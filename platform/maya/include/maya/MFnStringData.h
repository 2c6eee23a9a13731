#pragma once
#include <maya/MFnData.h>
#include <maya/MObject.h>
#include <maya/MStatus.h>
#include <maya/MString.h>
#include <maya/MTypes.h>

// Function set of text data objects (the value of a string plug).
class TOVRA_HOST_API MFnStringData : public MFnData {
public:
    MFnStringData() = default;
    explicit MFnStringData(const MObject& object, MStatus* status = nullptr);

    MFn::Type type() const override;
    MStatus setObject(const MObject& object) override;

    MObject create(const MString& text, MStatus* status = nullptr);
    MObject create(MStatus* status = nullptr);
    MString string(MStatus* status = nullptr) const;
    MStatus set(const MString& text);
};
