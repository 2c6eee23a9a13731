#pragma once
#include <maya/MMessage.h>
#include <maya/MStatus.h>
#include <maya/MTypes.h>

// Callbacks on scene-wide events (new, open, save, exit).
class TOVRA_HOST_API MSceneMessage : public MMessage {
public:
    // The numbers are the host's own: plug-ins and saved tables use them.
    // Gaps are messages this host does not send.
    enum Message {
        kSceneUpdate = 0,
        kBeforeNew = 1,
        kAfterNew = 2,
        kBeforeImport = 3,
        kAfterImport = 4,
        kBeforeOpen = 5,
        kAfterOpen = 6,
        kBeforeFileRead = 7,
        kAfterFileRead = 8,
        kBeforeExport = 9,
        kAfterExport = 10,
        kBeforeSave = 12,
        kAfterSave = 13,
        kBeforeReference = 14,
        kAfterReference = 15,
        kBeforeRemoveReference = 16,
        kAfterRemoveReference = 17,
        kBeforePluginLoad = 22,
        kAfterPluginLoad = 23,
        kBeforePluginUnload = 24,
        kAfterPluginUnload = 25,
        kMayaExiting = 30,
        kLast = 31,
    };

    static MCallbackId addCallback(Message message, MMessage::MBasicFunction function, void* clientData = nullptr,
        MStatus* status = nullptr);
};
