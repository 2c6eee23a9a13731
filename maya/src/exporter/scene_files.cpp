// Scene files: the whole host scene written out as one of the renderer's
// scene files, and the standalone application started on it.

#include "src/exporter/exporter.h"

#include <cstring>

#include <ox/error.h>
#include <ox/fs.h>
#include <ox/log.h>
#include <ox/os.h>
#include <ox/path.h>
#include <ox/string_vector.h>

#include "src/status.h"
#include "src/host_queries.h"

namespace ox::tovra_maya {

namespace {

constexpr const char* kSource = "maya/src/exporter";

// Every camera hangs under a transform of its own below its host transform,
// so the standalone application can move the view without touching the
// host's placement.
void addCameraLocalNodes(Exporter& exporter)
{
    for (const tovra_sdk::Path& path : exporter.scene.paths(ox::String("camera"), false)) {
        tovra_sdk::Node parent = path.parent(0);
        tovra_sdk::Node camera = path.leaf();
        if (!parent || !camera)
            continue;
        tovra_sdk::Node local = exporter.ensureNode(ox::String("xform"), parent.name() + "_local", ox::String("local"));
        if (!local || local == parent)
            continue;
        camera.unparentFrom(parent);
        camera.parentTo(local);
        local.parentTo(parent);
    }
}

// Writes the scene at file by the rule of every written file: a link is
// written through (it stays, and the file keeps its permissions), and a
// device, a FIFO or a system folder is refused before anything is written.
// Every format replaces its target whole: the text and binary ones through a
// file beside it, the archive through the zip library's own. False with the
// reason, for the user, when it fails.
bool writeWhole(tovra_sdk::Scene scene, const ox::String& file, ox::String& reason)
{
    if (const ox::String problem = ox::fs::writeTargetProblem(file); !problem.isEmpty()) {
        reason = problem;
        return false;
    }
    // The place is tried first, for the system's reason when it cannot be
    // written: the writer's own messages do not give one.
    {
        ox::fs::TargetFile trial(file);
        if (!trial.ok()) {
            reason = trial.errorCode() ? ox::String(std::strerror(trial.errorCode())) : trial.error();
            return false;
        }
    }
    ox::os::clearCurrentError();
    if (scene.write(file))
        return true;
    // Only a recorded failure names a reason: a call that went well records
    // code 0, whose text ("Success") is none.
    const ox::os::ErrorInfo system = ox::os::currentError();
    reason = system.code != 0 && !system.message.isEmpty()
        ? system.message
        : ox::String("the scene writer failed; its message above says why");
    return false;
}
} // namespace

MStatus Exporter::writeSceneFile(const MString& path, bool flag, MainProgressBar* progress)
{
    if (reportFailure(exportModel(flag, progress), kSource, __LINE__))
        return MS::kFailure;

    // A file written for one camera renders from it wherever it is opened.
    if (!sceneFileCamera.isEmpty()) {
        const tovra_sdk::Node camera = findSceneCameraNode(scene, sceneFileCamera);
        if (camera)
            scene.settings(true)[ox::String("camera")].set(camera);
        else
            ox::logWarning("The camera '%s' is not in the written scene; the file names no camera.",
                sceneFileCamera.buf());
    }

    addCameraLocalNodes(*this);

    const ox::Path target(ox::String(path.asUTF8()), false);
    const ox::String file = target.normalized();
    ox::logInfo("Writing Tovra file: %s", file.buf());

    const ox::String dir = target.dir();
    if (!dir.isEmpty() && !ox::fs::mkDir(dir))
        ox::logInfo("Failed to create output dir: %s", dir.buf());

    scene.setLocation(currentScenePath().dir());

    ox::String reason("it has no name");
    if (file.isEmpty() || !writeWhole(scene, file, reason)) {
        errorBox(ox::String::format("Failed to write: %s (%s)", file.buf(), reason.buf()));
        return MS::kFailure;
    }
    return MS::kSuccess;
}

MStatus Exporter::openInStandaloneApp(const MString& path, bool flag, MainProgressBar* progress)
{
    if (reportFailure(writeSceneFile(path, flag, progress), kSource, __LINE__))
        return MS::kFailure;

    const ox::Path sceneFile(ox::String(path.asUTF8()), true);
    const ox::Path application = standaloneAppPath();
    if (!application.isFile()) {
        errorBox(ox::String::format("Unable to find Tovra application: %s", application.normalized().buf()));
        return MS::kFailure;
    }

    // Each argument goes to the application as it is, never through a shell.
    ox::StringVector arguments;
    arguments.push_back(ox::String("-i:") + ox::Path::quote(sceneFile.canonical(), false));
    arguments.push_back(ox::String("-rw"));
    arguments.push_back(ox::String("-r"));
    arguments.push_back(ox::String("-ns"));
    const ox::String program = application.canonical();
    ox::logInfo("Opening in Tovra using cmdline: %s %s", program.buf(), arguments.join(ox::String(" ")).buf());

    if (ox::os::execV(program, arguments, false, ox::os::env()) != 0) {
        errorBox(ox::String::format("Failed to open Tovra application: %s", ox::os::currentErrorMessage().buf()));
        return MS::kFailure;
    }
    return MS::kSuccess;
}

} // namespace ox::tovra_maya
