#pragma once
// Camera: the render engine's camera interface. A camera turns a raster
// position, a lens sample and a wavelength lane into a primary ray with its
// eight spectral weights and its direction density; maps world points back
// onto the film and the raster; reports its exposure and lens values; and
// offers six navigation operations. CameraThinLens and CameraThickLens
// implement it.
//
// Conventions (both lenses):
//   - lengths are metres; the camera looks along +z of its world transform,
//     image right is +x and image up is -y of that transform;
//   - film coordinates are metres from the film centre along `right` and
//     `up`; the picture on the film is turned half a turn, so film x falls as
//     raster x grows and film y rises as raster y grows;
//   - raster (0, 0) is the image's top-left corner; pixel (i, j) covers
//     [i, i + 1) x [j, j + 1).
//
// `update` and the navigation operations change the camera without locks and
// must not run while a render thread uses it; the sampling, projection and
// query operations only read it and run on many threads at once. The sampling
// operations draw no random numbers and allocate nothing.

#include <ox/math.h>
#include <ox/string.h>
#include <ox/types.h>

#include <tovra_sdk/handles.h>

#include "engine/camera/diaphragm.h"
#include "engine/camera/sensor.h"

namespace ox::tovra {

// The camera's orientation: five vectors in this order.
struct CameraFrame {
    math::Vec3f forward;  // unit view direction, position to target
    math::Vec3f right;    // unit, forward x up-hint
    math::Vec3f up;       // unit, right x forward
    math::Vec3f position; // lens position in world space
    math::Vec3f target;   // focus point; the focus plane passes through it

    // Builds right and up from forward and an up-hint (a hint parallel to
    // the view falls back to (0, 1, 0), and for a view along y to (0, 0, 1)).
    void orient(const math::Vec3f& upHint);
};

// The camera rays of a batch, kept as arrays: the inputs and answers of
// primaryRay for up to kMax rays.
struct CameraRayBatch {
    static constexpr u32 kMax = 32;
    // Inputs.
    math::Vec2f raster[kMax];
    math::Vec2f lensSample[kMax];
    const float* wavelengths[kMax];
    u32 wavelengthIndex[kMax];
    // Answers.
    math::Vec3f origin[kMax];
    math::Vec3f direction[kMax];
    float weights[kMax][8];
    float density[kMax]; // primaryRay's return value
};

// True when the transform's upper 3 x 3 (as f32) has a negative determinant.
bool isMirrored(const math::Mat4d& transform);

class Camera {
public:
    Camera() = default;
    // Releases the lens-node and path handles; the sensor goes with the camera.
    virtual ~Camera();

    Camera(const Camera&) = delete;
    Camera& operator=(const Camera&) = delete;

    // Rebuilds every lens value from the camera path's leaf node. The scene
    // calls it after any change that reaches the camera. `tileSolver` is
    // true unless the scene was prepared for the orvane solver.
    virtual void update(const tovra_sdk::Path& cameraPath, bool interactive, bool tileSolver) = 0;

    // Film position (metres) of a raster position.
    virtual math::Vec2f rasterToFilm(math::Vec2f raster) const;
    // The film point of a raster position in world space.
    virtual math::Vec3d rasterToWorld(math::Vec2f raster) const = 0;
    // The primary ray of raster (pixel plus jitter) and lensSample (two
    // numbers in [0, 1)): writes origin, unit direction and the eight weights
    // and returns the solid-angle density of the direction; 0 means no ray
    // (weights may be left as they were). wavelengths points to the eight
    // lane wavelengths in nanometres; wavelengthIndex names the lane a
    // dispersive lens traces.
    virtual double sampleRay(math::Vec3d& origin, math::Vec3d& direction, float weights[8], const float* wavelengths,
                             math::Vec2f raster, math::Vec2d lensSample, u32 wavelengthIndex) const = 0;
    // The same in single precision, for the main solver's primary rays.
    virtual float primaryRay(math::Vec3f& origin, math::Vec3f& direction, float weights[8],
                             const float* wavelengths, math::Vec2f raster, math::Vec2f lensSample,
                             u32 wavelengthIndex) const = 0;
    // primaryRay for rays 0 .. count - 1 of the batch (count at most kMax),
    // the same answers to the bit; a lens may trace several at once.
    virtual void primaryRays(CameraRayBatch& batch, u32 count) const;
    // The eight weights of a ray leaving in direction.
    virtual void vignetting(float weights[8], const math::Vec3d& direction, u32 wavelengthIndex) const = 0;
    // 1 / aperture area, square metres.
    virtual double apertureInverseArea() const = 0;
    virtual double apertureArea() const { return 1.0 / apertureInverseArea(); }
    // Solid-angle density of a primary direction (the two pointers are not read).
    virtual double directionPdf(const void* unused0, const void* unused1, const math::Vec3d& direction) const = 0;

