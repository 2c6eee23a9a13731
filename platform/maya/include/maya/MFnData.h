#pragma once
#include <maya/MFnBase.h>
#include <maya/MTypes.h>

// Base of the function sets of data objects.
class TOVRA_HOST_API MFnData : public MFnBase {
public:
    enum Type {
        kInvalid = 0,
        kNumeric = 1,
        kPlugin = 2,
        kPluginGeometry = 3,
        kString = 4,
        kMatrix = 5,
        kStringArray = 6,
        kDoubleArray = 7,
        kFloatArray = 8,
        kIntArray = 9,
        kPointArray = 10,
        kVectorArray = 11,
        kComponentList = 12,
        kMesh = 13,
        kLast = 14,
    };

    MFnData() = default;
};
