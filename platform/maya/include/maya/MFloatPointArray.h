#pragma once
#include <maya/MArrayOf.h>
#include <maya/MFloatPoint.h>

class MFloatPointArray : public tovra_host::ValueArray<MFloatPoint> {
public:
    using ValueArray::ValueArray;
};
