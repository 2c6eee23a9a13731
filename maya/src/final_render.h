#pragma once
// The final render of one host camera into one image file: the request the
// tovra command hands down, the set-up of the freshly exported scene for it,
// and the render itself, shown in the render view and the main progress bar.
// Main thread only.
#include <ox/path.h>
#include <ox/string.h>
#include <ox/types.h>
#include <tovra_sdk/handles.h>

namespace ox::tovra_maya {

// What one camera's render asks for. A size of 0 x 0 keeps the scene's; the
// region edges count only when region is set.
struct FinalRenderRequest {
    String camera;
    Path imagePath;
    u32 width = 0;
    u32 height = 0;
    bool region = false;
    u32 leftEdge = 0;
    u32 rightEdge = 0;
    u32 topEdge = 0;
    u32 bottomEdge = 0;
};

// Results of renderCameraToFile.
enum FinalRenderResult : int { kRendered = 0, kRenderFailed = 1, kRenderCancelled = 2 };

// Renders the request's camera into its image file, showing the render in the
// render view and the main progress bar; the engine is left emptied and
// interactive afterwards. An image file that cannot be written (a system
// folder such as /dev, something that is not a regular file, a folder that
// takes no new file) fails before the export. A render the engine refused or
// that failed (an error it reported, such as an image it could not write, or
// its failed state) is kRenderFailed as well, as is a camera the exported
// scene does not hold. The reason is shown in an error box and the log, and
// given in `error` when that is not null.
int renderCameraToFile(const FinalRenderRequest& request, String* error = nullptr);

// Sets the freshly exported scene up for the request: camera, output folder,
// name and extension (from the image path), the scene's location, size and
// region. False, with an error box, when the scene has no such camera; the
// reason is given in `error` too when that is not null.
bool prepareFinalRenderScene(tovra_sdk::Scene scene, const FinalRenderRequest& request, String* error = nullptr);

} // namespace ox::tovra_maya
