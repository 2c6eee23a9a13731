#pragma once
#include <maya/MArrayOf.h>
#include <maya/MObject.h>

class MObjectArray : public tovra_host::ValueArray<MObject> {
public:
    using ValueArray::ValueArray;
};
