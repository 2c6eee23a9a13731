#pragma once
#include <maya/MArrayOf.h>
#include <maya/MString.h>

// An array of strings, as commands answer lists of names.
class MStringArray : public tovra_host::ValueArray<MString> {
public:
    using ValueArray::ValueArray;
};
