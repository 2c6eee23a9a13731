#pragma once
#include <maya/MFnData.h>
#include <maya/MObject.h>
#include <maya/MStatus.h>
#include <maya/MTypes.h>

// Function set of numeric data objects (the value of a compound numeric plug).
class TOVRA_HOST_API MFnNumericData : public MFnData {
public:
    // Numeric kinds; the numbers are stored with saved plug values.
    enum Type {
        kInvalid = 0,
        kBoolean = 1,
        kByte = 2,
        kChar = 3,
        kShort = 4,
        k2Short = 5,
        k3Short = 6,
        kInt = 7,
        kLong = kInt,
        k2Int = 8,
        k2Long = k2Int,
        k3Int = 9,
        k3Long = k3Int,
        kInt64 = 10,
        kFloat = 11,
        k2Float = 12,
        k3Float = 13,
        kDouble = 14,
        k2Double = 15,
        k3Double = 16,
        k4Double = 17,
        kAddr = 18,
        kLast = 19,
    };

    MFnNumericData() = default;
    explicit MFnNumericData(const MObject& object, MStatus* status = nullptr);

    MFn::Type type() const override;
    MStatus setObject(const MObject& object) override;

    MObject create(Type type, MStatus* status = nullptr);
    Type numericType(MStatus* status = nullptr) const;

    MStatus getData(short& x, short& y) const;
    MStatus getData(int& x, int& y) const;
    MStatus getData(float& x, float& y) const;
    MStatus getData(double& x, double& y) const;
    MStatus getData(short& x, short& y, short& z) const;
    MStatus getData(int& x, int& y, int& z) const;
    MStatus getData(float& x, float& y, float& z) const;
    MStatus getData(double& x, double& y, double& z) const;
    MStatus getData(double& x, double& y, double& z, double& w) const;

    MStatus setData(short x, short y);
    MStatus setData(int x, int y);
    MStatus setData(float x, float y);
    MStatus setData(double x, double y);
    MStatus setData(short x, short y, short z);
    MStatus setData(int x, int y, int z);
    MStatus setData(float x, float y, float z);
    MStatus setData(double x, double y, double z);
    MStatus setData(double x, double y, double z, double w);
};
