#pragma once
// The process-wide record of the last operating-system failure. OS-facing core
// functions clear it right before each system call and capture it right after,
// under their own short name ("getEnv", "dlOpen", ...), whether the call failed
// or not; callers read it to build their own messages.

#include <ox/string.h>

namespace ox::os {

struct OX_API ErrorInfo {
    i64 code = 0;   // 0: no error
    String caller;  // unqualified name of the function that recorded it
    String message; // the system's text, trimmed
};

OX_API void setCurrentError(i64 code, const String& caller, const String& message);
// Records the calling thread's errno and strerror text under caller.
OX_API void captureCurrentError(const String& caller);
// Empties the record and sets the calling thread's errno to 0.
OX_API void clearCurrentError();

OX_API ErrorInfo currentError();
OX_API i64 currentErrorCode();
OX_API String currentErrorCaller();
OX_API String currentErrorMessage();

} // namespace ox::os
