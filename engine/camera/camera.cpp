#include "engine/camera/camera.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "engine/geometry/evaluate_context.h"
#include "engine/geometry/rotation.h"
#include "engine/image/colour_stencil.h"
#include "engine/geometry/input_reports.h"

namespace ox::tovra {

namespace sdk = tovra_sdk;

namespace {

// v turned by angle (radians) about axis (any length), returned.
math::Vec3f rotateAboutAxis(math::Vec3f v, const math::Vec3f& axis, float angle)
{
    rotateAroundAxis(v, axis, angle);
    return v;
}

math::Vec3f toFloat(const math::Vec4d& row)
{
    return math::Vec3f(static_cast<float>(row.x), static_cast<float>(row.y), static_cast<float>(row.z));
}

} // namespace

// ---- frame ---------------------------------------------------------------------------

void CameraFrame::orient(const math::Vec3f& upHint)
{
    math::Vec3f hint = upHint;
    if (std::fabs(static_cast<double>(math::dot(hint, forward))) > 0.999999999) {
        hint = math::Vec3f(0, 1, 0);
        if (std::fabs(static_cast<double>(forward.y)) > 0.999999999)
            hint = math::Vec3f(0, 0, 1);
    }
    right = math::normalize(math::cross(forward, hint));
    up = math::cross(right, forward);
}

bool isMirrored(const math::Mat4d& m)
{
    const math::Vec3f a = toFloat(m[0]), b = toFloat(m[1]), c = toFloat(m[2]);
    return math::dot(a, math::cross(b, c)) < 0;
}

Diaphragm* makeDiaphragm(float radius, u32 blades, float rotation)
{
    if (blades >= 3)
        return new StraightPolygonalDiaphragm(radius, blades, rotation);
    return new CircularDiaphragm(radius);
}

// ---- camera base -----------------------------------------------------------------------

Camera::~Camera() = default;

void Camera::primaryRays(CameraRayBatch& batch, u32 count) const
{
    for (u32 i = 0; i < count; ++i)
        batch.density[i] = primaryRay(batch.origin[i], batch.direction[i], batch.weights[i], batch.wavelengths[i],
                                      batch.raster[i], batch.lensSample[i], batch.wavelengthIndex[i]);
}

math::Vec2f Camera::rasterToFilm(math::Vec2f raster) const
{
    const float w = static_cast<float>(sensor_.resolution.x);
    const float h = static_cast<float>(sensor_.resolution.y);
    return math::Vec2f((0.5f - raster.x / w) * sensor_.filmSize.x - sensor_.shift.x,
                       (raster.y / h - 0.5f) * sensor_.filmSize.y - sensor_.shift.y);
}

Camera::SceneValues Camera::readScene(const sdk::Path& path, bool interactive)
{
    SceneValues v;
    // 1. Path, camera, lens, aperture, first motion step.
    cameraPath_ = path;
    v.camera = path.leaf();
    v.lens = nodeInput(v.camera, "lens").asNode(false, nullptr);
    v.aperture = nodeInput(v.lens, "aperture");
    const sdk::Input steps = nodeInput(v.lens, "steps");
    v.step = steps[u64(0)];

    // 2. Values.
    v.fStop = std::max(declaredReal(v.step[String("fStop")]), 0.01);
    v.exposureMode = nodeInput(v.camera, "exposureMode").asString(true, nullptr);
    v.ev = declaredReal(nodeInput(v.camera, "ev"));
    v.shutter = declaredReal(nodeInput(v.camera, "shutter"));
    v.focalLength =
        static_cast<float>(positiveDeclaredReal(v.step[String("focalLen")], 42.0, "the default focal length") * 0.001);
    v.blades = static_cast<u32>(std::min<u64>(v.aperture[String("blades")].asUInt(true, nullptr), 1u << 16));
    const String shape = v.aperture[String("shape")].asString(true, nullptr);
    v.rotation = static_cast<float>(v.aperture[String("rotation")].asReal(true, nullptr) * 0.017453293005625408);
    if (shape == "circular")
        v.blades = 0;

    // 3. Exposure mode, at ISO 100 whatever the sensor's ISO.
    if (v.exposureMode == "aperture")
        v.shutter = shutterFromExposure(v.fStop, 100, v.ev);
    else if (v.exposureMode == "shutter")
        v.fStop = fStopFromExposure(v.shutter, 100, v.ev);
    // A shutter of 0 or NaN would give an infinite exposure time.
    v.shutter = exposureShutter(v.shutter);

    // 4. Sensor.
    sensor_.update(v.camera, interactive);

    // 5-8. Focus distance, zoom, roll, projection.
    // A focus distance at or below 0 has long meant the nearest one; only a
    // value that is not finite needs the default.
    const sdk::Input focusIn = v.step[String("focusDist")];
    double focus = focusIn.asReal(true, nullptr);
    if (!std::isfinite(focus))
        focus = positiveDeclaredReal(focusIn, 8.0, "the default focus distance");
    v.focusDistance = std::max(static_cast<float>(atMostDeclared(focusIn, focus)), 0.001f);
    const float zoom = static_cast<float>(positiveDeclaredReal(nodeInput(v.camera, "zoom"), 1.0, "the zoom"));
    v.zoom = std::clamp(zoom, 0.00001f, 100000.0f);
    const float roll = static_cast<float>(nodeInput(v.camera, "roll").asReal(true, nullptr));
    v.roll = std::isfinite(roll) ? roll - 360.0f * std::floor(roll * 0.0027777778f) : 0.0f;
    v.projection = nodeInput(v.camera, "projection").asString(true, nullptr);

    // 9. World transform.
    const math::Mat4d m = path.transform(0, ~u64(0));
    // Only the axes' directions and their ratios matter: axes too long or
    // too short for single precision (whose squares would overflow or vanish
    // when the frame is normalised) are brought to unit length alike.
    double longest = 0.0;
    for (int row = 0; row < 3; ++row)
        longest = std::max(longest, math::length(math::Vec3d(m[row].x, m[row].y, m[row].z)));
    const bool rescale = longest > kTransformReach || (longest > 0.0 && longest < 1.0 / kTransformReach);
    const auto axis = [&](int row) {
        if (!rescale)
            return toFloat(m[row]);
        // Divided rather than multiplied by the reciprocal, which a
        // subnormal length would make infinite.
        return toFloat(math::Vec4d(m[row].x / longest, m[row].y / longest, m[row].z / longest, 0.0));
    };
    v.X = axis(0);
    v.Y = axis(1);
    v.Z = axis(2);
    v.T = toFloat(m[3]);
    v.mirrored = isMirrored(m);

    // 11-12. Roll turns the image's up direction (-y) about the view.
    math::Vec3f y = v.Y;
    if (std::fabs(v.roll) >= 0.00001f) {
        const float a = v.roll * (3.1415927f / 180.0f) * (v.mirrored ? -1.0f : 1.0f);
        y = v.Y * std::cos(a) - v.X * std::sin(a);
    }
    // Without an up axis the view direction stands in: the frame then takes
    // the world's up.
    const float yLength = math::length(y);
    v.upHint = yLength > 0.0f && std::isfinite(yLength) ? -y / yLength : v.Z / math::length(v.Z);
    return v;
}

void Camera::placeCamera(const SceneValues& v, bool longLens, float& f, math::Vec3f& position,
                         math::Vec3f& target) const
{
    const math::Vec3f zn = v.Z / math::length(v.Z);
    const float d = v.focusDistance;
    const float z = v.zoom;
    float D = d;
    if (longLens) {
        // A one-degree telephoto stands in for a parallel projection; the
        // camera backs off so the focus plane keeps the entered field width.
        const float aspect = std::max(static_cast<float>(sensor_.resolution.x), 0.0001f) /
                             std::max(static_cast<float>(sensor_.resolution.y), 0.0001f);
        const float half = 0.5f * (aspect > 1 ? sensor_.filmSize.y : sensor_.filmSize.x);
        D = std::fabs((half / f) * (d / z) * 114.57701f);
        f = half * 114.57701f;
        position = v.T + zn * (d - D);
    } else if (std::fabs(1 - 1 / z) >= 0.00001f) {
        // Zoom moves the camera toward the focus point, which stays put.
        D = d / z;
        position = v.T + zn * (d - D);
    } else {
        position = v.T;
    }
    target = position + zn * D;
}

// ---- navigation ------------------------------------------------------------------------

void Camera::dolly(float s)
{
    CameraFrame& f = *frame();
    f.position += f.forward * s;
    f.target += f.forward * s;
}

void Camera::pan(math::Vec2f p)
{
    CameraFrame& f = *frame();
    const math::Vec3f offset = f.right * p.x - f.up * p.y;
    f.position += offset;
    f.target += offset;
}

void Camera::tilt(float t)
{
    CameraFrame& f = *frame();
    f.up = rotateAboutAxis(f.up, f.right, t);
    f.forward = rotateAboutAxis(f.forward, f.right, t);
    f.target = f.position + f.forward * navigationFocusDistance();
}

void Camera::turn(float t)
{
    CameraFrame& f = *frame();
    const math::Vec3f axis(0, 1, 0);
    math::Vec3f r;
    math::rotateAxisAngle(r, f.right, axis, t);
    f.right = math::normalize(r);
    math::rotateAxisAngle(r, f.up, axis, t);
    f.up = math::normalize(r);
    math::rotateAxisAngle(r, f.forward, axis, t);
    f.forward = math::normalize(r);
    f.target = f.position + f.forward * navigationFocusDistance();
}

void Camera::orbitHorizontal(float t)
{
    CameraFrame& f = *frame();
    f.position = rotateAboutAxis(f.position, math::Vec3f(0, 1, 0), t);
    turn(t);
}

void Camera::orbitVertical(float t)
{
    CameraFrame& f = *frame();
    const math::Vec3f axis = f.right;
    f.position = rotateAboutAxis(f.position, axis, t);
    f.up = rotateAboutAxis(f.up, axis, t);
    f.forward = rotateAboutAxis(f.forward, axis, t);
    f.target = f.position + f.forward * navigationFocusDistance();
}

} // namespace ox::tovra
