/*
 * Turns the scene's camera and lens settings into rays, ray densities and projections. update()
 * reads the nodes and hands plain values to setUp(), which derives the view frame, the focus-plane
 * mapping and the barrel constants; the const methods then only read these, so setUp() has to run
 * again after a change to the lens or sensor. A ray joins a point on the aperture to the raster
 * point mapped onto the focus plane, and the ray functions return its density per solid angle, or
 * 0 if the barrel blocks it. Batches go to the eight-lane code unless optical vignetting is on.
 * worldToFilm() runs the same geometry backwards.
 */
#include "engine/camera/thin_lens.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "engine/camera/thin_lens_lanes.h"
#include "engine/geometry/evaluate_context.h"

namespace ox::tovra {

namespace sdk = tovra_sdk;

namespace {

math::Vec3d widen(const math::Vec3f& v)
{
    return math::Vec3d(v.x, v.y, v.z);
}

} // namespace

CameraThinLens::~CameraThinLens()
{
    delete diaphragm_;
}

void CameraThinLens::update(const sdk::Path& path, bool interactive, bool tileSolver)
{
    SceneValues v = readScene(path, interactive);

    // Both vignetting inputs are percentages: an optical value of 150 becomes N = 1.5, and a
    // natural value of 150 is clamped to k = 1. NaN is tested separately because std::clamp passes
    // it through unchanged.
    const sdk::Input vignettingInput = nodeInput(v.lens, "vignetting");
    const double natural = vignettingInput[String("natural")].asReal(true, nullptr) * 0.01;
    const double optical = vignettingInput[String("optical")].asReal(true, nullptr) * 0.01;
    const float k = std::isnan(natural) ? 0.0f : static_cast<float>(std::clamp(natural, 0.0, 1.0));
    const float n = std::isnan(optical) ? 0.0f : static_cast<float>(std::clamp(optical, 0.0, 4.0));
    pinhole_ = nodeInput(v.camera, "pinhole").asBool(true, nullptr);

    const bool parallel = v.projection.compareNoCase(String("parallel")) == 0;
    const bool vertical = !parallel && v.projection.compareNoCase(String("vertical")) == 0;
    // Parallel projection has two forms. Normally it sets the orthographic flag and replaces f by
    // a huge value; with the tile solver the entered f stays, and placeCamera() is told about the
    // parallel view instead. f has to be final before placeCamera() and makeDiaphragm(), as both
    // take it.
    const bool orthographic = parallel && !tileSolver;

    // The node's smallest focal length; below it the focus-plane scale is
    // not finite.
    float f = std::max(v.focalLength, 1e-7f);
    if (orthographic)
        f = 1000000.0f;
    math::Vec3f position, target;
    placeCamera(v, parallel && tileSolver, f, position, target);

    // The aperture radius is half of f over the f-stop: f = 0.05 at f/2 gives 0.0125. Ownership of
    // the new diaphragm passes to setUp().
    Diaphragm* d = makeDiaphragm(static_cast<float>(f / v.fStop * 0.5), v.blades, v.rotation);
    lensNode_ = v.lens;
    setUp(position, target, v.upHint, f, d, static_cast<float>(v.fStop), static_cast<float>(v.shutter), k, n,
          orthographic, vertical, static_cast<float>(v.ev), v.exposureMode);
}

void CameraThinLens::setUp(const math::Vec3f& position, const math::Vec3f& target, const math::Vec3f& upHint,
                           float f, Diaphragm* diaphragm, float fStop, float shutter, float naturalVignetting,
                           float opticalVignetting, bool orthographic, bool vertical, float ev,
                           const String& exposureMode)
{
    // 1. Stored values and the view.
    ev_ = ev;
    exposureMode_ = exposureMode;
    orthographic_ = orthographic;
    // Passing the diaphragm already held keeps it alive; deleting it without this test would leave
    // the member dangling.
    if (diaphragm != diaphragm_)
        delete diaphragm_;
    diaphragm_ = diaphragm;
    frame_.target = target;
    frame_.position = position;
    // o divides here and in the constants below, so position and target must be distinct. It is
    // measured before vertical mode levels the view, and so stays the straight distance to the
    // target.
    const float o = math::length(target - position);
    focusDistance_ = o;
    frame_.forward = (target - position) / o;

    // 2. Vertical mode: a level view with z up; the target stays, so the
    // image centre still shows it through a shifted film.
    math::Vec3f hint = upHint;
    if (vertical) {
        frame_.forward.z = 0;
        const float len = std::sqrt(frame_.forward.x * frame_.forward.x + frame_.forward.y * frame_.forward.y);
        frame_.forward.x /= len;
        frame_.forward.y /= len;
        hint = math::Vec3f(0, 0, 1);
    }
    // 3. Right and up.
    frame_.orient(hint);

    // 4. Lens constants.
    exposureTime_ = static_cast<float>(1.0 / exposureShutter(shutter));
    naturalVignetting_ = naturalVignetting;
    fStop_ = fStop;
    // Worked example for this step: o = 2 and f = 0.05 give a focal length of 1 / (0.5 + 20) =
    // 0.04878, G = 1 - 2.05 / 0.05 = -40 and the inverse scale 1 - 2.05 / 2 = -0.025. Both scales
    // are negative because the image on the film is upside down and mirrored.
    focalLength_ = static_cast<float>(1.0 / (1.0 / static_cast<double>(o) + 1.0 / static_cast<double>(f)));
    filmDistance_ = f;
    const float G = 1 - (o + f) / f;
    filmToFocusScale_ = G;
    focusToFilmScale_ = 1 - (o + f) / o;

    // 5. Focus-plane mapping of the raster.
    const float W = sensor_.filmSize.x, H = sensor_.filmSize.y;
    const float w = static_cast<float>(sensor_.resolution.x), h = static_cast<float>(sensor_.resolution.y);
    focusArea_ = G * G * W * H * sensor_.regionFraction;
    focusCorner = math::Vec2f(G * W * 0.5f, -G * H * 0.5f);
    focusOrigin = math::Vec2f(G * (W * 0.5f - sensor_.shift.x), G * (-H * 0.5f - sensor_.shift.y));
    focusStep = math::Vec2f(-G * W / w, G * H / h);

    // 6-9. Optical vignetting: a virtual second aperture in front of the
    // lens. With N = 1 the ray from the aperture centre toward the top-left
    // corner just reaches its rim; larger N moves it further out.
    const float N = orthographic ? 0.0f : opticalVignetting;
    opticalVignetting_ = N;
    const float ratio = focalLength_ / fStop;
    const float r2 = ratio * ratio * 0.25050026f;
    // The corner direction uses focusCorner, without the sensor shift, so that shifting the film
    // does not change the barrel's size or distance.
    const math::Vec3f c = math::normalize(target + frame_.right * focusCorner.x + frame_.up * focusCorner.y - position);
    const float c0 = math::dot(frame_.forward, c);
    const float c1 = math::dot(frame_.right, c);
    const float c2 = math::dot(frame_.up, c);
    // N acts in two ways. Above 1 it moves the barrel out: at N = 2 the corner ray lands two radii
    // from the axis and is cut. Below 1 the distance stays put and the squared radius grows: N =
    // 0.25 gives four times r2, so a rim twice as wide that cuts less.
    barrelDistance = std::sqrt(r2 * c0 * c0 / (c1 * c1 + c2 * c2)) * std::max(N, 1.0f);
    // Read only when N > 0; the plain radius stands in otherwise.
    barrelRadius2 = N > 0 ? r2 / std::min(N, 1.0f) : r2;
}

template <class V>
bool CameraThinLens::blockedByBarrel(const V& d, double a, double b) const
{
    using T = typename V::Component;
    // Splits d into view components, follows it to the barrel plane and adds the aperture offset.
    // The length of d cancels out in c1 / c0 and c2 / c0. A hit exactly on the rim counts as
    // blocked. T follows the vector type, so the float and double rays each test in their own
    // precision.
    const T c0 = d.x * T(frame_.forward.x) + d.y * T(frame_.forward.y) + d.z * T(frame_.forward.z);
    const T c1 = d.x * T(frame_.right.x) + d.y * T(frame_.right.y) + d.z * T(frame_.right.z);
    const T c2 = d.x * T(frame_.up.x) + d.y * T(frame_.up.y) + d.z * T(frame_.up.z);
    const T m = T(barrelDistance) / c0;
    const T y = c2 * m + T(b);
    const T x = c1 * m + T(a);
    return y * y + x * x >= T(barrelRadius2);
}

float CameraThinLens::primaryRay(math::Vec3f& origin, math::Vec3f& direction, float weights[8], const float*,
                                 math::Vec2f raster, math::Vec2f lensSample, u32) const
{
    const CameraFrame& f = frame_;
    origin = f.position;
    math::Vec2f ab(0, 0);
    // Orthographic rays start at the raster point on a film-sized rectangle around the position
    // and all run along forward; no aperture point is sampled, so ab stays zero.
    if (orthographic_) {
        const float W = sensor_.filmSize.x, H = sensor_.filmSize.y;
        const float w = static_cast<float>(sensor_.resolution.x), h = static_cast<float>(sensor_.resolution.y);
        origin += f.right * (W * (raster.x / w - 0.5f)) + f.up * (H * (0.5f - raster.y / h));
        direction = f.forward;
    } else {
        const float u = raster.x * focusStep.x + focusOrigin.x;
        const float v = raster.y * focusStep.y + focusOrigin.y;
        if (!pinhole_) {
            diaphragm_->samplePointF(ab, lensSample);
            origin += f.right * ab.x + f.up * ab.y;
        }
        direction = math::normalize(f.target + f.right * u + f.up * v - origin);
    }

    // With a shifted sensor the barrel is tested with the direction the pixel would have without
    // the shift, which keeps the darkening centred in the image. A blocked ray returns 0 before
    // the weights are written, so the caller must check the result first.
    if (opticalVignetting_ > 0) {
        math::Vec3f d = direction;
        if (sensor_.shift.x != 0 || sensor_.shift.y != 0)
            d = math::normalize(f.target + f.right * (raster.x * focusStep.x + focusCorner.x) +
                                f.up * (raster.y * focusStep.y + focusCorner.y) - origin);
        if (blockedByBarrel(d, ab.x, ab.y))
            return 0;
    }

    const float cosine = math::dot(f.forward, direction);
    const float c2 = cosine * cosine;
    const float k = naturalVignetting_;
    // k blends between cancelling the lens's cos^4 fall-off and keeping it: k = 1 gives 1, k = 0
    // gives 1 / cos^4. At cosine 0.8 that is 2.44, and k = 0.5 gives 1.72.
    const float weight = (1 - k) / (c2 * c2) + k;
    for (int i = 0; i < 8; ++i)
        weights[i] = weight;
    // Converts the uniform density over the focus area to solid angle: distance squared over
    // cosine times area. On the axis with o = 2 and area 1.6 this is 4 / 1.6 = 2.5.
    const float r = focusDistance_ / cosine;
    return r * r / (cosine * focusArea_);
}

void CameraThinLens::primaryRays(CameraRayBatch& batch, u32 count) const
{
    // The lanes have no barrel test, and the local arrays hold kMax entries, so either case goes
    // to the base class.
    if (opticalVignetting_ > 0 || count > CameraRayBatch::kMax) {
        Camera::primaryRays(batch, count);
        return;
    }
    ThinLensRayConstants c;
    c.position = frame_.position;
    c.target = frame_.target;
    c.forward = frame_.forward;
    c.right = frame_.right;
    c.up = frame_.up;
    c.focusStep = focusStep;
    c.focusOrigin = focusOrigin;
    c.filmSize = sensor_.filmSize;
    c.resolution = math::Vec2f(static_cast<float>(sensor_.resolution.x), static_cast<float>(sensor_.resolution.y));
    c.naturalVignetting = naturalVignetting_;
    c.focusDistance = focusDistance_;
    c.focusArea = focusArea_;
    c.orthographic = orthographic_;
    c.aperture = !orthographic_ && !pinhole_;
    math::Vec2f ab[CameraRayBatch::kMax];
    // Aperture points are sampled one ray at a time, ahead of the vector code. Without an aperture
    // the array is left unfilled, and thinLensRays() must not read it.
    if (c.aperture)
        for (u32 i = 0; i < count; ++i) {
            ab[i] = math::Vec2f(0, 0);
            diaphragm_->samplePointF(ab[i], batch.lensSample[i]);
        }
    float weight[CameraRayBatch::kMax];
    thinLensRays(c, batch.raster, ab, batch.origin, batch.direction, weight, batch.density, count);
    for (u32 i = 0; i < count; ++i)
        for (int k = 0; k < 8; ++k)
            batch.weights[i][k] = weight[i];
}

double CameraThinLens::sampleRay(math::Vec3d& origin, math::Vec3d& direction, float weights[8], const float*,
                                 math::Vec2f raster, math::Vec2d lensSample, u32) const
{
    const CameraFrame& f = frame_;
    const math::Vec3d right = widen(f.right), up = widen(f.up), forward = widen(f.forward);
    const math::Vec3d target = widen(f.target);
    // The focus-plane point in f32, as the single-precision ray forms it.
    const math::Vec2f film = rasterToFilm(raster);
    const math::Vec2f focus(film.x * filmToFocusScale_, film.y * filmToFocusScale_);

    origin = widen(f.position);
    math::Vec2d ab(0, 0);
    // A pinhole keeps the origin at the position, so each raster point has exactly one ray and
    // lensSample is ignored.
    if (!pinhole_) {
        diaphragm_->samplePoint(ab, lensSample);
        origin += right * ab.x + up * ab.y;
    }
    direction = math::normalize(target + right * static_cast<double>(focus.x) +
                                up * static_cast<double>(focus.y) - origin);

    const double cosine = math::dot(forward, direction);
    const double c2 = cosine * cosine;
    const double k = naturalVignetting_;
    const float weight = static_cast<float>((1 - k) / (c2 * c2) + k);
    for (int i = 0; i < 8; ++i)
        weights[i] = weight;

    // Here the weights are already filled when the barrel blocks the ray; the returned 0 alone
    // marks it as lost.
    if (opticalVignetting_ > 0) {
        math::Vec3d d = direction;
        if (sensor_.shift.x != 0 || sensor_.shift.y != 0) {
            const double u = static_cast<double>(raster.x * focusStep.x + focusCorner.x);
            const double v = static_cast<double>(raster.y * focusStep.y + focusCorner.y);
            d = math::normalize(target + right * u + up * v - origin);
        }
        if (blockedByBarrel(d, ab.x, ab.y))
            return 0;
    }
    const double r = static_cast<double>(focusDistance_) / cosine;
    return r * r / (cosine * static_cast<double>(focusArea_));
}

void CameraThinLens::vignetting(float weights[8], const math::Vec3d& direction, u32) const
{
    // Has to stay the same formula as in the ray functions, so that a direction gets the same
    // weight whichever way it was found.
    const double cosine = math::dot(widen(frame_.forward), direction);
    const double c2 = cosine * cosine;
    const double k = naturalVignetting_;
    const float weight = static_cast<float>((1 - k) / (c2 * c2) + k);
    for (int i = 0; i < 8; ++i)
        weights[i] = weight;
}

double CameraThinLens::apertureInverseArea() const
{
    return diaphragm_ ? static_cast<double>(diaphragm_->inverseArea()) : 0.0;
}

double CameraThinLens::apertureArea() const
{
    return diaphragm_ ? static_cast<double>(diaphragm_->area()) : 0.0;
}

double CameraThinLens::directionPdf(const void*, const void*, const math::Vec3d& direction) const
{
    // Gives the density the ray functions return for this direction. The barrel test plays no part
    // in it.
    const double cosine = math::dot(widen(frame_.forward), direction);
    const double r = static_cast<double>(focusDistance_) / cosine;
    return r * r / (static_cast<double>(focusArea_) * cosine);
}

math::Vec3d CameraThinLens::rasterToWorld(math::Vec2f raster) const
{
    const math::Vec2f film = rasterToFilm(raster);
    // The film lies filmDistance_ behind the position, on the side away from the view.
    return widen(frame_.position) + widen(frame_.right) * static_cast<double>(film.x) +
           widen(frame_.up) * static_cast<double>(film.y) - widen(frame_.forward) * static_cast<double>(filmDistance_);
}

bool CameraThinLens::worldToFilm(double& distance, math::Vec2f& film, const math::Vec3d& eye,
                                 const math::Vec3d& point) const
{
    // dir runs from the point back to the eye, so its cosine with forward is negative for a point
    // in front. distance is written even if the function then fails; film is set only on success.
    const math::Vec3d D = eye - point;
    distance = math::length(D);
    if (distance < DBL_MIN)
        return false;
    const math::Vec3d dir = D / distance;
    const math::Vec3d forward = widen(frame_.forward);
    const double h = math::dot(forward, dir);
    // The eye must look at the point along the view.
    if (!(h <= -0.000000000001))
        return false;
    // Slides from the point along dir to the focus plane. With the eye at depth 0, the point at 4
    // and the plane at 2, h = -1 and t = (2 - 4) / -1 = 2. The offset from the position is then
    // scaled by -f/o onto the film.
    const double t = math::dot(widen(frame_.target) - point, forward) / h;
    const math::Vec3d q = point + dir * t - widen(frame_.position); // on the focus plane
    const double scale = focusToFilmScale_;
    film = math::Vec2f(static_cast<float>(math::dot(widen(frame_.right), q) * scale),
                       static_cast<float>(math::dot(widen(frame_.up), q) * scale));
    return true;
}

bool CameraThinLens::worldToRasterOnSensor(double& distance, math::Vec2f& raster, const math::Vec3d& eye,
                                           const math::Vec3d& point) const
{
    math::Vec2f film;
    if (!worldToFilm(distance, film, eye, point))
        return false;
    // A point can project onto the film plane and still fail here, as filmToRaster() has the last
    // word.
    return sensor_.filmToRaster(film, raster);
}

bool CameraThinLens::worldToFilm(double& distance, math::Vec2f& film, const math::Vec3d& point) const
{
    // The position is the centre of the aperture, so this is the projection of the ray through the
    // middle of the lens.
    return worldToFilm(distance, film, widen(frame_.position), point);
}

bool CameraThinLens::worldToRasterOnSensor(double& distance, math::Vec2f& raster, const math::Vec3d& point) const
{
    return worldToRasterOnSensor(distance, raster, widen(frame_.position), point);
}

} // namespace ox::tovra
