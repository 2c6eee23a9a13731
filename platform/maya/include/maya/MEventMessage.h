#pragma once
#include <maya/MMessage.h>
#include <maya/MStatus.h>
#include <maya/MString.h>
#include <maya/MTypes.h>

// Callbacks on named host events ("idle", "SelectionChanged", ...).
class TOVRA_HOST_API MEventMessage : public MMessage {
public:
    static MCallbackId addEventCallback(const MString& eventName, MMessage::MBasicFunction function,
        void* clientData = nullptr, MStatus* status = nullptr);
};
