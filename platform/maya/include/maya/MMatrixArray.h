#pragma once
#include <maya/MArrayOf.h>
#include <maya/MMatrix.h>

// An array of matrices, as an instancer answers its particles' placements.
class MMatrixArray : public tovra_host::ValueArray<MMatrix> {
public:
    using ValueArray::ValueArray;
};
