#pragma once
#include <maya/MCallbackIdArray.h>
#include <maya/MStatus.h>
#include <maya/MTypes.h>

// Base of the host's callback registries.
class TOVRA_HOST_API MMessage {
public:
    typedef void (*MBasicFunction)(void* clientData);

    // An id that is not registered (or already removed) is a failure.
    static MStatus removeCallback(MCallbackId id);
    // Removes every id of the list; a failure when any of them was not
    // registered (the others are removed all the same).
    static MStatus removeCallbacks(MCallbackIdArray& ids);
    static MCallbackId currentCallbackId(MStatus* status = nullptr);
};
