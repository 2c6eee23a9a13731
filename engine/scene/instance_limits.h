#pragma once
// The bounds on what the transform hierarchy may place: how many instances in
// all and how deeply instancing may nest. A hierarchy that places a transform
// at several places multiplies everything below it, so a few hundred bytes of
// scene can describe billions of instances; the bounds are checked on the
// hierarchy itself, in time linear in its nodes, before any instance path is
// listed.

#include <ox/types.h>

#include <tovra_sdk/handles.h>

namespace ox::tovra {

// What one placed instance costs at the peak of a render scene's
// preparation: its instance record, its path, the world's instance tables and
// the ray tracer's instance, at most about 1 KB of resident memory as
// measured on scenes of 262 k to 4 M placements (bench/placement_bench.cpp),
// with a margin. The default instance limit is the count of these the
// available memory holds; when the per-instance memory changes, this follows
// the benchmark's figure.
constexpr u64 kInstanceBytesEstimate = 1088;

struct InstanceLimits {
    // Instances the render may place, counting those hidden and every
    // element of an instancer.
    u64 maxInstances = 10000000;
    // Instancing levels along one path: transforms placed at more than one
    // place, and instancers.
    u64 maxNesting = 16;
    // maxInstances is what the available memory holds (below the input's
    // default), not the user's own value: its refusal says so.
    bool instancesFromMemory = false;
    // The available memory that bound it, in bytes.
    u64 availableBytes = 0;
};

// The instances availableBytes of memory hold (at least 1); the largest u64
// when the memory is unknown (0).
u64 instancesThatFit(u64 availableBytes);

// The limits from the settings inputs "maxInstances" and "maxInstanceNesting"
// (the defaults above for a missing node or input). A "maxInstances" left at
// its declared default is lowered to what availableBytes of memory hold; a
// value of the user's own is kept as it is.
InstanceLimits instanceLimits(const tovra_sdk::Node& settings, u64 availableBytes);
// The same with the memory the process can take now.
InstanceLimits instanceLimits(const tovra_sdk::Node& settings);

// What the paths of type "geometry" below world would place.
struct InstanceTally {
    u64 instances = 0; // saturates at the largest u64
    u64 nesting = 0;
    // The first transform found (children before parents) whose instances
    // exceed the limit, and how many it places.
    tovra_sdk::Node overCount;
    u64 overCountInstances = 0;
    // The same for the nesting.
    tovra_sdk::Node overNesting;
    u64 overNestingLevels = 0;
};

// Counts without listing a path; a transform listed below itself is not
// followed (the path walk reports it).
InstanceTally tallyInstances(const tovra_sdk::Node& world, const InstanceLimits& limits);

// False, with an error naming the settings input and the transform, when the
// hierarchy below world exceeds a limit of settings.
bool checkInstanceLimits(const tovra_sdk::Node& world, const tovra_sdk::Node& settings);
// The same against availableBytes of memory.
bool checkInstanceLimits(const tovra_sdk::Node& world, const tovra_sdk::Node& settings, u64 availableBytes);

} // namespace ox::tovra
