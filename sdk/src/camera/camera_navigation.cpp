// Camera navigation: orbit, pan, zoom and framing, each writing a new local
// matrix into the transform node above the camera.
//
// All four share one frame of reference: M is the camera path's world matrix,
// L the local matrix stored on the transform node, and P = inverse(L) * M the
// world matrix of everything above that node. A gesture builds a new world
// matrix M' and stores L' = M' * inverse(P), so the parents stay untouched.

#include <tovra_sdk/camera_navigation.h>

#include <cmath>

#include <tovra_sdk/film_fit.h>

#include <ox/math_routines.h>

namespace ox::tovra_sdk {

namespace {

using Mat4 = math::MatT<4, double>;
using Vec2 = math::VecT<2, double>;
using Vec3 = math::VecT<3, double>;
using Quat = math::QuatT<double>;

constexpr double kTiny = 1e-12;
constexpr double kMinZoom = 1e-5;
constexpr double kMaxZoom = 1e5;
constexpr double kMinFocus = 1e-5;
// One unit of orbit delta is one degree; the quaternion takes half angles.
constexpr double kHalfDegree = 0.008726646259971648;
// One unit of zoom delta changes the distance by 1/190.
constexpr double kZoomRate = 0.005263157894736842;
// The single-precision value of 1e24: radii from there on mean "everything".
constexpr double kHugeRadius = 1.0000000138484279e24;

// ---- reading the scene without logging or creating anything -----------------

Input inputOf(const Node& node, const char* name)
{
    if (!node || !node.hasInput(String(name)))
        return Input();
    return node.input(String(name));
}

Input memberOf(const Input& object, const char* name)
{
    if (!object || !object.hasInput(String(name)))
        return Input();
    return object.input(String(name));
}

// Element 0 of an array input; empty when there is none.
Input firstElement(const Input& array)
{
    if (!array || array.inputCount() == 0)
        return Input();
    return array.input(u64(0));
}

Node linkedNode(const Node& node, const char* name)
{
    const Input in = inputOf(node, name);
    return in ? in.asNode(false) : Node();
}

double realOf(const Input& in, bool eval = false) { return in ? in.asReal(eval) : 0.0; }

// Everything the gestures read from the camera, its lens and its sensor.
struct CameraRig {
    Node camera;
    Input xform;      // steps[0].xform of the transform node above the camera
    Input focusInput; // steps[0].focusDist of the lens
    Input focalInput; // steps[0].focalLen of the lens
    Mat4 world;       // M
    Mat4 local;       // L
    Mat4 parent;      // P
    double zoom = 1;
    double focusDist = kMinFocus;
};

CameraRig readRig(const Path& path)
{
    CameraRig rig;
    rig.camera = path.leaf();
    rig.xform = memberOf(firstElement(inputOf(path.parent(0), "steps")), "xform");
    const Input lensStep = firstElement(inputOf(linkedNode(rig.camera, "lens"), "steps"));
    rig.focusInput = memberOf(lensStep, "focusDist");
    rig.focalInput = memberOf(lensStep, "focalLen");

    rig.world = path.transform(0);
    rig.local = rig.xform ? rig.xform.asMat4(false) : Mat4::identity();
    rig.parent = detail::inverse(rig.local) * rig.world;

    // Written so that NaN lands on the lower bound.
    const double zoom = realOf(inputOf(rig.camera, "zoom"));
    rig.zoom = zoom >= kMinZoom ? (zoom > kMaxZoom ? kMaxZoom : zoom) : kMinZoom;
    const double focus = realOf(rig.focusInput);
    rig.focusDist = focus >= kMinFocus ? focus : kMinFocus;
    return rig;
}

// What fitting the film needs: the sensor's fit and size (in metres), the
// camera's interactive resolution and the pixel aspect.
struct FilmSetup {
    FilmFit fit = FilmFit::Horizontal;
    Vec2 sensor;     // metres
    Vec2 resolution; // pixels, interactive scale applied
    double pixelAspect = 0;
};

FilmSetup readFilm(const Node& camera)
{
    FilmSetup f;
    const Node sensor = linkedNode(camera, "sensor");
    const Input fit = inputOf(sensor, "filmFit");
    f.fit = filmFitFromString(fit ? fit.asString(false) : String());
    const Input size = inputOf(sensor, "size");
    f.sensor = (size ? size.asVec2(false) : Vec2{}) * 0.001;
    f.pixelAspect = realOf(inputOf(sensor, "pixelAspect"));
    const math::VecT<2, unsigned int> res = Scene::resolution(camera, true);
    f.resolution = Vec2{double(res.x), double(res.y)};
    return f;
}

Vec3 rowOf(const Mat4& m, int i) { return Vec3{m.m[i].x, m.m[i].y, m.m[i].z}; }

void setRow(Mat4& m, int i, const Vec3& v)
{
    m.m[i].x = v.x;
    m.m[i].y = v.y;
    m.m[i].z = v.z;
}

// q applied to v (q need not be of unit length).
Vec3 apply(const Quat& q, const Vec3& v)
{
    const double len = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    if (!(len > 0))
        return v;
    return math::rotate(Quat{q.x / len, q.y / len, q.z / len, q.w / len}, v);
}

// Hamilton product a (x) b: rotating by the result is rotating by b, then a.
Quat multiply(const Quat& a, const Quat& b)
{
    return Quat{a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
                a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

// Rotation matrix of q for row vectors: v * R is v rotated by q.
math::MatT<3, double> rotationOf(Quat q)
{
    const double len = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    math::MatT<3, double> r = math::MatT<3, double>::identity();
    if (!(len > 0))
        return r;
    const double x = q.x / len, y = q.y / len, z = q.z / len, w = q.w / len;
    r.m[0] = {1 - 2 * (y * y + z * z), 2 * (x * y + w * z), 2 * (x * z - w * y)};
    r.m[1] = {2 * (x * y - w * z), 1 - 2 * (x * x + z * z), 2 * (y * z + w * x)};
    r.m[2] = {2 * (x * z + w * y), 2 * (y * z - w * x), 1 - 2 * (x * x + y * y)};
    return r;
}

// Stores L' and its metadata and hands it back.
Mat4 store(const CameraRig& rig, const Mat4& local)
{
    Input xform = rig.xform;
    if (xform) {
        xform.set(local);
        updateTransformMeta(xform, local);
    }
    return local;
}

Mat4 finish(const CameraRig& rig, const Mat4& world) { return store(rig, world * detail::inverse(rig.parent)); }

// 3 x 3 minor of m without row r and column c.
double minor3(const Mat4& m, int r, int c)
{
    double a[3][3];
    for (int i = 0, ii = 0; i < 4; ++i) {
        if (i == r)
            continue;
        for (int j = 0, jj = 0; j < 4; ++j) {
            if (j == c)
                continue;
            a[ii][jj++] = m.m[i][j];
        }
        ++ii;
    }
    return a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) - a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
           a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
}

double cofactor(const Mat4& m, int r, int c) { return ((r + c) % 2 ? -1.0 : 1.0) * minor3(m, r, c); }

} // namespace

namespace detail {

double determinant(const Mat4& m)
{
    double det = 0;
    for (int j = 0; j < 4; ++j)
        det += m.m[0][j] * cofactor(m, 0, j);
    return det;
}

Mat4 inverse(const Mat4& m)
{
    double det = determinant(m);
    // A degenerate frame still gives a usable (if huge) answer, never a
    // division by zero.
    if (!(std::fabs(det) >= kTiny))
        det = kTiny;
    Mat4 r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r.m[i][j] = cofactor(m, j, i) / det;
    return r;
}

} // namespace detail

// ---- the gestures ---------------------------------------------------------------

Mat4 orbitCamera(Path path, Vec2 delta)
{
    const CameraRig rig = readRig(path);
    const Mat4& m = rig.world;
    const double d = rig.focusDist / rig.zoom;
    const Vec3 position = rowOf(m, 3);
    const Vec3 pivot = position + math::normalize(rowOf(m, 2)) * d;

    const double h = -delta.x * kHalfDegree;
    const double v = -delta.y * kHalfDegree;
    const Quat q1{0, 0, std::sin(h), std::cos(h)};
    const Vec3 o = apply(q1, pivot - position);
    const Vec3 a = apply(q1, -math::normalize(rowOf(m, 1)));
    const Vec3 n = math::normalize(math::cross(o, a));
    const Quat q2{n.x * std::sin(v), n.y * std::sin(v), n.z * std::sin(v), std::cos(v)};
    const math::MatT<3, double> r = rotationOf(multiply(q2, q1));

    Mat4 next = m;
    for (int i = 0; i < 3; ++i)
        setRow(next, i, rowOf(m, i) * r);
    setRow(next, 3, pivot - apply(q2, o));
    return finish(rig, next);
}

Mat4 panCamera(Path path, Vec2 delta)
{
    const CameraRig rig = readRig(path);
    const Vec3 s = math::scaleOf(rig.parent);
    const double det = detail::determinant(rig.world);
    const double sign = (det < 0 || std::isnan(det)) ? -1.0 : 1.0;

    const FilmSetup film = readFilm(rig.camera);
    Vec2 size = film.sensor;
    const Node regionNode = linkedNode(rig.camera, "region");
    const Input blowUp = inputOf(regionNode, "blowUp");
    if (blowUp && blowUp.asBool(false)) {
        const math::RegionT<int> region = Scene::region(rig.camera, true, true);
        if (region.width != 0 && region.height != 0)
            size = Vec2{region.width / film.resolution.x * film.sensor.x,
                         region.height / film.resolution.y * film.sensor.y};
    }
    const Vec2 fitted = fitFilmToResolution(film.fit, size, film.resolution, film.pixelAspect);

    // Without a usable focal length (no lens) or with a flat parent axis the
    // pan has no scale: that direction stays put instead of going infinite.
    const double focal = realOf(rig.focalInput);
    const double k = focal > 0 ? (rig.focusDist / rig.zoom) * (-1000.0 / focal) : 0.0;
    const double dy = std::fabs(s.y) >= kTiny ? k * delta.y * fitted.y / std::fabs(s.y) : 0.0;
    const double dx = std::fabs(s.x) >= kTiny ? k * delta.x * fitted.x / std::fabs(s.x) * sign : 0.0;

    Mat4 next = rig.local;
    const Vec3 moved = rowOf(next, 3) + math::normalize(rowOf(rig.local, 1)) * dy +
                       math::normalize(rowOf(rig.local, 0)) * dx;
    setRow(next, 3, moved);
    return store(rig, next);
}

Mat4 zoomCamera(Path path, Vec2 delta, bool updateFocus)
{
    const CameraRig rig = readRig(path);
    const double t = delta.x + delta.y;
    const double f = 1 + std::fabs(t) * kZoomRate;
    const double d = rig.focusDist / rig.zoom;
    const double next = t >= 0 ? d / f : d * f;

    const Vec3 z = math::normalize(rowOf(rig.world, 2));
    Mat4 world = rig.world;
    setRow(world, 3, rowOf(world, 3) + z * d - z * next);
    const Mat4 local = finish(rig, world);
    if (updateFocus && rig.focusInput) {
        Input focus = rig.focusInput;
        focus.set(rig.zoom * next);
    }
    return local;
}

Mat4 zoomExtents(Path path, Vec3 centre, double radius)
{
    const CameraRig rig = readRig(path);
    const double focal = realOf(rig.focalInput, true) * 0.001;
    const FilmSetup film = readFilm(rig.camera);
    const Vec2 fitted = fitFilmToResolution(film.fit, film.sensor, film.resolution, film.pixelAspect);
    const double shorter = fitted.x < fitted.y ? fitted.x : fitted.y;

    // A sphere too large to frame, or a film of no size, keeps the distance
    // the lens already focuses at.
    double d = rig.focusDist;
    if (radius < kHugeRadius && shorter > 0)
        d = focal * radius * 2 / shorter;

    Mat4 world = rig.world;
    setRow(world, 3, centre - math::normalize(rowOf(world, 2)) * d);
    const Mat4 local = finish(rig, world);
    if (rig.focusInput) {
        Input focus = rig.focusInput;
        focus.set(d);
    }
    return local;
}

void updateTransformMeta(Input xform, const Mat4& matrix)
{
    if (!xform)
        return;
    xform.meta(String("pos"), AttrType::Pos3) = math::PosT<3, double>(rowOf(matrix, 3));

    const Vec3 s = math::scaleOf(matrix);
    Vec3 r[3] = {Vec3{1, 0, 0}, Vec3{0, 1, 0}, Vec3{0, 0, 1}};
    if (std::fabs(s.x) >= kTiny && std::fabs(s.y) >= kTiny && std::fabs(s.z) >= kTiny)
        for (int i = 0; i < 3; ++i)
            r[i] = rowOf(matrix, i) / s[i];

    double rx, ry, rz;
    if (r[0].z < -0.999 || std::isnan(r[0].z)) {
        ry = M_PI / 2;
        rz = 0;
        rx = std::atan2(r[1].x, r[2].x);
    } else if (r[0].z > 0.999) {
        ry = -M_PI / 2;
        rz = 0;
        rx = std::atan2(-r[1].x, -r[2].x);
    } else {
        ry = -std::asin(r[0].z);
        const double c = 1 / std::sqrt(1 - r[0].z * r[0].z);
        rz = std::atan2(r[0].y * c, r[0].x * c);
        rx = std::atan2(r[1].z * c, r[2].z * c);
    }
    xform.meta(String("rot"), AttrType::Vec3) = Vec3{rx, ry, rz};
    xform.meta(String("sca"), AttrType::Vec3) = s;
}

} // namespace ox::tovra_sdk
