#pragma once
// The MEL command "tovra": its flags, the final renders of one camera or of
// every renderable camera, for the current frame or the animation's frame
// range (each camera's render handed to final_render.h as a request), the
// interactive render (start, pause, resume, refresh, quit and a
// change of its region), and its registration together with the render
// view's timer. Opening the scene in the standalone application is not part
// of this build yet. Main thread only.
#include <maya/MArgList.h>
#include <maya/MDagPath.h>
class MFnPlugin;
#include <maya/MPxCommand.h>
#include <maya/MStatus.h>
#include <maya/MString.h>
#include <maya/MSyntax.h>

#include <ox/path.h>
#include <ox/string.h>
#include <ox/types.h>

namespace ox::tovra_maya {

// The flags of the last call, kept after it returns; a final render is
// handed its size and region in its request (final_render.h).
struct TovraCommandArgs {
    bool renderInGui = false;
    bool exportKfa = false;
    bool render = false;
    bool renderRegion = false;
    bool batch = false;
    bool sequence = false;
    bool iprStart = false;
    bool iprQuit = false;
    bool iprPause = false;
    bool iprResume = false;
    bool iprRefresh = false;
    bool iprChangeRegion = false;
    MString camera;
    bool allRenderableCameras = false;
    MString saveToRenderView;
    u32 width = 0;
    u32 height = 0;
    u32 leftEdge = 0;
    u32 rightEdge = 0;
    u32 topEdge = 0;
    u32 bottomEdge = 0;
    bool htmlHelp = false;
};

TovraCommandArgs& tovraCommandArgs();

class TovraCommand : public MPxCommand {
public:
    ~TovraCommand() override;
    MStatus doIt(const MArgList& args) override;

    static void* creator();
    static MSyntax newSyntax();

private:
    MStatus run(const MArgList& args);
};

MStatus reExportIprCamera();
void resetIprRegion();

// The scene name in image names: the host's short scene name, cut at its
// last "_" (and trailing "_" stripped) for a batch render, without a
// trailing ".ma"; "untitled" for an unsaved scene.
ox::String imageSceneName(const ox::String& shortSceneName, bool batch);

// The command and its 0.033 s render-view timer; the result is the timer's status.
MStatus registerTovraCommand(MFnPlugin& plugin);
// The command, then the timer; the result is the timer's removal.
MStatus deregisterTovraCommand(MFnPlugin& plugin);

} // namespace ox::tovra_maya
