#pragma once
#include <maya/MMessage.h>
#include <maya/MStatus.h>
#include <maya/MTypes.h>

// Periodic callbacks, fired from the host's event loop.
class TOVRA_HOST_API MTimerMessage : public MMessage {
public:
    typedef void (*MElapsedTimeFunction)(float elapsedTime, float lastTime, void* clientData);

    static MCallbackId addTimerCallback(float period, MElapsedTimeFunction function, void* clientData = nullptr,
        MStatus* status = nullptr);
};
