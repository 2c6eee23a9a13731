#pragma once
// The render engine: the public handle a host holds to load a scene, start,
// pause, resume and stop renders, and receive status, progress and images
// through EngineObservers.
//
// `Engine` is a handle over one reference-counted implementation: copies share
// it, the last release destroys it (aborting a running render first). Only the
// static mesh checks live in the SDK library; every other member is defined in
// the engine library, so a program that constructs an Engine or calls its
// members links Tovra::engine (the module tovra_maya2025 contains it).

#include <ox/ds/typed_vectors.h>
#include <ox/export.h>
#include <ox/math.h>
#include <ox/refcounted.h>
#include <ox/string.h>
#include <ox/string_vector.h>
#include <ox/types.h>
#include <ox/version.h>

#include <tovra_sdk/handles.h>
#include <tovra_sdk/image.h>
#include <tovra_sdk/progress.h>

namespace ox {

// The engine's version, 24.6.0.0.
OX_API Version tovraVersion();

} // namespace ox

// When the engine was built: seconds since 1970-01-01 00:00 UTC.
extern "C" OX_API ox::u64 tovraBuildDate();

namespace ox::tovra_sdk {

// What a host hears from an engine. Every operation has an empty default body;
// override only what is needed. Events arrive on the engine's threads (solver,
// runner and delivery threads) as well as on the caller's thread, so an
// implementation must be thread-safe. The empty pass name marks an event about
// the whole render rather than one pass.
//
// The virtual operations are in a fixed slot order: never reorder, only append.
class OX_API EngineObserver {
public:
    EngineObserver() = default;
    // No data: a copy only gets the interface.
    EngineObserver(const EngineObserver&) {}
    EngineObserver& operator=(const EngineObserver&) { return *this; }

    virtual void onSceneLoaded(Scene scene);
    virtual void onSceneUnloaded(Scene scene);
    virtual void onStarting();
    virtual void onStarted(String passName);
    virtual void onStatus(String passName, String status);
    virtual void onError(String passName, String error);
    virtual void onProgress(String passName, Progress progress);
    // The latest image of a pass, at most every 10 ms per engine. The pixels
    // belong to the engine and stay valid during the call only: copy what is
    // kept.
    virtual void onImage(String passName, Image image);
    virtual void onStopping(String passName);
    // A pass's solver has ended; with the empty pass name, the whole render
    // has, sent once per render after every pass's own (also when a final
    // render ends by itself), so a program may wait for that one alone.
    virtual void onStopped(String passName);
    // Lets the host process its own events while the engine waits.
    virtual void doEvents();
    virtual ~EngineObserver();
};

namespace impl {
class Engine;
}

class OX_API Engine : public RefersTo<RefCounted> {
public:
    // A new engine with an empty scene; its three service threads run until
    // the last handle is released.
    Engine();
    // Shares the other handle's engine.
    Engine(const Engine& other);
    Engine(Engine&& other);
    Engine& operator=(const Engine&) = default;
    Engine& operator=(Engine&&) = default;
    ~Engine() override;

    // ---- observers -----------------------------------------------------
    // False when already subscribed (or null); the engine never owns them.
    bool subscribe(EngineObserver* observer);
    // False when the observer was not subscribed.
    bool unsubscribe(EngineObserver* observer);
    // False when there was none.
    bool unsubscribeAll();
    // Watch (or stop watching) the changes of another scene; the scene's result.
    bool subscribeTo(Scene scene);
    bool unsubscribeFrom(Scene scene);

    // ---- scene -----------------------------------------------------------
    // Stops any render and makes the scene the engine's live scene. Loading
    // the scene already loaded does nothing and sends no event.
    bool loadScene(Scene scene);
    // Reads a scene file into a new scene. False when the file (or the
    // built-in node definitions) cannot be read; the new, empty or partly
    // read scene is then in place and no onSceneLoaded is sent.
    bool loadScene(String path);
    Scene scene() const;
    void setFilter(NodeVector nodes);

    // ---- render control ---------------------------------------------------
    // Stops a running render, then starts one solver per render pass. False
    // (with onStopped for the whole render) when nothing could be started.
    bool start();
    // With wait, returns when the render has ended; called with wait from an
    // observer on one of the engine's threads it only requests the stop (a
    // thread cannot wait for itself) and logs a warning.
    bool stop(bool wait = true, bool abort = false);
    bool abort(bool wait = true);
    // Stops the render but keeps it counted as running; resume restarts it.
    bool pause(bool wait = true, bool abort = false);
    // False unless paused; the render restarts on the engine's update thread.
    bool resume();
    // Restarts the solver of one pass with the pass node's current inputs.
    bool reRender(String passName);

