#pragma once
#include <maya/MMessage.h>
#include <maya/MStatus.h>
#include <maya/MTypes.h>

// Callbacks on scene-wide events (new, open, save, exit).
class TOVRA_HOST_API MSceneMessage : public MMessage {
public:
    enum Message {
        kSceneUpdate = 0,
        kBeforeNew = 1,
        kAfterNew = 2,
        kBeforeImport = 3,
        kAfterImport = 4,
        kBeforeOpen = 5,
        kAfterOpen = 6,
        kBeforeExport = 7,
        kAfterExport = 8,
        kBeforeSave = 9,
        kAfterSave = 10,
        kBeforeReference = 11,
        kAfterReference = 12,
        kBeforeRemoveReference = 13,
        kAfterRemoveReference = 14,
        kBeforePluginLoad = 15,
        kAfterPluginLoad = 16,
        kBeforePluginUnload = 17,
        kAfterPluginUnload = 18,
        kMayaExiting = 19,
        kBeforeFileRead = 20,
        kAfterFileRead = 21,
        kLast = 22,
    };

    static MCallbackId addCallback(Message message, MMessage::MBasicFunction function, void* clientData = nullptr,
        MStatus* status = nullptr);
};
