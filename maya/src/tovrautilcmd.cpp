#include "src/tovrautilcmd.h"

// The plug-in's data (API version, signature) is defined by the entry unit alone.
#define MNoVersionString
#include <maya/MFnPlugin.h>

#include <ox/log.h>

namespace ox::tovra_maya {

TovraUtilCommand::~TovraUtilCommand() = default;

void* TovraUtilCommand::creator() { return new TovraUtilCommand(); }

MSyntax TovraUtilCommand::newSyntax() { return MSyntax(); }

MStatus TovraUtilCommand::doIt(const MArgList&)
{
    logError("tovraUtil: scene export and queries are not available in this build.");
    return MStatus::kNotImplemented;
}

MStatus registerTovraUtilCommand(MFnPlugin& plugin)
{
    const MStatus status = plugin.registerCommand("tovraUtil", TovraUtilCommand::creator, TovraUtilCommand::newSyntax);
    if (!status)
        status.perror("registerTovraUtilCommand");
    return status;
}

MStatus deregisterTovraUtilCommand(MFnPlugin& plugin)
{
    const MStatus status = plugin.deregisterCommand("tovraUtil");
    if (!status)
        status.perror("deregisterTovraUtilCommand");
    return status;
}

} // namespace ox::tovra_maya
