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

struct InstanceLimits {
    // Instances the render may place, counting those hidden and every
    // element of an instancer.
    u64 maxInstances = 10000000;
    // Instancing levels along one path: transforms placed at more than one
    // place, and instancers.
    u64 maxNesting = 16;
};

// The limits from the settings inputs "maxInstances" and "maxInstanceNesting"
// (the defaults above for a missing node or input).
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

} // namespace ox::tovra
