#pragma once
#include <maya/MArrayOf.h>
#include <maya/MFloatVector.h>

class MFloatVectorArray : public tovra_host::ValueArray<MFloatVector> {
public:
    using ValueArray::ValueArray;
};
