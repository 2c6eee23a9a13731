#pragma once
#include <maya/MSelectionList.h>
#include <maya/MStatus.h>
#include <maya/MIntArray.h>
#include <maya/MString.h>
#include <maya/MStringArray.h>
#include <maya/MObjectArray.h>
#include <maya/MTime.h>
#include <maya/MTypes.h>

// Host-wide services: running MEL, messages to the user, the host's mode.
class TOVRA_HOST_API MGlobal {
public:
    enum MMayaState {
        kBatch = 0,
        kInteractive = 1,
        kLibraryApp = 2,
        kBaseUIMode = 3,
    };

    static MMayaState mayaState(MStatus* status = nullptr);

    static MStatus executeCommand(const MString& command, bool displayEnabled = false, bool undoEnabled = false);
    static MStatus executeCommand(const MString& command, MString& result, bool displayEnabled = false,
        bool undoEnabled = false);
    static MStatus executeCommand(const MString& command, int& result, bool displayEnabled = false,
        bool undoEnabled = false);
    static MStatus executeCommand(const MString& command, double& result, bool displayEnabled = false,
        bool undoEnabled = false);
    static MStatus executeCommand(const MString& command, MStringArray& result, bool displayEnabled = false,
        bool undoEnabled = false);
    static MStatus executeCommand(const MString& command, MIntArray& result, bool displayEnabled = false,
        bool undoEnabled = false);
    static MString executeCommandStringResult(const MString& command, bool displayEnabled = false,
        bool undoEnabled = false, MStatus* status = nullptr);
    // Queued; runs when the host's event loop is next idle.
    static MStatus executeCommandOnIdle(const MString& command, bool displayEnabled = false);
    static MStatus sourceFile(const MString& fileName);

    static void displayInfo(const MString& text);
    static void displayWarning(const MString& text);
    static void displayError(const MString& text);

    static MStatus getActiveSelectionList(MSelectionList& list, bool orderedSelectionIfAvailable = false);
    static MStatus getSelectionListByName(const MString& name, MSelectionList& list);
    // The sets (shading groups among them) that hold the list's objects or components.
    static MStatus getAssociatedSets(const MSelectionList& list, MObjectArray& setArray);
    // Moves the scene to the time (as MAnimControl::setCurrentTime) and redraws.
    static MStatus viewFrame(const MTime& time);
    static MStatus viewFrame(double time);
};
