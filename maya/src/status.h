#pragma once
// Every host call's status is tested at once: a failure is reported with the
// unit and the line of the call, and the caller decides whether to go on.
#include <maya/MStatus.h>

namespace ox::tovra_maya {

// True (and reported) when the step failed.
inline bool reportFailure(const MStatus& status, const char* source, int line)
{
    if (status == MS::kSuccess)
        return false;
    status.pAPIerror(source, line);
    return true;
}

} // namespace ox::tovra_maya
