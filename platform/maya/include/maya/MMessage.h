#pragma once
#include <maya/MStatus.h>
#include <maya/MTypes.h>

// Base of the host's callback registries.
class TOVRA_HOST_API MMessage {
public:
    typedef void (*MBasicFunction)(void* clientData);

    static MStatus removeCallback(MCallbackId id);
    static MCallbackId currentCallbackId(MStatus* status = nullptr);
};
