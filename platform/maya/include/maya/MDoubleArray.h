#pragma once
#include <maya/MArrayOf.h>

class MDoubleArray : public tovra_host::ValueArray<double> {
public:
    using ValueArray::ValueArray;
};
