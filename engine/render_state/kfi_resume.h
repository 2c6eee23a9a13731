#pragma once
// Saving a tile solver's render state and deciding whether a render-state
// file may be resumed. The check itself lives with the header record
// (KfiHeader::canResume and canResumeKfiFile, sdk/src/files/kfi_header.h), so the
// SDK can answer it without the engine; this file adds the save.

#include <functional>

#include <ox/string.h>
#include <ox/types.h>

#include <tovra_sdk/handles.h>

#include "engine/render_state/kfi_file.h"
#include "sdk/src/files/kfi_header.h"

namespace ox::tovra {

class TileRenderState;

// True when the developer switch TOVRA_DEV is "1" (read at each call).
bool kfiDeveloperMode();

// What a save needs to know of the solver that asks for it.
struct KfiSaveRequest {
    bool aborting = false;
    bool interactive = false;
    bool developer = false; // no render-state file is written in developer mode
    u64 sceneHash = 0;
    u32 iterations = 0;
    String path;            // the solver's render-state file
    tovra_sdk::Node pass;
    // The solver's own host entry, when it has one (see kfiHostSeconds).
    const KfiHostEntry* owner = nullptr;
};

enum class KfiSaveOutcome { Skipped, Saved, Failed };

// The steps of a save around a writer: nothing while aborting, in an
// interactive render or in developer mode (Skipped); otherwise the stored
// header takes the scene hash and iteration count, write() writes the file
// and the outcome is logged ("Saved KFI: <path> [<iterations> <hash>]" or
// the error "Failed to save KFI: <path> [<iterations> <hash>]"). The caller
// restarts its save timer unless the outcome is Skipped.
KfiSaveOutcome saveKfiState(KfiHeader& storedHeader, const KfiSaveRequest& request,
                            const std::function<bool()>& write);
// The same for a tile solver's render-state record, written with writeKfiRecord.
KfiSaveOutcome saveKfiState(TileRenderState& record, const KfiSaveRequest& request);

} // namespace ox::tovra
