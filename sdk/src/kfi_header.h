#pragma once
// The header of a render-state file (.kfi): what saving a scene under a new
// name needs to decide which render state can be carried over and resumed.
//
// The render-state files themselves belong to the renderer; until its reader
// is linked in, no header can be read and every render state counts as
// unusable.

#include <ox/string.h>
#include <ox/types.h>

#include <tovra_sdk/handles.h>

namespace ox::tovra {

struct KfiHeader {
    // Number of iterations rendered into the file.
    u64 iterations = 0;

    // Reads the header of the render-state file at path; false (with a reason
    // in error) when the file cannot be opened or a field cannot be read.
    bool readFile(const String& path, String& error);
    // True when the header was written for sceneHash and matches the pass's
    // current render settings.
    bool canResume(tovra_sdk::Node pass, u64 sceneHash) const;
};

} // namespace ox::tovra
