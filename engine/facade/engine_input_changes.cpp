// impl::Engine: what becomes of a changed input of the live scene. Every
// edited value arrives here, on the thread that edits, while an interactive
// render may run. It is ignored, copied into the render scene's copy only
// (output and scheduling settings, nodes the render does not use), copied
// and the beauty pass's image developed again from the samples it has
// (display-side settings: tonemapping, exposure, denoising, lens filters), or
// queued for the next batch, which restarts the render.

#include <ox/string_vector.h>

#include "engine/control/tovra.h"
#include "engine/facade/engine_impl.h"
#include "engine/facade/scene_mirror.h"
#include "engine/scene/engine_scene.h"
#include "engine/solvers/solver_old.h"

namespace ox::tovra_sdk::impl {

using namespace ipr;

namespace {

tovra_sdk::Input find(const tovra_sdk::Node& n, const char* name)
{
    const String key(name);
    return n && n.hasInput(key) ? n.input(key) : tovra_sdk::Input();
}

tovra_sdk::Node nodeAt(const tovra_sdk::Node& n, const char* name) { return find(n, name).asNode(false); }

bool isAny(const String& s, std::initializer_list<const char*> names)
{
    for (const char* n : names)
        if (s == n)
            return true;
    return false;
}

// The value of a live input copied onto its counterpart: a node value as
// the counterpart of the node (made when there is one to make).
void copyValue(tovra_sdk::Scene mirror, const tovra_sdk::Input& input, tovra_sdk::Input t)
{
    if (input.isNode()) {
        const tovra_sdk::Node value = input.asNode(false);
        t.set(value ? mirrorNode(mirror, value, true) : tovra_sdk::Node());
    } else if (input.type() == AttrType::Array || input.type() == AttrType::Object) {
        copyInputTo(input, t, true);
    } else {
        t.set(input);
    }
}

} // namespace

tovra_sdk::Node Engine::beautyPassOf(tovra_sdk::Scene s)
{
    if (!s || s.nodeCount() == 0)
        return tovra_sdk::Node();
    return s.beautyPass();
}

String Engine::beautyPassName(tovra_sdk::Scene s)
{
    const tovra_sdk::Node pass = beautyPassOf(s);
    return pass ? pass.name() : String();
}

bool Engine::affectsRender(const tovra_sdk::Node& node) const
{
    tovra_sdk::Scene scene = node.scene();
    const tovra_sdk::Node settings = scene.settings(false);
    const tovra_sdk::Node camera = nodeAt(settings, "camera");
    struct Active {
        const char* type;
        tovra_sdk::Node node;
    };
    const Active active[] = {{"camera", camera},
                             {"sensor", nodeAt(camera, "sensor")},
                             {"lens", nodeAt(camera, "lens")},
                             {"region", nodeAt(camera, "region")},
                             {"sun", nodeAt(settings, "sun")}};
    // Another camera (or its parts, or another sun) than the scene renders.
    for (const Active& a : active)
        if (node != a.node && node.isTypeOf(String(a.type)))
            return false;
    if (node.isTypeOf(String("xform"))) {
        const tovra_sdk::Node direction = nodeAt(scene.solarContext(), "direction");
        if (node != direction) {
            const tovra_sdk::NodeVector c = node.children(0);
            if (c.size() == 1 && c[0].isTypeOf(String("camera")) && c[0] != camera)
                return false;
        }
    }
    return true;
}

void Engine::onInputChanged(tovra_sdk::Input input)
{
    // 1.-5. What never concerns the render: no solvers, a rename, a
    // material's preview, metadata, a node outside the filter.
    if (tovra->solverCount() == 0 || !input)
        return;
    const tovra_sdk::Node node = input.node();
    if (!node)
        return;
    if (input == find(node, "name"))
        return;
    const tovra_sdk::Input parent = input.parent();
    const String parentName = parent ? parent.name() : String();
    if (parentName == "preview")
        return;
    if (input.isMeta())
        return;
    {
        std::lock_guard<std::mutex> lock(filterMutex);
        if (!filter.empty()) {
            bool held = false;
            for (const tovra_sdk::Node& n : filter)
                if (n == node) {
                    held = true;
                    break;
                }
            if (!held)
                return;
        }
    }

    // The snapshot follows every change, whatever becomes of it here: a
    // later replay may copy this node whole.
    ChangeRecord record;
    const bool staged = queueing() && stageInputChange(ChangeKind::InputChanged, input, record);

    // 6. What the change is judged by.
    const String name = input.name();
    const tovra_sdk::Node settings = node.scene().settings(false);
    const tovra_sdk::Node camera = nodeAt(settings, "camera");
    const tovra_sdk::Node beautyPass = nodeAt(settings, "beautyPass");
    const tovra_sdk::Node liveLights = nodeAt(settings, "liveLights");
    const tovra_sdk::Node sensor = nodeAt(camera, "sensor");
    const tovra_sdk::Node lens = nodeAt(camera, "lens");
    // The render scene's copy, read under renderSceneMutex: a queued change
    // never waits for it (a batch holds it while it replays).
    const tovra_sdk::Scene liveOne = node.scene();
    auto copyOf = [&]() -> tovra_sdk::Scene {
        tovra::EngineScene* rs = renderScene();
        if (rs == nullptr || !rs->sdkScene || rs->sdkScene == liveOne || rs->sdkScene.nodeCount() == 0)
            return tovra_sdk::Scene(static_cast<interfaces::IScene*>(nullptr));
        return rs->sdkScene;
    };
    bool orvanePresent = false;
    for (const tovra::SolverOld* solver : tovra->solvers())
        if (solver->isOrvane())
            orvanePresent = true;

    // 7. Output and scheduling settings, and nodes the render does not use:
    // copied, and the render goes on.
    const bool outputOnly =
        (node.isTypeOf(String("settings")) &&
         isAny(name, {"outputName", "outputDir", "threads", "priority", "iprNavigation"})) ||
        (node.isTypeOf(String("beautyPass")) &&
         isAny(name, {"solver", "targetLevel", "resume", "outputName", "outputExt", "outputDepth", "colorSpace",
                      "overridePath", "saveImage", "saveKfi"})) ||
        !affectsRender(node);
    if (outputOnly) {
        std::lock_guard<std::mutex> lock(renderSceneMutex);
        if (const tovra_sdk::Scene mirror = copyOf())
            if (tovra_sdk::Input t = mirrorInput(mirror, input, true))
                copyValue(mirror, input, t);
        return;
    }

    // 8. Display-side changes: the image is developed again.
    bool display = false;
    if (node == settings) {
        display = isAny(name, {"colorSpace", "displayImage", "falseColor", "noiseAndGrain", "iprDenoise", "useGpu"});
    } else if (node == beautyPass) {
        display = isAny(name, {"denoiseImage", "denoiserTextureStrength", "targetNoise", "filterOutliers", "real1",
                               "real2", "real3", "real4", "string1", "string2", "string3", "string4"});
    } else if (node == camera) {
        display = name == "exposureMode" || (name == "ev" && find(camera, "exposureMode").asString(true) == "both");
    } else if (node == sensor) {
        display = (!orvanePresent && parentName == "bloom") || isAny(name, {"iso", "sharpness", "tonemapping"});
    } else if (node.isTypeOf(String("postEffect")) || node.isTypeOf(String("tonemapping"))) {
        display = true;
    } else if (node == liveLights && name == "multiplier") {
        display = true;
    } else if (node == lens) {
        display = name == "diffraction" || parentName == "filters";
    } else if (node.isTypeOf(String("lensFilter"))) {
        display = true;
    }
    if (display) {
        bool copied = false;
        {
            std::lock_guard<std::mutex> lock(renderSceneMutex);
            if (const tovra_sdk::Scene mirror = copyOf()) {
                if (tovra_sdk::Input t = mirrorInput(mirror, input, true)) {
                    copyValue(mirror, input, t);
                    t.node().nodePrep();
                    copied = true;
                }
            }
        }
        if (copied) {
            imageUpdateRequests.fetch_add(1);
            wakeImageUpdate();
        }
        return;
    }

    // 9. Everything else restarts the render with the next batch.
    if (staged)
        queueChange(record, true);
}

} // namespace ox::tovra_sdk::impl
