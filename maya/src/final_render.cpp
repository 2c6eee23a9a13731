// One camera's final render (see final_render.h).

#include "src/final_render.h"

#include <chrono>
#include <thread>

#include <ox/fs.h>
#include <ox/log.h>
#include <tovra_sdk/color_config.h>
#include <tovra_sdk/engine.h>

#include "src/exporter/exporter.h"
#include "src/conversions.h"
#include "src/render_view.h"
#include "src/renderer.h"
#include "src/host_queries.h"

namespace ox::tovra_maya {
namespace {

int failed(const String& message, String* error)
{
    errorBox(message);
    if (error)
        *error = message;
    return kRenderFailed;
}

} // namespace

bool prepareFinalRenderScene(tovra_sdk::Scene scene, const FinalRenderRequest& request, String* error)
{
    tovra_sdk::Node cam = findSceneCameraNode(scene, request.camera);
    if (!cam) {
        const String message = String::format("Failed to find camera '%s' for rendering.", request.camera.buf());
        errorBox(message);
        if (error)
            *error = message;
        return false;
    }
    tovra_sdk::Node settings = scene.settings(true);
    settings[String("camera")].set(cam);
    settings[String("outputDir")].set(request.imagePath.dir());
    settings[String("outputName")].set(request.imagePath.file(false));
    if (tovra_sdk::Node pass = scene.beautyPass())
        pass[String("outputExt")].set(request.imagePath.ext(true));
    scene.setLocation(Path::canonical(currentScenePath().input()));
    if (request.width != 0 || request.height != 0)
        cam[String("resolution")].set(math::VecT<2, double>(double(request.width), double(request.height)));
    cam[String("region")].set(tovra_sdk::Node());
    if (request.region)
        setCameraRegion(scene, cam, 1.0, request.leftEdge, request.rightEdge, request.topEdge, request.bottomEdge);
    return true;
}

int renderCameraToFile(const FinalRenderRequest& request, String* error)
{
    const String dir = request.imagePath.dir();
    const String file = request.imagePath.file(false);
    const String ext = request.imagePath.ext(true);
    const String target = Path::join(dir, file + ext);
    if (error)
        *error = String();

    // The rule of every written file, before the folder is made: a device,
    // a FIFO or a system folder takes no image.
    if (const String problem = fs::writeTargetProblem(target); !problem.isEmpty())
        return failed(String::format("Cannot write the image '%s': %s.", target.buf(), problem.buf()), error);
    if (!fs::mkDir(dir))
        return failed(String::format("Failed to create render output directory: %s", dir.buf()), error);
    {
        // The engine writes the image beside its target first, then renames
        // it over: a folder that takes no new file (read-only, a name too
        // long) is told now rather than after the whole render.
        const fs::TargetFile probe(target);
        if (!probe.ok())
            return failed(probe.error(), error);
    }
    MainProgressBar bar;
    bar.begin(MString(), true);
    tovra_sdk::Engine e = engine();
    e.abort(true);
    e.disableInteractiveMode();

    int result = kRendered;
    bool started = false;
    // The pass's colour space, or the one the image's name gives as a whole
    // word, is decided as the engine's writer will: one it cannot convert to
    // is refused once the scene is exported, before anything is rendered.
    String preparation;
    String spaceProblem;
    const auto prepare = [&](tovra_sdk::Scene scene) {
        if (!prepareFinalRenderScene(scene, request, &preparation))
            return false;
        const tovra_sdk::Node pass = scene.beautyPass();
        String problem;
        (void)tovra_sdk::ColorConfig::outputColorSpace(
            target, pass ? pass[String("colorSpace")].asString(true) : String(), &problem);
        if (!problem.isEmpty())
            spaceProblem = String::format("Cannot write the image '%s': %s Nothing was rendered.", target.buf(),
                problem.buf());
        return spaceProblem.isEmpty();
    };
    if (!renderWithExporter(prepare, &bar)) {
        result = kRenderFailed;
        // Interrupted during the export: said as for an interrupted render.
        if (bar.isCancelled()) {
            logInfo("Render cancelled.");
            result = kRenderCancelled;
        } else if (!spaceProblem.isEmpty()) {
            failed(spaceProblem, error);
        } else if (error) {
            *error = preparation;
        }
    } else {
        started = true;
        bar.update(0.0, toMString(String("Rendering ") + file + ext));
        e.resume();
        if (bar.isCancelled()) {
            logInfo("Render cancelled.");
            result = kRenderCancelled;
        } else {
            for (int n = 0;; ++n) {
                if (n >= 6 && !e.rendering()) {
                    result = kRendered;
                    break;
                }
                std::this_thread::sleep_until(std::chrono::steady_clock::now() + std::chrono::milliseconds(100));
                pumpRenderView();
                bar.update(renderProgress() * 101.0, toMString(renderStatus()));
                if (bar.isCancelled()) {
                    logInfo("Render cancelled.");
                    result = kRenderCancelled;
                    break;
                }
            }
            // A render the engine refused or that failed on the way stops as
            // a finished one does, only without its file: the first error the
            // engine sent says why, and the user hears it as this render's.
            const String engineError = renderError();
            if (result == kRendered && (e.failed() || !engineError.isEmpty()))
                result = failed(String::format("Rendering failed: %s",
                                    engineError.isEmpty() ? "the engine stopped the render." : engineError.buf()),
                    error);
        }
    }
    // The last image may have come after the last cycle's copy; the reset
    // below forgets it.
    if (started)
        pumpRenderViewNow();
    renderer();
    resetRenderer();
    e.enableInteractiveMode();
    bar.end();
    return result;
}

} // namespace ox::tovra_maya
