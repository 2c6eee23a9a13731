#pragma once
#include <maya/MArrayOf.h>

class MFloatArray : public tovra_host::ValueArray<float> {
public:
    using ValueArray::ValueArray;
};
