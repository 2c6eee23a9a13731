#pragma once
// Mesh preprocessing: the data of SDK mesh nodes rewritten in place, once per
// node, into the form the render meshes are built from fastest. Buffers larger
// than the polygons need are cut to the used vertices (wild values clamped on
// the way), then vertices equal in position, normal and every UV and tangent
// channel are merged and the polygon indices rewritten.
//
// Nodes are optimised on a one-shot worker pool, each node by one worker.
// Writes into the SDK scene (input values, which notify the scene) are
// serialised through sdkWriteMutex(); the heavy work runs unlocked.

#include <atomic>
#include <mutex>

#include <ox/data_type.h>
#include <ox/types.h>

#include <tovra_sdk/handles.h>

namespace ox::tovra {

// Values beyond this magnitude (and NaN) are replaced when buffers are cut.
inline constexpr float kMeshValueLimit = 1e9f;

// Serialises writes of input values into SDK scenes from worker threads.
std::mutex& sdkWriteMutex();

// The lock of one mesh node's preparation (optimisation, tangents): a node
// that several targets share is prepared by one caller at a time, the others
// wait and then find it done. Recursive, so a preparation step may call
// another on the same node. Taken before sdkWriteMutex(), never after.
std::recursive_mutex& meshNodeMutex(const tovra_sdk::Node& node);

// A buffer viewed as elements of `wanted`: unchanged when it already has that
// type; relabelled when its elements have the same size and 4-byte components;
// otherwise the same bytes seen as packed elements of the wanted type (count
// and offset scaled by the size ratio and truncated). The ownership flag is
// cleared.
BufRef bufferAs(const BufRef& buffer, DataType wanted);

// The typed readers of a step's and a mesh's buffers (empty when the input is
// missing or holds no buffer). The polygon reader gives four u32 per element.
BufRef readPoints(const tovra_sdk::Input& input);
BufRef readNormals(const tovra_sdk::Input& input);
BufRef readUvs(const tovra_sdk::Input& input);
BufRef readTangents(const tovra_sdk::Input& input);
BufRef readPolygons(const tovra_sdk::Input& input);

// One more than the largest index of the polygons (all four slots), 0 when
// there are none; wraps to 0 for the index 4294967295.
u32 polygonVertexCount(const BufRef& polygons);

// The replacement of one component when buffers are cut: NaN and values
// above the limit become the limit, values below -limit become -limit.
float clampMeshValue(float value);

// Optimises one node, whatever worker calls it. Nodes that are not meshes
// are skipped; a mesh that fails its check stores false into `result` (which
// is otherwise left alone); meshes already marked "optimized" are skipped,
// the others are marked and rewritten.
void optimizeMeshNode(const tovra_sdk::Node& node, std::atomic<bool>& result);

// The job of one worker: takes node indices from `counter` until they pass
// `count` and optimises those nodes.
void optimizeMeshTask(std::atomic<u32>& counter, u32 count, const tovra_sdk::NodeVector& nodes,
                      std::atomic<bool>& result);

// The worker count of the pool that optimises `count` nodes: one for a
// single node, otherwise 0 (one per logical processor, even for fewer nodes:
// the workers without a node end at once).
u32 meshPoolThreads(u32 count);

// Optimises every mesh of `nodes` on a one-shot pool of meshPoolThreads
// workers. False when at least one
// mesh failed its check; true otherwise, also for no meshes at all.
bool optimizeMeshes(const tovra_sdk::NodeVector& nodes);
bool optimizeMesh(const tovra_sdk::Node& node);

} // namespace ox::tovra
