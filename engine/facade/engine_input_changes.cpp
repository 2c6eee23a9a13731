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
#include "engine/solvers/pass_solver.h"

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
    } else if (input.type() == AttrType::String && t.type() == AttrType::String && t.asString() == input.asString()) {
        // A text set again to what it holds is left alone: replacing it frees
        // the text a running render may be reading (the colour space, output
        // names), and exporters set the same texts again on every update.
        return;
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

namespace {

// A node of the live scene is its counterpart in another copy: the same name
// and type (names are never given twice in a scene).
bool isCounterpart(const tovra_sdk::Node& live, const tovra_sdk::Node& other)
{
    return live && other && live.name() == other.name() && live.type() == other.type();
}

// affectsRender judged in `reference`, a copy of the node's scene: the
// active camera and its parts, the sun and the solar context are read there,
// never from the live scene, whose lock an observer call must not take.
bool affects(tovra_sdk::Scene reference, const tovra_sdk::Node& node)
{
    const tovra_sdk::Node settings = reference.settings(false);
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
        if (!isCounterpart(node, a.node) && node.isTypeOf(String(a.type)))
            return false;
    if (node.isTypeOf(String("xform"))) {
        const tovra_sdk::Node direction = nodeAt(reference.solarContext(), "direction");
        const tovra_sdk::Node here = reference.findNode(node.name());
        if (!isCounterpart(node, direction) && here) {
            const tovra_sdk::NodeVector c = here.children(0);
            if (c.size() == 1 && c[0].isTypeOf(String("camera")) && c[0] != camera)
                return false;
        }
    }
    return true;
}

// What becomes of a change that is not ignored.
enum class Fate { copied, developed, queued };

Fate fateOf(tovra_sdk::Scene reference, const tovra_sdk::Node& node, const tovra_sdk::Input& input,
            bool orvanePresent)
{
    const String name = input.name();
    const tovra_sdk::Input parent = input.parent();
    const String parentName = parent ? parent.name() : String();

    // 7. Output and scheduling settings, and nodes the render does not use.
    if ((node.isTypeOf(String("settings")) &&
         isAny(name, {"outputName", "outputDir", "threads", "priority", "iprNavigation"})) ||
        (node.isTypeOf(String("beautyPass")) &&
         isAny(name, {"solver", "targetLevel", "resume", "outputName", "outputExt", "outputDepth", "colorSpace",
                      "overridePath", "saveImage", "saveKfi"})) ||
        !affects(reference, node))
        return Fate::copied;

    // 8. Display-side settings.
    const tovra_sdk::Node settings = reference.settings(false);
    const tovra_sdk::Node camera = nodeAt(settings, "camera");
    const tovra_sdk::Node beautyPass = nodeAt(settings, "beautyPass");
    const tovra_sdk::Node liveLights = nodeAt(settings, "liveLights");
    const tovra_sdk::Node sensor = nodeAt(camera, "sensor");
    const tovra_sdk::Node lens = nodeAt(camera, "lens");
    bool display = false;
    if (isCounterpart(node, settings)) {
        display = isAny(name, {"colorSpace", "displayImage", "falseColor", "noiseAndGrain", "iprDenoise", "useGpu"});
    } else if (isCounterpart(node, beautyPass)) {
        display = isAny(name, {"denoiseImage", "denoiserTextureStrength", "targetNoise", "filterOutliers", "real1",
                               "real2", "real3", "real4", "string1", "string2", "string3", "string4"});
    } else if (isCounterpart(node, camera)) {
        display = name == "exposureMode" || (name == "ev" && find(camera, "exposureMode").asString(true) == "both");
    } else if (isCounterpart(node, sensor)) {
        display = (!orvanePresent && parentName == "bloom") || isAny(name, {"iso", "sharpness", "tonemapping"});
    } else if (node.isTypeOf(String("postEffect")) || node.isTypeOf(String("tonemapping"))) {
        display = true;
    } else if (isCounterpart(node, liveLights) && name == "multiplier") {
        display = true;
    } else if (isCounterpart(node, lens)) {
        display = name == "diffraction" || parentName == "filters";
    } else if (node.isTypeOf(String("lensFilter"))) {
        display = true;
    }
    return display ? Fate::developed : Fate::queued;
}

} // namespace

bool Engine::affectsRender(const tovra_sdk::Node& node) const
{
    return affects(node.scene(), node);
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
    if (parent && parent.name() == "preview")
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
    const bool orvanePresent = tovra->hasSolverOf(tovra::SolverClass::orvane);

    // 6. The change is judged in the snapshot of the live scene, which
    // follows every change (whatever becomes of it here: a later replay may
    // copy this node whole), and outside an interactive render in the
    // render scene's copy.
    ChangeRecord record;
    Fate fate = Fate::queued;
    bool staged = false;
    if (queueing()) {
        staged = stageInputChange(ChangeKind::InputChanged, input, record);
        std::lock_guard<std::mutex> lock(stagingMutex);
        if (stagingScene)
            fate = fateOf(stagingScene, node, input, orvanePresent);
    } else {
        std::lock_guard<std::mutex> lock(renderSceneMutex);
        tovra::EngineScene* rs = renderScene();
        if (rs == nullptr || !rs->sdkScene)
            return;
        fate = fateOf(rs->sdkScene, node, input, orvanePresent);
    }

    // The render scene's copy, under renderSceneMutex: a queued change never
    // waits for it (a batch holds it while it replays). A render scene that
    // shares the live scene needs no copies.
    const tovra_sdk::Scene liveOne = node.scene();
    auto copyOf = [&]() -> tovra_sdk::Scene {
        tovra::EngineScene* rs = renderScene();
        if (rs == nullptr || !rs->sdkScene || rs->sdkScene == liveOne || rs->sdkScene.nodeCount() == 0)
            return tovra_sdk::Scene(static_cast<interfaces::IScene*>(nullptr));
        return rs->sdkScene;
    };

    // 7. Copied, and the render goes on.
    if (fate == Fate::copied) {
        std::lock_guard<std::mutex> lock(renderSceneMutex);
        if (const tovra_sdk::Scene mirror = copyOf())
            if (tovra_sdk::Input t = mirrorInput(mirror, input, true))
                copyValue(mirror, input, t);
        return;
    }

    // 8. Copied and the image developed again.
    if (fate == Fate::developed) {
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
