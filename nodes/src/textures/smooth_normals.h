#pragma once
// The pieces of the smoothNormals modifier that decide where a mesh corner
// lands in its position hash table. Points that share a position exactly are
// found through one bucket, so the hash must be a pure function of the
// position: equal positions hash equally whatever the bounding box is (zero
// extents, infinities and NaN included).

#include <ox/math.h>
#include <ox/types.h>

#include <tovra_sdk/tovra_sdk.h>

// True when the target mesh's normals were changed; false, with the mesh left
// as it was, for a null node, a target that is no mesh, an unknown mode, a
// mesh without triangles, with 2^30 or more, or with an index past its points.
extern "C" __attribute__((visibility("default"))) bool
smoothNormalsModify(ox::tovra_sdk::interfaces::INode* modifier, ox::tovra_sdk::interfaces::INode* target);

namespace ox::nodes::smooth {

// Number of buckets for a mesh of `points` points: the smallest of the primes
// nearest above 2^1 ... 2^31 that is not less than points (the largest one
// when points exceeds them all).
u64 hashTableSize(u64 points);

// v truncated toward zero; NaN and values outside the range of i64 give the
// most negative i64 (never an undefined conversion).
i64 truncateToI64(float v);

// The 32-bit hash of a position, each axis quantised to 2^32 steps over the
// bounding box given by its minimum and extent.
u32 positionHash(const math::Vec3f& p, const math::Vec3f& minimum, const math::Vec3f& extent);

} // namespace ox::nodes::smooth
