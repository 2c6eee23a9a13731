#pragma once
#include <maya/MArrayOf.h>

// A list of callback ids, as MMessage::removeCallbacks takes them.
class MCallbackIdArray : public tovra_host::ValueArray<MCallbackId> {
public:
    using ValueArray::ValueArray;
};
