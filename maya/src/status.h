#pragma once
// Every host call's status is tested at once: a failure is reported with the
// unit and the line of the call, and the caller decides whether to go on.
#include <exception>
#include <new>

#include <maya/MGlobal.h>
#include <maya/MStatus.h>
#include <maya/MString.h>

namespace ox::tovra_maya {

// True (and reported) when the step failed.
inline bool reportFailure(const MStatus& status, const char* source, int line)
{
    if (status == MS::kSuccess)
        return false;
    status.pAPIerror(source, line);
    return true;
}

// Says in the host that `what` failed for `reason`; nothing it meets (no
// memory for the text) goes further.
inline void reportException(const char* what, const char* reason) noexcept
{
    try {
        MGlobal::displayError(MString(what) + " failed: " + reason);
    } catch (...) {
    }
}

// Runs the work of one of the module's commands or entry points. An exception
// leaving it (a thread the system would not start, memory it would not give,
// a library's error) must not end the user's session: the host hears what
// failed and why, and the work fails.
template <class Work>
MStatus failureOnException(const char* what, Work&& work) noexcept
{
    try {
        return work();
    } catch (const std::bad_alloc&) {
        reportException(what, "out of memory");
    } catch (const std::exception& e) {
        reportException(what, e.what());
    } catch (...) {
        reportException(what, "an unknown error");
    }
    return MS::kFailure;
}

} // namespace ox::tovra_maya
