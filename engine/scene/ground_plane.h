#pragma once
// Three small services of the render scene: the ground plane (an analytic
// ground surface in intersector slot 0 placed by the instance in instance
// slot 0, kept up to date by the ground-plane step of an update), the
// live-light groups whose multipliers the solvers read while rendering, and
// the developer switches read from the environment.

#include <functional>

#include <ox/string.h>
#include <ox/types.h>

#include <tovra_sdk/handles.h>

namespace ox::tovra {

class EngineScene;
struct WorldData;

// The scene's ground plane when it is of type "groundPlane", else an empty node.
tovra_sdk::Node groundPlaneNode(const EngineScene& scene);
// The node held by the ground plane's "material" when it is a material, else
// an empty node (also without a ground plane).
tovra_sdk::Node groundPlaneMaterial(const EngineScene& scene);

// The counting live-light groups of the scene the world-build record refers
// to: the elements of the "groups" array of the settings' "liveLights" node
// whose "elements" array is not empty, in order. Read anew on every call.
tovra_sdk::InputVector liveLightGroups(const WorldData& world);
// Multiplier of counting group i: its "multiplier" capped at 1000, 0 when
// not positive (NaN included); 1 when i names no group. Solver threads call
// it while rendering; it only reads the SDK scene.
float liveLightMultiplier(const WorldData& world, u32 i);

// ---- developer switches ----------------------------------------------------
// Each is computed on first use (thread-safe) and never again. A switch is
// on when its variable equals "1" exactly (no trimming).
bool isDev();                       // TOVRA_DEV
bool isDevA();                      // isDev and TOVRA_A
bool isDevO();                      // isDev and TOVRA_O
bool isDrawNormals();               // TOVRA_DRAW_NORMALS
bool isDrawNormalsOrTangentFrames(); // isDrawNormals, or else TOVRA_DRAW_TANGENT_FRAMES

// The five switches as one set of values.
struct DeveloperSwitches {
    bool dev = false;
    bool devA = false;
    bool devO = false;
    bool drawNormals = false;
    bool drawNormalsOrTangentFrames = false;
};
// The switches computed from an environment reader (variable name -> value,
// empty when unset), reading each variable only when the rule needs it:
// TOVRA_A and TOVRA_O only when TOVRA_DEV is on, TOVRA_DRAW_TANGENT_FRAMES
// only when TOVRA_DRAW_NORMALS is off. The cached switches use the same rule.
using EnvironmentReader = std::function<String(const char*)>;
DeveloperSwitches readDeveloperSwitches(const EnvironmentReader& env);

} // namespace ox::tovra
