#pragma once
#include <maya/MStatus.h>
#include <maya/MString.h>
#include <maya/MTypes.h>

class TOVRA_HOST_API MCommonSystemUtils {
public:
    // Empty when the variable is not set.
    static MString getEnv(const MString& variable, MStatus* status = nullptr);
    static MStatus putEnv(const MString& variable, const MString& value);
};
