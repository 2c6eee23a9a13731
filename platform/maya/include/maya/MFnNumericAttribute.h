#pragma once
#include <maya/MFnAttribute.h>
#include <maya/MFnNumericData.h>
#include <maya/MObject.h>
#include <maya/MStatus.h>
#include <maya/MString.h>
#include <maya/MTypes.h>

// Function set of numeric attributes: one value, or a compound of two to four.
class TOVRA_HOST_API MFnNumericAttribute : public MFnAttribute {
public:
    MFnNumericAttribute() = default;
    explicit MFnNumericAttribute(const MObject& object, MStatus* status = nullptr);

    MFn::Type type() const override;
    MStatus setObject(const MObject& object) override;

    MObject create(const MString& fullName, const MString& briefName, MFnNumericData::Type unitType,
        double defaultValue = 0.0, MStatus* status = nullptr);
    // A float3 compound flagged as a colour, with children <name>R, <name>G, <name>B.
    MObject createColor(const MString& fullName, const MString& briefName, MStatus* status = nullptr);
    MObject createPoint(const MString& fullName, const MString& briefName, MStatus* status = nullptr);
    // A compound of two or three numeric children.
    MObject create(const MString& fullName, const MString& briefName, const MObject& child1, const MObject& child2,
        const MObject& child3 = MObject::kNullObj, MStatus* status = nullptr);
    // An address value (pointer-sized), as the light data's blind data.
    MObject createAddr(const MString& fullName, const MString& briefName, MStatus* status = nullptr);

    MFnNumericData::Type unitType(MStatus* status = nullptr) const;
    MObject child(unsigned int index, MStatus* status = nullptr) const;

    MStatus setDefault(bool value);
    MStatus setDefault(int value);
    MStatus setDefault(float value);
    MStatus setDefault(double value);
    MStatus setDefault(int x, int y);
    MStatus setDefault(float x, float y);
    MStatus setDefault(double x, double y);
    MStatus setDefault(int x, int y, int z);
    MStatus setDefault(float x, float y, float z);
    MStatus setDefault(double x, double y, double z);
    MStatus setDefault(double x, double y, double z, double w);

    MStatus setMin(double value);
    MStatus setMax(double value);
    MStatus setSoftMin(double value);
    MStatus setSoftMax(double value);
    MStatus setMin(double x, double y, double z);
    MStatus setMax(double x, double y, double z);

    bool hasMin(MStatus* status = nullptr) const;
    bool hasMax(MStatus* status = nullptr) const;
    bool hasSoftMin(MStatus* status = nullptr) const;
    bool hasSoftMax(MStatus* status = nullptr) const;
    MStatus getMin(double& value) const;
    MStatus getMax(double& value) const;
    MStatus getSoftMin(double& value) const;
    MStatus getSoftMax(double& value) const;
    MStatus getDefault(bool& value) const;
    MStatus getDefault(int& value) const;
    MStatus getDefault(float& value) const;
    MStatus getDefault(double& value) const;
    MStatus getDefault(double& x, double& y) const;
    MStatus getDefault(double& x, double& y, double& z) const;
    MStatus getDefault(double& x, double& y, double& z, double& w) const;
};
