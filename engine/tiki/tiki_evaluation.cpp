/*
 * Walks the vertex trees of a camera path and a light path and turns them into radiance, eight
 * lanes at a time. The camera walk evaluates a vertex, brings the path's inside list up to that
 * vertex, connects it to the light path in Bpt mode and then recurses into the children. The light
 * walk updates its own list in the same way but connects its vertices to the lens instead. Both
 * recurse through one helper that saves and restores the list, so sibling branches do not see each
 * other's crossings. The two hooks at the end make these walks reachable through TikiPathHooks.
 */
#include "engine/tiki/tiki_evaluation.h"

#include "engine/geometry/render_instance.h"
#include "engine/materials/material.h"
#include "engine/spectral/lanes.h"
#include "engine/tiki/tiki_camera_path.h"
#include "engine/tiki/tiki_kernels.h"
#include "engine/tiki/tiki_path.h"
#include "engine/tiki/tiki_steps.h"
#include "engine/tiki/tiki_thread.h"

namespace ox::tovra {

namespace {

// The unique-union test of light that arrives at a vertex: only the chosen
// depth with the chosen radiance depth contributes.
bool uniqueUnionRefuses(const TikiCameraPathContext& context, const TikiVertex& vertex, i32 radianceDepth)
{
    const TikiKernelSettings* k = context.kernel;
    if (k == nullptr || !k->uniqueUnion)
        return false;
    // The caller passes 0 for light met directly and 1 for light sampled at the vertex. With
    // chosen depths 2 and 1, a surface at depth 2 passes, while an emitter hit at depth 2 is
    // refused because its radiance depth is 0.
    return i32(vertex.depth) != k->depthImportanceContribution || k->depthRadianceContribution != radianceDepth;
}

// The interfaces crossed without scattering on the way into `vertex` (the
// off-tree vertices of its chain), toggled on the list as the path steps
// toggled them when it met them.
void toggleCrossedChain(TikiInsideList& list, const TikiVertex& vertex)
{
    // Starts at the link, not at `vertex` itself, whose own interface is handled by pickSurface
    // and crossInto.
    for (const TikiVertex* u = vertex.unfinished; u != nullptr; u = u->unfinished) {
        if (u->instance == nullptr)
            continue;
        const Material* m = u->instance->materialOf(u->hit.primitive);
        if (m == nullptr)
            continue;
        const TikiInsideEntry pair{m, m};
        insideListToggleChain(list, &pair, 1);
    }
}

// The vertex's own surface as the inside list sees it on entering.
void pickSurface(TikiInsideList& list, const TikiVertex& vertex)
{
    if (vertex.kind == TikiVertexKind::Medium || vertex.material == nullptr)
        return;
    // The material of the hit primitive comes first; the vertex's material stands in when there is
    // no instance or the primitive has none.
    const Material* m = vertex.instance != nullptr ? vertex.instance->materialOf(vertex.hit.primitive) : nullptr;
    if (m == nullptr)
        m = vertex.material;
    const u32 index = m->index >= 0 ? u32(m->index) : kTikiNone;
    insideListPick(list, index, m, m, vertex.material);
}

// Into a child through the vertex's own interface, unless the lobe that
// reached it had none.
void crossInto(TikiPath& path, const TikiCameraPathContext& context, const TikiVertex& vertex,
               const TikiVertex& child)
{
    // The flag is read from the child because it describes the lobe that led there, so of two
    // siblings one may cross the interface and the other leave the list alone.
    if ((child.arrivingFlags & kTikiStateLastLobeNoInterface) != 0 || vertex.interface == nullptr)
        return;
    const Material* const* materials = context.scene != nullptr ? context.scene->materials() : nullptr;
    const u32 count = context.scene != nullptr ? context.scene->materialCount() : 0;
    const u32 hitId = vertex.material != nullptr && vertex.material->index >= 0 ? u32(vertex.material->index) : kTikiNone;
    insideListCross(path.inside, materials, count, vertex.material, vertex.interface, vertex.interface,
                    vertex.insideIndex, hitId, vertex.instance);
}

// The children of `vertex` on `path`, each from the list saved before the
// first; a ninth open branch follows them without restoring.
template <class Visit>
void walkChildren(TikiPath& path, const TikiCameraPathContext& context, TikiVertex& vertex, Visit visit)
{
    const u32 n = vertex.childCount < kTikiMaxChildren ? vertex.childCount : kTikiMaxChildren;
    if (n == 0)
        return;
    // An only child needs no saved list. When the push fails, `branched` stays false, so the
    // restore and the pop are skipped too and the branch stack stays balanced.
    const bool branched = n >= 2 && path.pushBranch();
    for (u32 i = 0; i < n; ++i) {
        const u32 index = vertex.children[i];
        // A skipped index leaves the list untouched, since the test precedes the crossing.
        if (index >= path.poolTop || index >= path.vertices.size())
            continue;
        TikiVertex& child = path.vertices[index];
        crossInto(path, context, vertex, child);
        visit(child);
        if (branched)
            path.restoreBranch();
    }
    if (branched)
        path.popBranch();
}

void multiplyLanes(float out[8], const float weights[8])
{
    for (int k = 0; k < 8; ++k)
        out[k] *= weights[k];
}

// Unlike the light hook, this leaves the inside list of the camera path as the caller prepared it.
void evaluateTreeHook(float out[8], TikiCameraPathContext& context, TikiVertex& first)
{
    evaluateVertexTree(out, context, first);
}

void connectLightHook(TikiCameraPathContext& context, TikiVertex& first, const math::Vec3d& lens)
{
    // The light path's own list starts empty, whatever the last sample left.
    if (context.lightPath != nullptr) {
        context.lightPath->inside.count = 0;
        context.lightPath->inside.pending = kTikiNone;
    }
    connectLightVertices(context, first, lens);
}

} // namespace

// Writes one vertex's contribution into `result`, cleared first; on false the caller must add
// nothing. Environment and emitter hits fall through to the common weighting at the end, while
// scattering vertices return early.
bool evaluateVertex(float result[8], TikiCameraPathContext& context, u8& gathered, TikiVertex& vertex)
{
    gathered = 0;
    for (int k = 0; k < 8; ++k)
        result[k] = 0.0f;
    if (vertex.kind == TikiVertexKind::IgnoredInterface)
        return false;
    if ((vertex.flags & kTikiVertexEnvironment) != 0) {
        if (uniqueUnionRefuses(context, vertex, 0))
            return false;
        Lanes8 radiance{};
        const u32 slot = vertex.arrivingFlags & kTikiRayClassMask;
        if (context.scene == nullptr || context.wavelengths == nullptr ||
            !context.scene->environment(radiance, slot, *context.wavelengths, vertex.incoming, context.filmPosition))
            return false;
        for (int k = 0; k < 8; ++k)
            result[k] = radiance[k];
    } else if (vertex.kind == TikiVertexKind::Emitter) {
        if (uniqueUnionRefuses(context, vertex, 0))
            return false;
        if (!emitterHit(result, context, vertex))
            return false;
    } else {
        // Only scattering vertices take light samples: a lens, an unusable
        // hit or an invisible surface left on the tree has nothing to offer.
        if (vertex.kind != TikiVertexKind::Surface && vertex.kind != TikiVertexKind::Medium)
            return false;
        // With a maxPathDepth of 4, a vertex at depth 3 still takes light samples and one at depth
        // 4 does not. Emitter and environment hits have no such test here, so they still count at
        // depth 4.
        if (i32(vertex.depth) >= context.maxPathDepth || uniqueUnionRefuses(context, vertex, 1))
            return false;
        directLightingAtVertex(result, context, vertex);
        if (vertex.kind != TikiVertexKind::Medium &&
            (vertex.flags & (kTikiVertexSpecularA | kTikiVertexSpecularB)) != 0 &&
            tikiMaterialSpecularity(vertex.material) <= kTikiDiffuseSpecularity) {
            // Set before the gather and kept even if it yields nothing; the tree walk hands it on
            // to connectLightTree.
            gathered = 1;
            float photons[8] = {};
            if (gatherPhotons(photons, context, vertex))
                for (int k = 0; k < 8; ++k)
                    result[k] += photons[k] * vertex.weights[k];
        }
        // Returns before the common weighting: the photons already carry the vertex weights, and
        // falling through would apply them twice.
        return true;
    }
    multiplyLanes(result, vertex.weights);
    // Reached only by environment and emitter hits that delivered light, so scattering vertices
    // never lower the depth.
    if (context.kernel != nullptr && context.kernel->rrGuiding && context.thread != nullptr)
        context.thread->guideCounters.lowerPathDepth(i32(vertex.depth));
    return true;
}

// Adds to `accumulator` without clearing it. `context.path` must be set, and its inside list must
// describe the state on arrival at `vertex`, before the interfaces of its chain are toggled.
void evaluateVertexTree(float accumulator[8], TikiCameraPathContext& context, TikiVertex& vertex)
{
    float result[8];
    u8 gathered = 0;
    if (evaluateVertex(result, context, gathered, vertex))
        for (int k = 0; k < 8; ++k)
            accumulator[k] += result[k];
    TikiPath& path = *context.path;
    if (vertex.kind != TikiVertexKind::Emitter) {
        // The chain comes before the vertex's own surface, in the order the path met them, and
        // both precede the connections and the children, which start from the resulting list.
        toggleCrossedChain(path.inside, vertex);
        pickSurface(path.inside, vertex);
        const TikiPath* light = context.lightPath;
        // Connections start at the single child of the light path's vertex 0, not at vertex 0
        // itself; with no child or several, this step is skipped.
        if (context.kernel != nullptr && context.kernel->mode == TikiMode::Bpt && light != nullptr &&
            light->poolTop != 0 && light->vertices[0].childCount == 1) {
            const u32 c = light->vertices[0].children[0];
            if (c < light->poolTop)
                connectLightTree(accumulator, context, vertex, context.lightPath->vertices[c], gathered != 0);
        }
    }
    walkChildren(path, context, vertex,
                 [&](TikiVertex& child) { evaluateVertexTree(accumulator, context, child); });
}

// Works on the light path's inside list, which must be empty at the first vertex; connectLightHook
// clears it, so any other caller has to do the same.
void connectLightVertices(TikiCameraPathContext& context, TikiVertex& vertex, const math::Vec3d& lens)
{
    if (context.lightPath == nullptr)
        return;
    TikiPath& path = *context.lightPath;
    toggleCrossedChain(path.inside, vertex);
    pickSurface(path.inside, vertex);
    connectToCamera(context, vertex, lens);
    walkChildren(path, context, vertex, [&](TikiVertex& child) { connectLightVertices(context, child, lens); });
}

// Sets these two hooks and leaves the rest of `hooks` as it was.
void installTikiEvaluation(TikiPathHooks& hooks)
{
    hooks.evaluateVertexTree = evaluateTreeHook;
    hooks.connectLightVertices = connectLightHook;
}

} // namespace ox::tovra
