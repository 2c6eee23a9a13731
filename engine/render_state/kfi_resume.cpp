// Saving a tile solver's render state.

#include "engine/render_state/kfi_resume.h"

#include <ox/log.h>
#include <ox/os.h>

#include "engine/render_state/tile_render_state.h"

namespace ox::tovra {

// Gates a save, stamps the header, then runs the writer; the record overload passes in its own
// header, so the stamp lands in the record its callback writes.
bool kfiDeveloperMode()
{
    return os::getEnv(String("TOVRA_DEV")) == String("1");
}

KfiSaveOutcome saveKfiState(KfiHeader& storedHeader, const KfiSaveRequest& request,
                            const std::function<bool()>& write)
{
    if (request.aborting || request.interactive || request.developer)
        return KfiSaveOutcome::Skipped;
    // Must precede write(), which may read this header; a failed write does not roll the values
    // back.
    storedHeader.sceneHash = request.sceneHash;
    storedHeader.iterations = request.iterations;
    // Widened from u32 to match %llu.
    const unsigned long long iterations = request.iterations;
    const unsigned long long hash = request.sceneHash;
    // An empty function counts as a failed save instead of throwing std::bad_function_call.
    if (write && write()) {
        logInfo("Saved KFI: %s [%llu %llu]", request.path.buf(), iterations, hash);
        return KfiSaveOutcome::Saved;
    }
    logError("Failed to save KFI: %s [%llu %llu]", request.path.buf(), iterations, hash);
    return KfiSaveOutcome::Failed;
}

KfiSaveOutcome saveKfiState(TileRenderState& record, const KfiSaveRequest& request)
{
    // Reference captures suffice because the callback runs before this call returns.
    return saveKfiState(record.header, request,
                        [&] { return writeKfiRecord(record, request.pass, request.path, request.owner); });
}

} // namespace ox::tovra