    void enableInteractiveMode();
    void disableInteractiveMode();
    bool interactiveMode() const;
    void enableDisplayTransform();
    void disableDisplayTransform();
    // Images while the render runs (on by default). A program that only
    // writes the finished image turns them off: the render then spends no
    // time developing images nobody sees, and hands out the final image
    // alone (none for a pass of 32-bit output). writeImage and the files a
    // pass saves are not affected.
    void enableImageUpdates();
    void disableImageUpdates();

    // A start succeeded and no stop followed (also while paused).
    bool running() const;
    bool paused() const;
    // The engine object's runner state at this moment.
    bool rendering() const;
    bool stopping() const;
    bool aborting() const;
    bool stopped() const;
    bool failed() const;

    // Writes the current image of a pass (at once when its solver has ended,
    // otherwise from the solver's render loop). A colour space that is empty
    // or "auto" means the default. False when no solver renders that pass.
    bool writeImage(String passName, String path, u64 bitDepth, String colorSpace);

    // ---- picking and navigation ----------------------------------------------
    // What lies under pixel (x, y) of the beauty pass's image, answered from
    // the render the last start (or applied batch of edits) prepared, through
    // the beauty pass's solver: edits not yet applied are not seen. Without
    // such a solver (before a successful start, after a scene load), and
    // while a start, a stop or a batch of edits is under way, every query
    // answers as for a pixel over empty background. Nodes are those of the
    // live scene (found by name). Callable from any thread, also while
    // rendering; nothing is changed.

    // The camera's ray through the pixel centre and the lens centre; false,
    // with the outputs untouched, when the camera gives no ray there.
    bool generateRay(math::VecT<3, float>& origin, math::VecT<3, float>& direction, int x, int y);
    // Distance along that ray to the nearest surface; -1 when it hits none.
    float pickCameraDistance(int x, int y);
    // The transform node of the object hit, or an empty node.
    Node pickInstance(int x, int y);
    // The material of the surface hit, or an empty node.
    Node pickMaterial(int x, int y);
    // Both at once, with `name` set to the name of the object's shape node;
    // gives the object's instance id (see instancesBoundingBoxes). On a miss
    // both nodes become empty, `name` is left alone and 0 is returned.
    u64 pickInstanceAndMaterial(Node& instance, Node& material, String& name, int x, int y);
    // Where the pixel's ray passes closest to the line pivot + t * axis: that
    // t, in units of the axis vector's length. 0 when there is no ray, when
    // ray and axis are parallel, or when the closest point of the ray lies
    // behind the camera.
    float projectNearestRayPointToPivotAxis(math::VecT<3, float> pivot, math::VecT<3, float> axis, int x, int y);
    // The world box of the objects with the given instance ids (unknown ids
    // are skipped; none found leaves min at the largest float and max at the
    // lowest); with no ids, the box of the whole render scene.
    void instancesBoundingBoxes(math::VecT<3, float>& min, math::VecT<3, float>& max, ds::UInt64Vector ids);
    // Accepted for hosts that call it; moves nothing (objects move through
    // their transform nodes).
    void translate(math::VecT<3, float> direction, float distance, ds::UInt64Vector ids);

    // ---- static information ------------------------------------------------
    static Version version();
    // Seconds since 1970-01-01 00:00 UTC.
    static u64 buildDate();
    // Whether render threads lower their own priority (the control thread
    // below normal, the workers to the lowest), process-wide. On by default,
    // which suits a render inside an interactive host; a program that only
    // renders turns it off and its renders keep the priority it runs at.
    static void setLowRenderPriority(bool low);
    static bool lowRenderPriority();
    // Names, versions and licences of the libraries the engine uses.
    static String thirdPartyLicenseInfo();

    // Empty when the mesh node's buffers fit together (or it is not rendered
    // as a mesh), else what is wrong; empty for an empty handle.
    static String checkMesh(const Node& node);
    // The messages of the nodes that fail the check, in order; valid nodes
    // add nothing.
    static StringVector checkMeshes(const NodeVector& nodes);
    // Why a render could not use the file that an IES light's photometric
    // profile or an image dome's picture names, as a clause ("does not parse
    // as a photometric profile (...)", "cannot be read (...)"): the profile is
    // read through the engine's photometric loader, whose own report is
    // logged once per file as at render, the picture judged by its header.
    // Empty when it could, when the node names no file that can be found, and
    // for nodes of other types.
    static String checkInputFile(const Node& node);
    // Rewrites every mesh node that passes its check and is not optimised yet
    // in the optimised layout (welded points, cut buffers), on the engine's
    // workers; false when a mesh failed its check (the others are still
    // converted). Nodes that are not meshes are left alone.
    static bool optimizeMeshes(const NodeVector& nodes);
    static bool optimizeMesh(const Node& node);

private:
    impl::Engine* engine() const;
};

} // namespace ox::tovra_sdk
