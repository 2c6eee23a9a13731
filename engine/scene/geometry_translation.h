#pragma once
// Geometry translation: every SDK instance path of type "geometry" gets the
// surface of its leaf node (made once, then updated in place), the
// parameters the leaf's inputs give, and one instance per placement (one for
// a plain path, one per element of an instancer, plus the grass grown on a
// mesh). Instances are identified across updates by 64-bit keys derived from
// the path's hash, so an update re-binds what it finds and the geometry step
// prunes the instances whose keys no path claims any more.
//
// Runs on the thread that updates the render scene, while no solver reads it.

#include <functional>
#include <vector>

#include <ox/types.h>

#include <tovra_sdk/handles.h>

#include "engine/scene/engine_scene.h"

namespace ox::tovra {

// a XOR (b + 0x9e3779b9 + (a << 6) + (a >> 2)) on unsigned 64-bit values.
u64 combineInstanceKey(u64 a, u64 b);

// The first node along the path of type "instancer"; empty when none.
tovra_sdk::Node pathInstancer(const tovra_sdk::Path& path);

// The element count an instancer reports for its keys: the buffer count of
// "instances" of its first step, whatever the element type.
u64 instancerKeyCount(const tovra_sdk::Node& instancer);

// The element count an instancer places: 4 x 4 float matrices, a buffer of
// another element type counted in 64-byte units.
u64 instancerMatrixCount(const tovra_sdk::Node& instancer);

// The grass node of a "mesh" leaf (its "grass" input); empty otherwise.
tovra_sdk::Node meshGrassNode(const tovra_sdk::Node& leaf);

// The keys of a path's instances in order: per instancer element
// combine(h, i), each followed by its grass key when the mesh grows grass;
// without an instancer h, then the grass key.
std::vector<u64> instanceKeys(const tovra_sdk::Path& path);

// The same keys handed one by one to `claim`, for the path's instancer
// (pathInstancer) found by the caller; no list is made.
void forEachInstanceKey(const tovra_sdk::Path& path, const tovra_sdk::Node& instancer,
                        const std::function<void(u64)>& claim);

// Marks the instance that instanceMap holds for the key as claimed by a path
// of the current geometry step; a key without an instance is ignored.
void claimInstanceKey(EngineScene& scene, u64 key);

// Claims the path's existing instances and refreshes their render flags.
// False only for an empty path.
bool refreshPathInstances(EngineScene& scene, const tovra_sdk::Path& path, const tovra_sdk::Node& instancer);

// The surface of a leaf node, made when the leaf has none (an area light
// whose shape asks for another kind gets a new one). Null for a mesh built
// earlier in this step, for kinds without a surface and for unsupported
// types (ok cleared for those, with a warning).
Surface* GeometryFactory(EngineScene& scene, const tovra_sdk::Node& leaf, const BuiltMeshes& builtMeshes,
                         bool& ok);

// Reads the leaf's inputs into its surface (meshes are built, grass grown,
// lights get their emitter material in `material`). False when the leaf has
// no surface or the type is unknown.
bool updateSurface(EngineScene& scene, const tovra_sdk::Path& path, tovra_sdk::NodeVector& appended,
                   BuiltMeshes& builtMeshes, Material*& material, bool& ok);

// Creates or re-binds the path's instances (addInstance enters new ones in
// instanceMap).
bool createInstances(EngineScene& scene, const tovra_sdk::Path& path, const tovra_sdk::Node& instancer,
                     Material* material, const MaterialIndexMap& slotMap, bool materialFound, bool& ok);

} // namespace ox::tovra
