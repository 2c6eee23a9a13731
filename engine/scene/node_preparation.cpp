// Node preparation: smart nodes, mesh tangents, geometry modifiers, UV wiring
// and the Prep pass over the render state's nodes.

#include "engine/scene/node_preparation.h"

#include <atomic>
#include <unordered_set>
#include <utility>

#include <ox/log.h>
#include <ox/string_vector.h>

#include "engine/geometry/evaluate_context.h"
#include "engine/runtime/parallel.h"
#include "engine/runtime/thread_pool.h"
#include "engine/scene/engine_scene.h"
#include "engine/scene/mesh_tangents.h"
#include "engine/scene/uv_channels.h"
#include "sdk/src/graph/node.h"

namespace ox::tovra {

namespace sdk = tovra_sdk;

namespace {

// Nested parallel loops: a caller that already spreads nodes over every
// processor gives each node's own loops one thread, or the machine would run
// processors squared threads.
MeshTangentOptions tangentOptions(u64 concurrentNodes)
{
    MeshTangentOptions options;
    options.maxThreads = concurrentNodes > 1 ? 1 : 0;
    return options;
}

bool cameraOnly(const UpdateFlags& f)
{
    return f.camera != 0 && f.materials == 0 && f.environment == 0 && f.groundPlane == 0 && f.assignments == 0 &&
           f.geometry == 0 && f.lights == 0 && f.sun == 0;
}

void appendOnce(sdk::NodeVector& list, const sdk::Node& node)
{
    if (node && !list.contains(node))
        list.push_back(node);
}

} // namespace

bool modifiesMeshData(const sdk::Node& modifier)
{
    const sdk::Input modifies = nodeInput(modifier, "modifies");
    if (!modifies)
        return false;
    const StringVector names = modifies.asString(false, nullptr).split(',', true);
    return names.contains(String("points"), false) || names.contains(String("uvs"), false);
}

void expandSmartNodes(sdk::Scene scene, UpdateFlags& flags, sdk::NodeVector& out)
{
    const sdk::NodeVector smart = scene.nodes(String("smart"), true);
    if (smart.empty())
        return;
    flags.materials = 1;

    for (sdk::Node n : smart) {
        if (n.isTypeOf(String("pbr"))) {
            sdk::Input uvCoord = nodeInput(n, "uvCoord");
            if (uvCoord && !uvCoord.connected()) {
                sdk::Node texform = n.scene().createNode(String("texform"), n.name() + "__deftexform__", String());
                if (texform)
                    uvCoord.connect(texform.output(String("outUV")));
            }
        }
        (void)n.nodePrep();

        const String name = n.hasOutput(String("outNode")) ? n.output(String("outNode")).asString(nullptr) : String();
        const sdk::Node o = name.isEmpty() ? sdk::Node() : n.scene().findNode(name);
        if (o) {
            out.push_back(o);
            for (const sdk::Node& d : o.dependencies(false, true))
                out.push_back(d);
        } else if (name.isEmpty()) {
            logError("Smart node '%s' failed to produce an output node.", n.name().buf());
        } else {
            logError("Smart node '%s' failed to produce an output node named '%s'.", n.name().buf(), name.buf());
        }
    }
}

bool preprocessMeshes(const sdk::NodeVector& nodes)
{
    const u32 count = static_cast<u32>(nodes.size());
    if (count == 0)
        return true;
    std::atomic<u32> counter{0};
    std::atomic<bool> result{true};
    const MeshTangentOptions options = tangentOptions(count);
    // One-shot workers: the pool quits and joins them when it goes.
    ThreadPool<ThreadVector> pool;
    pool.startOrRunHere(count == 1 ? 1 : 0, true);
    pool.run(
        [&](ThreadVector&) {
            for (u32 i = counter.fetch_add(1); i < count; i = counter.fetch_add(1)) {
                const sdk::Node node = nodes[i];
                if (node.isTypeOf(String("mesh")) && !preprocessMesh(node, false, options)) {
                    result.store(false);
                    return;
                }
            }
        },
        true);
    return result.load();
}

bool prepareNodes(sdk::Scene scene, UpdateFlags& flags, const sdk::PathVector& paths)
{
    if (cameraOnly(flags))
        return true;

    sdk::NodeVector nodes = scene.stateDependencies(StringVector(), true);
    if (nodes.empty() && paths.empty())
        return true;

    sdk::NodeVector smartOut;
    expandSmartNodes(scene, flags, smartOut);

    // A leaf instanced under several paths is handled once: the modifier
    // tasks rely on every node being theirs alone.
    sdk::NodeVector leaves;
    std::unordered_set<const void*> listed;
    for (const sdk::Path& path : paths) {
        const sdk::Node leaf = path.leaf();
        if (leaf && !listed.count(leaf.impl()) && leaf.dirty(true)) {
            listed.insert(leaf.impl());
            leaves.push_back(leaf);
        }
    }

    if (!preprocessMeshes(leaves))
        return false;

    sdk::NodeVector modified;
    if (!sdk::executeGeoModifiers(leaves, flags, modified))
        return false;

    // A copy shares the array: what is appended here is also prepared below.
    // A node reached twice (a smart output that is already a state
    // dependency) is prepared once.
    sdk::NodeVector all = nodes;
    for (const sdk::Node& n : smartOut)
        appendOnce(all, n);
    for (const sdk::Node& n : modified)
        appendOnce(all, n);

    uv_channels::setupUvDefaults(scene, all);

    for (const sdk::Node& n : nodes) {
        if (!n.hasNodePrep() || n.isTypeOf(String("smart")))
            continue;
        if (!n.nodePrep()) {
            logError("nodePrep() failed for %s node '%s'.", n.type().buf(), n.name().buf());
            return false;
        }
    }
    return true;
}

// The render scene's node-preparation step.
bool EngineScene::prepareNodes(UpdateFlags& flags, const sdk::PathVector& paths)
{
    return ox::tovra::prepareNodes(sdkScene, flags, paths);
}

} // namespace ox::tovra

