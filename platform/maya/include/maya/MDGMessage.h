#pragma once
#include <maya/MMessage.h>
#include <maya/MObject.h>
#include <maya/MStatus.h>
#include <maya/MString.h>
#include <maya/MTime.h>
#include <maya/MTypes.h>

// Callbacks on changes of the dependency graph as a whole: nodes made and
// deleted, and the current time.
class TOVRA_HOST_API MDGMessage : public MMessage {
public:
    typedef void (*MNodeFunction)(MObject& node, void* clientData);
    typedef void (*MTimeFunction)(MTime& time, void* clientData);

    // Fired once a node exists (named, under its parent, before a scene
    // file's stored values are set), for nodes of the type or a type derived
    // from it; "dependNode" takes every node. An unknown type is an invalid
    // parameter.
    static MCallbackId addNodeAddedCallback(MNodeFunction function, const MString& nodeType = "dependNode",
        void* clientData = nullptr, MStatus* status = nullptr);
    // Fired before a node goes, while its connections and values are still
    // there (after its children have gone).
    static MCallbackId addNodeRemovedCallback(MNodeFunction function, const MString& nodeType = "dependNode",
        void* clientData = nullptr, MStatus* status = nullptr);
    // Fired after the current time changed and the animated plugs took their
    // values for it.
    static MCallbackId addTimeChangeCallback(MTimeFunction function, void* clientData = nullptr,
        MStatus* status = nullptr);
};
