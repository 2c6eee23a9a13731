#pragma once
#include <maya/MArrayOf.h>

// An array of integers, as commands answer lists of numbers and meshes their ids.
class MIntArray : public tovra_host::ValueArray<int> {
public:
    using ValueArray::ValueArray;
};
