#pragma once
// The MEL command "tovra": its flags and its registration together with the
// render view's timer. What each flag does lands with the final renders and
// the interactive render; until then a call parses its flags and reports that
// the action is not available.
#include <maya/MArgList.h>
class MFnPlugin;
#include <maya/MPxCommand.h>
#include <maya/MStatus.h>
#include <maya/MString.h>
#include <maya/MSyntax.h>

#include <ox/types.h>

namespace ox::tovra_maya {

// The flags of the last call, kept after it returns (a final render reads
// the size and region while it runs).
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
};

// The command and its 0.033 s render-view timer; the result is the timer's status.
MStatus registerTovraCommand(MFnPlugin& plugin);
// The command, then the timer; the result is the timer's removal.
MStatus deregisterTovraCommand(MFnPlugin& plugin);

} // namespace ox::tovra_maya
