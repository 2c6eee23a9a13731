// Scene files: the whole host scene written out as one of the renderer's
// scene files, and the standalone application started on it.

#include "src/exporter/exporter.h"

#include <stdlib.h>

#include <string>

#include <ox/error.h>
#include <ox/fs.h>
#include <ox/log.h>
#include <ox/os.h>
#include <ox/path.h>
#include <ox/string_vector.h>

#include "src/status.h"
#include "src/util.h"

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

// The archive names its scene entry after its own file name, so it cannot be
// written under a temporary name: it is written under its own name into a
// private folder beside the target and moved over the target once complete.
// The text and binary formats replace their target whole by themselves.
bool writeWhole(tovra_sdk::Scene scene, const ox::String& file)
{
    if (!file.endsWith(ox::String(".kfz"), true))
        return scene.write(file);
    const ox::Path target(file, false);
    const ox::String dir = target.dir().isEmpty() ? ox::String(".") : target.dir();
    std::string pattern = std::string(ox::Path::join(dir, ox::String(".") + target.file(true) + ".tmp-").buf()) + "XXXXXX";
    if (!::mkdtemp(pattern.data()))
        return false;
    const ox::String folder(pattern.c_str());
    const ox::String staged = ox::Path::join(folder, target.file(true));
    bool ok = scene.write(staged) && ox::fs::isFile(staged);
    ok = ok && ox::fs::moveFile(staged, file);
    ox::fs::rmFile(staged);
    ox::fs::rmDir(folder);
    return ok;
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

    if (file.isEmpty() || !writeWhole(scene, file)) {
        errorBox(ox::String::format("Failed to write: %s", file.buf()));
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
