#pragma once
// CameraThinLens: the default camera. A pinhole projection with the film at
// the entered focal length f behind the lens, combined with a thin lens of
// focal length o f / (o + f) that brings the focus plane at distance o onto
// that film. Rays are built in the scene: a point on the aperture (in the
// plane of right and up through the position) and the film point scaled by
// -o/f onto the focus plane fix each ray. Adds natural and optical
// vignetting, an optional pinhole, a true orthographic mode and a "vertical"
// mode that keeps vertical lines vertical.

#include "engine/camera/camera.h"

namespace ox::tovra {

class CameraThinLens final : public Camera {
public:
    CameraThinLens() = default;
    ~CameraThinLens() override;

    void update(const tovra_sdk::Path& cameraPath, bool interactive, bool tileSolver) override;

    // Stores the lens values and precomputes every per-ray constant. All
    // lengths in metres; shutter in reciprocal seconds; the camera takes
    // ownership of diaphragm (and deletes the previous one).
    void setUp(const math::Vec3f& position, const math::Vec3f& target, const math::Vec3f& upHint, float f,
               Diaphragm* diaphragm, float fStop, float shutter, float naturalVignetting, float opticalVignetting,
               bool orthographic, bool vertical, float ev, const String& exposureMode);

    math::Vec3d rasterToWorld(math::Vec2f raster) const override;
    double sampleRay(math::Vec3d& origin, math::Vec3d& direction, float weights[8], const float* wavelengths,
                     math::Vec2f raster, math::Vec2d lensSample, u32 wavelengthIndex) const override;
    float primaryRay(math::Vec3f& origin, math::Vec3f& direction, float weights[8], const float* wavelengths,
                     math::Vec2f raster, math::Vec2f lensSample, u32 wavelengthIndex) const override;
    // Without optical vignetting the rays go through the lanes, eight at once.
    void primaryRays(CameraRayBatch& batch, u32 count) const override;
    void vignetting(float weights[8], const math::Vec3d& direction, u32 wavelengthIndex) const override;
    double apertureInverseArea() const override;
    double apertureArea() const override;
    double directionPdf(const void*, const void*, const math::Vec3d& direction) const override;

    math::Vec3f position() const override { return frame_.position; }
    math::Vec3f target() const override { return frame_.target; }
    double filmDistance() const override { return filmDistance_; }
    float exposureTime() const override { return exposureTime_; }
    math::Vec3f forward() const override { return frame_.forward; }
    float focalLength() const override { return focalLength_; }
    float fStop() const override { return fStop_; }
    String exposureMode() const override { return exposureMode_; }
    float ev() const override { return ev_; }
    Diaphragm* diaphragm() const override { return diaphragm_; }
    float filmToFocusScale() const override { return filmToFocusScale_; }
    float naturalVignetting() const override { return naturalVignetting_; }
    CameraFrame* frame() override { return &frame_; }

    bool worldToFilm(double& distance, math::Vec2f& film, const math::Vec3d& eye,
                     const math::Vec3d& point) const override;
    bool worldToRasterOnSensor(double& distance, math::Vec2f& raster, const math::Vec3d& eye,
                               const math::Vec3d& point) const override;
    bool worldToFilm(double& distance, math::Vec2f& film, const math::Vec3d& point) const override;
    bool worldToRasterOnSensor(double& distance, math::Vec2f& raster, const math::Vec3d& point) const override;

    bool orthographic() const { return orthographic_; }
    float opticalVignetting() const { return opticalVignetting_; }
    float focusDistance() const { return focusDistance_; }
    float focusArea() const { return focusArea_; }

protected:
    float navigationFocusDistance() const override { return focusDistance_; }

private:
    // The ray blocked by the virtual second aperture of the optical
    // vignetting: d is the unshifted direction, (a, b) the aperture offset.
    template <class V>
    bool blockedByBarrel(const V& d, double a, double b) const;

    Diaphragm* diaphragm_ = nullptr;
    CameraFrame frame_;
    math::Vec2f focusCorner;       // focus-plane coordinates of raster (0, 0), no shift
    math::Vec2f focusOrigin;       // the same with the shift
    math::Vec2f focusStep;         // per pixel
    float naturalVignetting_ = 0;  // k in [0, 1]
    float opticalVignetting_ = 0;  // N in [0, 4]; 0 when orthographic
    float barrelRadius2 = 0;
    float barrelDistance = 0;
    float focusDistance_ = 1;      // o
    float filmDistance_ = 1;       // f
    float focalLength_ = 1;        // o f / (o + f)
    float focusArea_ = 1;          // focus-plane area of the rendered region
    float fStop_ = 1;
    String exposureMode_;
    float ev_ = 0;
    float exposureTime_ = 1;
    float filmToFocusScale_ = -1;  // G = -o/f
    float focusToFilmScale_ = -1;  // -f/o
    bool orthographic_ = false;
};

} // namespace ox::tovra