    virtual math::Vec3f position() const = 0;
    virtual math::Vec3f target() const = 0;
    virtual math::Vec2f filmSize() const { return sensor_.filmSize; }
    virtual double filmArea() const
    {
        return static_cast<double>(sensor_.filmSize.x) * static_cast<double>(sensor_.filmSize.y);
    }
    // Distance from the lens to the film, metres.
    virtual double filmDistance() const = 0;
    // Seconds (1 / shutter).
    virtual float exposureTime() const = 0;
    virtual float iso() const { return sensor_.iso; }
    virtual math::Vec3f forward() const = 0;
    // Focal length of the lens as modelled, metres.
    virtual float focalLength() const = 0;
    virtual float fStop() const = 0;
    virtual String exposureMode() const = 0;
    virtual float ev() const = 0;
    // The aperture shape, owned by the camera (null before the first update).
    virtual Diaphragm* diaphragm() const = 0;
    // The negative factor from film to focus-plane coordinates.
    virtual float filmToFocusScale() const = 0;
    // Amount of natural vignetting in [0, 1].
    virtual float naturalVignetting() const = 0;
    virtual CameraFrame* frame() = 0;

    // Navigation: each changes the frame in place (not the lens constants).
    // dolly and pan move the target with the position; the turns keep the
    // focus distance. Rotations about (0, 1, 0) and the orbits turn about the
    // world origin.
    virtual void dolly(float distance);
    virtual void pan(math::Vec2f delta);
    virtual void tilt(float angle);
    virtual void turn(float angle);
    virtual void orbitHorizontal(float angle);
    virtual void orbitVertical(float angle);

    // Film position of a world point seen from eye, with the eye-point
    // distance; false for a point at the eye or behind it.
    virtual bool worldToFilm(double& distance, math::Vec2f& film, const math::Vec3d& eye,
                             const math::Vec3d& point) const = 0;
    // worldToFilm, then the sensor's filmToRaster: true only when both are.
    virtual bool worldToRasterOnSensor(double& distance, math::Vec2f& raster, const math::Vec3d& eye,
                                       const math::Vec3d& point) const = 0;
    // The same seen from position().
    virtual bool worldToFilm(double& distance, math::Vec2f& film, const math::Vec3d& point) const = 0;
    virtual bool worldToRasterOnSensor(double& distance, math::Vec2f& raster, const math::Vec3d& point) const = 0;
    // The sensor's filmToRaster: true when the raster position lies in the
    // render region.
    virtual bool filmToRaster(math::Vec2f& raster, math::Vec2f film) const
    {
        return sensor_.filmToRaster(film, raster);
    }

    const Sensor& sensor() const { return sensor_; }
    const tovra_sdk::Path& cameraPath() const { return cameraPath_; }
    const tovra_sdk::Node& lensNode() const { return lensNode_; }
    bool pinhole() const { return pinhole_; }

protected:
    // What both lenses read from the scene in their update, with the camera
    // placed (steps shared by both lenses).
    struct SceneValues {
        tovra_sdk::Node camera;
        tovra_sdk::Node lens;
        tovra_sdk::Input aperture;
        tovra_sdk::Input step;     // element 0 of the lens's "steps"
        double fStop = 0.01;       // after the exposure mode
        double shutter = 0;        // reciprocal seconds, after the exposure mode
        double ev = 0;
        String exposureMode;
        float focalLength = 0;     // metres, as read (the projection may change it)
        u32 blades = 0;            // 0 for a circular aperture
        float rotation = 0;        // radians
        float focusDistance = 0.001f;
        float zoom = 1;
        float roll = 0;            // degrees in [0, 360)
        String projection;
        math::Vec3f X, Y, Z;       // transform rows as f32
        math::Vec3f T;             // translation
        bool mirrored = false;
        math::Vec3f upHint;        // after the roll
    };

    // Steps 1-9 and 11-12 of the update: stores the path, reads the values,
    // applies the exposure mode, updates the sensor, reads the transform and
    // rolls the up-hint.
    SceneValues readScene(const tovra_sdk::Path& cameraPath, bool interactive);

    // Step 10: position and target for a focal length f (metres, changed by
    // the long-lens approximation of a parallel projection when longLens).
    void placeCamera(const SceneValues& values, bool longLens, float& f, math::Vec3f& position,
                     math::Vec3f& target) const;

    // The focus distance the navigation keeps.
    virtual float navigationFocusDistance() const = 0;

    tovra_sdk::Path cameraPath_;
    tovra_sdk::Node lensNode_;
    bool pinhole_ = false;
    Sensor sensor_;
};

// A new diaphragm for an aperture: shape "circular" or fewer than 3 blades
// give the disc, otherwise the polygon turned by rotation (radians).
Diaphragm* makeDiaphragm(float radius, u32 blades, float rotation);

} // namespace ox::tovra
