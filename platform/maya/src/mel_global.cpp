// MGlobal's MEL entry points (the MEL dispatcher's side).
#include "host_state.h"

#include <maya/MGlobal.h>

namespace detail = tovra_host::detail;

MStatus MGlobal::executeCommand(const MString& command, bool, bool)
{
    detail::checkMainThread("MGlobal::executeCommand");
    std::lock_guard lock(detail::state().mutex);
    detail::state().melHistory.push_back(command.asChar());
    return MS::kNotImplemented;
}

MStatus MGlobal::executeCommand(const MString& command, MString& result, bool displayEnabled, bool undoEnabled)
{
    result = MString();
    return executeCommand(command, displayEnabled, undoEnabled);
}

MStatus MGlobal::executeCommand(const MString& command, int& result, bool displayEnabled, bool undoEnabled)
{
    result = 0;
    return executeCommand(command, displayEnabled, undoEnabled);
}

MStatus MGlobal::executeCommand(const MString& command, double& result, bool displayEnabled, bool undoEnabled)
{
    result = 0.0;
    return executeCommand(command, displayEnabled, undoEnabled);
}

MString MGlobal::executeCommandStringResult(const MString& command, bool displayEnabled, bool undoEnabled, MStatus* status)
{
    MString result;
    const MStatus s = executeCommand(command, result, displayEnabled, undoEnabled);
    if (status)
        *status = s;
    return result;
}

MStatus MGlobal::executeCommandOnIdle(const MString& command, bool)
{
    detail::queueIdleCommand(command.asChar());
    return MS::kSuccess;
}
MStatus MGlobal::sourceFile(const MString&) { return MS::kNotImplemented; }
