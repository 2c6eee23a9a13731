#pragma once
// The MEL command "tovraUtil" and its registration. Its jobs (scene files per
// camera, enumeration and accepted-type queries) land with the exporter; until
// then a call reports that they are not available.
#include <maya/MArgList.h>
class MFnPlugin;
#include <maya/MPxCommand.h>
#include <maya/MStatus.h>
#include <maya/MSyntax.h>

namespace ox::tovra_maya {

class TovraUtilCommand : public MPxCommand {
public:
    ~TovraUtilCommand() override;
    MStatus doIt(const MArgList& args) override;

    static void* creator();
    static MSyntax newSyntax();
};

MStatus registerTovraUtilCommand(MFnPlugin& plugin);
MStatus deregisterTovraUtilCommand(MFnPlugin& plugin);

} // namespace ox::tovra_maya
