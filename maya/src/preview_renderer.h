#pragma once
// The material-preview renderer "Tovra": the host's material previews
// rendered with a second engine of the plug-in's own, filled by a second
// exporter, both apart from the plug-in's Renderer. The host walks it through
// a scene update (the preview mesh, camera, transforms and shader by id),
// the resolution and a job; every image of its engine goes back to the host
// through progress and refresh, from the engine's delivery thread.
//
// While a preview renders, the event callbacks hand it the changes they
// record for the interactive render too (under the change lists' mutex, so
// the preview's own lock comes second), and its engine applies them as
// incremental updates: editing a shader updates its preview live.
#include <maya/MMatrix.h>
#include <maya/MMessage.h>
#include <maya/MObject.h>
#include <maya/MObjectHandle.h>
#include <maya/MPxRenderer.h>
#include <maya/MStatus.h>
#include <maya/MString.h>
#include <maya/MUuid.h>

#include <mutex>

#include <ox/string.h>
#include <tovra_sdk/engine.h>

#include "src/exporter/exporter.h"

namespace ox::tovra_maya {

struct AttributeChange;

class PreviewRenderer : public MPxRenderer, public tovra_sdk::EngineObserver {
public:
    PreviewRenderer();
    ~PreviewRenderer() override;
    PreviewRenderer(const PreviewRenderer&) = delete;
    PreviewRenderer& operator=(const PreviewRenderer&) = delete;

    // The host's creator: a new preview renderer, then the per-node callbacks
    // on every relevant node, so that edits reach it while it renders.
    static void* creator();

    // ---- the host's preview protocol ----
    MStatus startAsync(const JobParams& params) override;
    MStatus stopAsync() override;
    // Always true: the preview renders on its engine's threads.
    bool isRunningAsync() override;
    MStatus beginSceneUpdate() override;
    MStatus translateMesh(const MUuid& id, const MObject& node) override;
    MStatus translateLightSource(const MUuid& id, const MObject& node) override;
    MStatus translateCamera(const MUuid& id, const MObject& node) override;
    MStatus translateEnvironment(const MUuid& id, EnvironmentType type) override;
    MStatus translateTransform(const MUuid& id, const MUuid& childId, const MMatrix& matrix) override;
    MStatus translateShader(const MUuid& id, const MObject& node) override;
    // "imageFile" lights the preview with that image, else the colour dome.
    MStatus setProperty(const MUuid& id, const MString& name, const MString& value) override;
    MStatus setProperty(const MUuid& id, const MString& name, float value) override;
    MStatus setProperty(const MUuid& id, const MString& name, int value) override;
    MStatus setProperty(const MUuid& id, const MString& name, bool value) override;
    MStatus setShader(const MUuid& id, const MUuid& shaderId) override;
    MStatus setResolution(unsigned int width, unsigned int height) override;
    MStatus endSceneUpdate() override;
    MStatus destroyScene() override;
    // False while the engine renders or stops: its threads run module code.
    bool isSafeToUnload() override;

    // ---- the engine's images ----
    // Flipped to the host's bottom-up rows as float RGBA and handed on.
    void onImage(String passName, tovra_sdk::Image image) override;

    // ---- forwarding from the event callbacks (host main thread) ----
    // Whether a preview renders now.
    static bool isActive();
    // Each records the change for the active preview, which hands it to its
    // exporter at its next apply step (every 0.033 s, on the host's main
    // thread, in one event group): the callbacks forward from inside the
    // host's locks, and no host call is made under the preview's.
    static void forwardConnect(const AttributeChange& change);
    static void forwardDisconnect(const AttributeChange& change);
    // Applied only for shading, texture and placement nodes, shading
    // engines, the plug-in's nodes and the shading nodes the exporter
    // translates.
    static void forwardAttributeChange(const AttributeChange& change);
    static void forwardSetMembers(MObjectHandle set);
    // The apply step: what was forwarded since the last one, in order.
    void applyForwardedChanges();

    tovra_sdk::Engine engine;
    Exporter exporter;
    JobParams jobParams;
    // Images delivered since the last job or preparation, in hundredths; the
    // host's progress report is a base-class call of the same name.
    double progress = 0.0;
    // The host timer of the apply step, while this preview is the active one.
    MCallbackId applyTimer = 0;
    std::mutex refreshMutex;
    MObjectHandle shader;
    bool sceneReady = false;

private:
    // The preview scene, built once per preview renderer and reused across
    // scene updates.
    void buildScene();
    // Aborts the engine and leaves an empty scene; no preview is active after.
    void clearScene();
    static bool previewsAttributeOf(MObjectHandle node);
    static void onApplyTimer(float elapsed, float last, void* preview);
    // progress = 0, under the refresh lock the image thread counts under.
    void resetProgress();
    // Every instance of the preview scene inherits its visibility.
    void inheritVisibility();
    // The host node of the id; an empty handle when none has it.
    MObjectHandle findMayaNode(const MUuid& id);
    // The engine's scene, which every override and forwarded change edits.
    tovra_sdk::Scene previewScene() const;
};

// Whether the host knows the option variable (optionVar -exists).
bool optionVarExists(const MString& name);

} // namespace ox::tovra_maya
