#pragma once
// EnvironmentSet: the render scene's environments, one per role
// (background, illumination, reflection, refraction), each with its own sun.
//
// Every role owns a slot of ready-made objects (a colour dome, an image dome,
// a sky dome, a sun disk and the sun's directional emitter) that every update
// re-uses, so an update allocates no environments, only scene instances. An
// update follows an image dome's per-role overrides, sets up the role's
// environment object from the resolved node, and places the role's sun (from
// the scene's "sun" node, or from the environment itself when it is a solar
// context such as a sky dome) as instance 3 + 2k, the role's loaded image
// dome as instance 2 + 2k. Only the illumination role's dome and sun may
// become lights; the other roles' instances carry the environment flag.
//
// Updates run on the scene-update thread while no solver renders; the
// solvers then only read the role environments.

#include <tovra_sdk/handles.h>
#include <tovra_sdk/texture_image.h>

#include <ox/math.h>
#include <ox/string.h>
#include <ox/types.h>

#include "engine/geometry/disk_surface.h"
#include "engine/lights/colour_dome.h"
#include "engine/lights/emitter_directional.h"
#include "engine/lights/environment.h"
#include "engine/lights/ibl.h"
#include "engine/lights/sky_dome.h"

namespace ox::tovra {

class EngineScene;
struct Instance;
struct UpdateFlags;

// Name of a role: the image dome's override input of that role.
const char* environmentRoleName(int role);

// The first instance slot of the environment; role k uses 2 + 2k for its
// image dome and 3 + 2k for its sun.
inline constexpr u32 kEnvironmentDomeSlot = 2;
inline u32 domeInstanceSlot(int role) { return kEnvironmentDomeSlot + 2 * u32(role); }
inline u32 sunInstanceSlot(int role) { return kEnvironmentDomeSlot + 1 + 2 * u32(role); }

// One role's environment node after following an image dome's overrides:
// `environment` is the first node of the chain that is not an image dome
// (or the last image dome), `override` what that dome's role override holds
// when it is not an environment (empty or an image path node).
struct ResolvedEnvironment {
    ResolvedEnvironment() = default;
    ResolvedEnvironment(const tovra_sdk::Node& node, const char* roleName);

    tovra_sdk::Node environment;
    tovra_sdk::Node override;
};

// The objects of one role.
struct EnvironmentSlot {
    EnvironmentSlot();

    // Re-binds the sun emitter to the sun node (or, without one, to the
    // slot's own sky dome when that is `environment`) and names the
    // environment that gives it its spectrum.
    void bindSun(const tovra_sdk::Node& sunNode, Environment* environment);

    ColorDome colourDome;
    Ibl imageDome;
    HosekSky skyDome;
    DiskSurface sunDisk;
    EmitterDirectional sunEmitter;
    Instance* sunInstance = nullptr;
    Instance* imageInstance = nullptr;
};

class EnvironmentSet {
public:
    EnvironmentSet();
    ~EnvironmentSet();
    EnvironmentSet(const EnvironmentSet&) = delete;
    EnvironmentSet& operator=(const EnvironmentSet&) = delete;

    // Rebuilds the set from the scene's environment node and sun node (a
    // node of type "sun", or empty); that sun node is also the one the
    // roles' suns are re-bound to. Always true.
    bool update(EngineScene& scene, const tovra_sdk::Node& environmentNode, const tovra_sdk::Node& sunNode,
                const UpdateFlags& flags);
    // The update with no environment and no sun.
    void clear(EngineScene& scene, const UpdateFlags& flags);

    // Sets up role k's slot from (environment, override, sun) and returns
    // its environment, always an object of that slot.
    Environment* buildSlot(EngineScene& scene, const tovra_sdk::Node& environmentNode,
                           const tovra_sdk::Node& overrideNode, const tovra_sdk::Node& sunNode, int role);
    // Stores the role environments; a role whose environment changed (or
    // every role when the sun flag is set) re-binds its sun.
    void setEnvironments(Environment* const environments[kEnvironmentRoleCount], const UpdateFlags& flags);

    Environment* role(EnvironmentRole r) const { return roles[static_cast<int>(r)]; }

    // The scene's sun node when it is of type "sun", else empty.
    static tovra_sdk::Node sunNodeOf(const tovra_sdk::Scene& scene);

    // ---- fields ----------------------------------------------------------------
    tovra_sdk::Node node;
    Environment* roles[kEnvironmentRoleCount];
    PixelBufferCache imageCache{8191 + 1};
    EnvironmentSlot slots[kEnvironmentRoleCount];
    ColorDome defaultDome; // black, never given a node
    tovra_sdk::Node sun;   // the sun node of the last update
};

} // namespace ox::tovra