namespace ox::tovra_sdk {

namespace {

// The body of the modifier loop. Tasks write only to their own target nodes
// and to the two atomics; the caller copies them into the flags afterwards.
struct ExecuteGeoModifiers {
    const NodeVector* nodes = nullptr;
    std::atomic<bool>* changed = nullptr;
    std::atomic<bool>* ok = nullptr;
    ox::tovra::MeshTangentOptions options;

    void operator()(u64 i) const
    {
        if (ok->load())
            modify((*nodes)[i]);
    }

    void modify(Node node) const
    {
        impl::Node* target = impl::nodeOf(node);
        if (!target)
            return;
        target->beginModify();
        target->restoreModifiedInputs();
        const Input modifiers = ox::tovra::nodeInput(node, "modifiers");
        // The count is read again on every round: a modifier may change it.
        for (u64 j = 0; modifiers && j < modifiers.inputCount(); ++j) {
            Node m = modifiers.input(j).asNode(false, nullptr);
            if (!m || !m.hasNodeModify() || !m.nodeModify(node))
                continue;
            node.setDirty(true);
            changed->store(true);
            if (ox::tovra::modifiesMeshData(m) && !ox::tovra::preprocessMesh(node, true, options))
                ok->store(false);
        }
        target->endModify();
    }
};

// Undo records and observer events are kept by the scene for every write; a
// parallel pass must not feed them (and an engine-side change is nothing to
// undo). Both are restored afterwards.
class QuietScene {
public:
    explicit QuietScene(Scene scene) : m_scene(std::move(scene))
    {
        if (!m_scene)
            return;
        m_undo = m_scene.undoEnabled();
        m_events = m_scene.eventsEnabled();
        if (m_undo)
            m_scene.disableUndo();
        if (m_events)
            m_scene.disableEvents();
    }
    ~QuietScene()
    {
        if (m_events)
            m_scene.enableEvents();
        if (m_undo)
            m_scene.enableUndo();
    }
    QuietScene(const QuietScene&) = delete;
    QuietScene& operator=(const QuietScene&) = delete;

private:
    Scene m_scene;
    bool m_undo = false;
    bool m_events = false;
};

} // namespace

bool executeGeoModifiers(const NodeVector& nodes, ox::tovra::UpdateFlags& flags, NodeVector&)
{
    if (nodes.empty())
        return true;
    std::atomic<bool> changed{false};
    std::atomic<bool> ok{true};
    {
        QuietScene quiet(nodes[0].scene());
        ExecuteGeoModifiers body{&nodes, &changed, &ok, {}};
        body.options.maxThreads = nodes.size() > 1 ? 1 : 0;
        ox::tovra::parallelFor(nodes.size(), body);
    }
    if (changed.load())
        flags.geometry = 1;
    return ok.load();
}

} // namespace ox::tovra_sdk
