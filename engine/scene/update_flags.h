#pragma once
// UpdateFlags: what changed in the SDK scene since the last update. The
// engine object fills them from the scene changes it collected; the render
// scene's update runs only the translation steps the flags ask for.

#include <ox/types.h>

namespace ox::tovra {

struct UpdateFlags {
    u8 camera = 0;       // camera, lens or sensor
    u8 cameraXform = 0;  // only the camera's transform (the fast path)
    u8 materials = 0;    // material parameters
    u8 environment = 0;  // the environment
    u8 groundPlane = 0;  // the ground plane
    u8 assignments = 0;  // an input named "material", "defaultMaterial" or "overrideMaterial"
    u8 geometry = 0;     // geometry, transforms, modifiers, render flags, displacement, subdivision limits
    u8 lights = 0;       // a light node
    u8 sun = 0;          // the sun or its solar context

    // Every flag but cameraXform: what `prepare` asks of `update`.
    static UpdateFlags full()
    {
        UpdateFlags f;
        f.camera = f.materials = f.environment = f.groundPlane = 1;
        f.assignments = f.geometry = f.lights = f.sun = 1;
        return f;
    }

    // Only the camera moved: cameraXform set, every other flag clear.
    bool isCameraXformOnly() const
    {
        return cameraXform != 0 && camera == 0 && materials == 0 && environment == 0 && groundPlane == 0 &&
               assignments == 0 && geometry == 0 && lights == 0 && sun == 0;
    }

    // The changes for which the update gathers the scene's geometry paths.
    bool needsGeometryPaths() const
    {
        return environment != 0 || assignments != 0 || geometry != 0 || lights != 0 || sun != 0;
    }
};

static_assert(sizeof(UpdateFlags) == 9, "nine one-byte flags");

} // namespace ox::tovra
