#pragma once
// CameraThickLens: one symmetric biconvex glass lens traced surface by
// surface, inside a cylindrical barrel that mirrors stray rays, with an
// aperture stop just behind the lens and optional dispersion (the glass's
// index follows the wavelength through its Abbe number). The set-up solves
// the lensmaker's equation for the index that focuses the entered focus
// distance onto a film at the entered focal length, then places the film at
// the image distance that index really gives.
//
// Rays start on the film, pass the stop and the two surfaces and leave from
// the front surface. The projections from world to film are not available
// for this lens: they always answer false.

#include "engine/camera/camera.h"

namespace ox::tovra {

// Refraction of wo (pointing away from the surface on the side of n, both
// unit) from a medium of index etaI into etaT: writes the refracted
// direction and returns true, or on total internal reflection writes the
// mirror direction and returns false.
bool refract(math::Vec3d& out, const math::Vec3d& wo, const math::Vec3d& n, float etaI, float etaT);

// Distance t along the ray (origin o, direction d) to the sphere of centre
// and radius: the nearer non-negative crossing. True, with t set, only when
// tmin < t < tmax; t is the largest double otherwise.
bool raySphere(double& t, float tmin, float tmax, const math::Vec3d& o, const math::Vec3d& d,
               const math::Vec3f& centre, float radius);

// The ray's crossing of a lens surface sphere: returns its distance (-1
// without one) with the hit point and the outward unit normal. With second
// the search restarts just past the first crossing and the second crossing
// (distance measured from the restart) is the result.
double intersectLensSurface(math::Vec3d& hit, math::Vec3f& normal, const math::Vec3d& o, const math::Vec3d& d,
                            const math::Vec3f& centre, float radius, bool second);

class CameraThickLens final : public Camera {
public:
    CameraThickLens() = default;
    ~CameraThickLens() override;

    void update(const tovra_sdk::Path& cameraPath, bool interactive, bool tileSolver) override;

    // Builds the lens: position is the front vertex, f the wanted film
    // distance (metres), R the surface radius and t the thickness (metres),
    // V the Abbe number.
    void setUp(const math::Vec3f& position, const math::Vec3f& target, const math::Vec3f& upHint, float f,
               float fStop, float shutter, float naturalVignetting, float ev, const String& exposureMode, float R,
               float t, float V);

    // A point of the aperture stop for a lens sample.
    math::Vec3d aperturePoint(math::Vec2d lensSample) const;
    // Traces a ray from the film through the lens; lane -1 uses the glass's
    // nominal index, another lane that lane's wavelength. False when the ray
    // misses a surface, is totally reflected, or runs out along the barrel.
    bool traceLens(math::Vec3d& outOrigin, math::Vec3d& outDirection, const math::Vec3d& origin,
                   const math::Vec3d& direction, const float* wavelengths, int lane) const;
    // The ray's distance to the barrel cylinder (-1 without a crossing), with
    // the hit point and the unit normal pointing away from the axis.
    double hitBarrel(math::Vec3d& hit, math::Vec3d& normal, const math::Vec3d& o, const math::Vec3d& d) const;
    // Index of refraction at a wavelength (nanometres): Cauchy's two-term
    // formula fitted to the Abbe number, equal to `ior` at 589.3 nm.
    float dispersedIor(float wavelength) const;

    math::Vec3d rasterToWorld(math::Vec2f raster) const override;
    double sampleRay(math::Vec3d& origin, math::Vec3d& direction, float weights[8], const float* wavelengths,
                     math::Vec2f raster, math::Vec2d lensSample, u32 wavelengthIndex) const override;
    float primaryRay(math::Vec3f& origin, math::Vec3f& direction, float weights[8], const float* wavelengths,
                     math::Vec2f raster, math::Vec2f lensSample, u32 wavelengthIndex) const override;
    void vignetting(float weights[8], const math::Vec3d& direction, u32 wavelengthIndex) const override;
    double apertureInverseArea() const override;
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

    // Not available for this lens: always false, outputs untouched.
    bool worldToFilm(double&, math::Vec2f&, const math::Vec3d&, const math::Vec3d&) const override { return false; }
    bool worldToRasterOnSensor(double&, math::Vec2f&, const math::Vec3d&, const math::Vec3d&) const override
    {
        return false;
    }
    bool worldToFilm(double&, math::Vec2f&, const math::Vec3d&) const override { return false; }
    bool worldToRasterOnSensor(double&, math::Vec2f&, const math::Vec3d&) const override { return false; }

    float ior() const { return ior_; }
    float abbe() const { return abbe_; }
    bool dispersion() const { return dispersion_; }
    float barrelRadius() const { return barrelRadius_; }
    float apertureRadius() const { return apertureRadius_; }
    bool thickerThanSpheres() const { return thickerThanSpheres_; }
    math::Vec3f filmCentre() const { return filmCentre_; }
    math::Vec3f stopCentre() const { return stopCentre_; }
    float focusDistance() const { return focusDistance_; }

    // Dispersion on or off (the update reads it from the lens node).
    void setDispersion(bool on) { dispersion_ = on; }

protected:
    float navigationFocusDistance() const override { return focusDistance_; }

private:
    void writeWeights(float weights[8], u32 lane) const;

    math::Vec3f backCentre;          // centre of the back surface sphere
    math::Vec3f frontCentre;         // centre of the front surface sphere
    float backRadius = 0;
    float frontRadius = 0;
    float barrelRadius_ = 0;         // 2K/3
    float ior_ = 1.5f;               // at 589.3 nm
    float abbe_ = 30;
    bool thickerThanSpheres_ = false; // t > 2R
    Diaphragm* diaphragm_ = nullptr;
    CameraFrame frame_;              // position: front vertex
    math::Vec3f filmCentre_;
    math::Vec3f stopCentre_;
    float focusDistance_ = 1;        // o
    float focalLength_ = 1;          // K
    float exposureTime_ = 1;
    float filmDistance_ = 1;         // v, the image distance
    float filmArea_ = 1;             // W H times the region fraction
    float apertureRadius_ = 0;
    float fStop_ = 1;
    float filmToFocusScale_ = -1;    // -o/v
    String exposureMode_;
    float ev_ = 0;
    float naturalVignetting_ = 0;
    bool dispersion_ = false;
};

} // namespace ox::tovra
