#pragma once
#include <maya/MArrayOf.h>
#include <maya/MPoint.h>

class MPointArray : public tovra_host::ValueArray<MPoint> {
public:
    using ValueArray::ValueArray;
};
