/*
 * Simulates a symmetric glass lens with two spherical surfaces inside a reflecting barrel and
 * turns raster samples into rays leaving its front. The update reads the scene and has setUp
 * derive the optics, from refractive index to film and stop planes, before it builds the
 * diaphragm. sampleRay joins a film point to a stop point and lets traceLens carry that ray
 * through the glass, and directionPdf applies the same density formula to a given direction.
 * Sampling reads fields that the update replaces, so the two must not overlap.
 */
#include "engine/camera/thick_lens.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "engine/geometry/evaluate_context.h"

namespace ox::tovra {

namespace sdk = tovra_sdk;

namespace {

math::Vec3d widen(const math::Vec3f& v)
{
    return math::Vec3d(v.x, v.y, v.z);
}

math::Vec3f narrow(const math::Vec3d& v)
{
    return math::Vec3f(static_cast<float>(v.x), static_cast<float>(v.y), static_cast<float>(v.z));
}

// Needs double precision: near 1 m, neighbouring floats are about 1e-7 apart and a step this small
// would vanish.
constexpr double kSurfaceOffset = 0.000000001; // steps a restarted ray off a surface
// Bounds the loop in traceLens: a ray goes on after its 31st reflection and is dropped at its
// 32nd.
constexpr int kMaxBarrelReflections = 31;

} // namespace

// ---- optics helpers ------------------------------------------------------------------

bool refract(math::Vec3d& out, const math::Vec3d& wo, const math::Vec3d& n, float etaI, float etaT)
{
    // wo points away from the surface on the side n faces, and both have unit length. Under total
    // internal reflection k is negative and out receives the mirror direction instead. From index
    // 1.5 into 1.0 with a sine of 0.8, k = 1 - 0.64 * 2.25 = -0.44.
    const double c = math::dot(wo, n);
    const double e = static_cast<double>(etaI) / static_cast<double>(etaT);
    const double k = 1 - (1 - c * c) * e * e;
    if (k < 0) {
        out = n * (2 * c) - wo;
        return false;
    }
    out = n * (c * e - std::sqrt(k)) - wo * e;
    return true;
}

// Gives the nearest non-negative root, and the far one only when the near one is negative, as for
// an origin inside the sphere. The chosen root must lie strictly between tmin and tmax; on failure
// t stays at DBL_MAX. A tangent ray counts as a miss.
bool raySphere(double& t, float tmin, float tmax, const math::Vec3d& o, const math::Vec3d& d,
               const math::Vec3f& centre, float radius)
{
    t = DBL_MAX;
    const math::Vec3d oc = o - widen(centre);
    const double a = math::dot(d, d);
    const double b = 2 * math::dot(d, oc);
    const double r = radius;
    const double c = math::dot(oc, oc) - r * r;
    const double disc = b * b - 4 * a * c;
    if (!(disc > 0))
        return false;
    // The numerically stable pair of roots.
    const double s = std::sqrt(disc);
    // Adding s with the sign of b avoids cancellation, and as s is positive here, q cannot be zero
    // when c is divided by it. An origin 3 units from the centre of a unit sphere, aimed at it,
    // has b = -6, c = 8, s = 2, q = 4 and roots 2 and 4.
    const double q = b > 0 ? -0.5 * (b + s) : -0.5 * (b - s);
    double r0 = c / q, r1 = q / a;
    if (r0 > r1)
        std::swap(r0, r1);
    if (r0 < 0 && r1 < 0)
        return false;
    const double root = r0 >= 0 ? r0 : r1;
    if (!(static_cast<double>(tmin) < root && root < static_cast<double>(tmax)))
        return false;
    t = root;
    return true;
}

double intersectLensSurface(math::Vec3d& hit, math::Vec3f& normal, const math::Vec3d& o, const math::Vec3d& d,
                            const math::Vec3f& centre, float radius, bool second)
{
    double t;
    if (!raySphere(t, 0.000000000001f, 1000000000000.0f, o, d, centre, radius))
        return -1;
    hit = o + d * t;
    normal = math::normalize(narrow(hit - widen(centre)));
    if (!second)
        return t;
    // The normal points out of the sphere, so this step puts the restart just inside it and the
    // next root found is the far side.
    const math::Vec3d restart = hit - widen(normal) * kSurfaceOffset;
    if (!raySphere(t, 0.000000000001f, 1000000000000.0f, restart, d, centre, radius))
        return -1;
    hit = restart + d * t;
    normal = math::normalize(narrow(hit - widen(centre)));
    return t;
}

// ---- camera --------------------------------------------------------------------------------

CameraThickLens::~CameraThickLens()
{
    delete diaphragm_;
}

void CameraThickLens::update(const sdk::Path& path, bool interactive, bool)
{
    SceneValues v = readScene(path, interactive);

    // Percent to a fraction in [0, 1]; NaN is sorted out first because std::clamp would let it
    // through.
    const double natural = nodeInput(v.lens, "vignetting")[String("natural")].asReal(true, nullptr) * 0.01;
    const float k = std::isnan(natural) ? 0.0f : static_cast<float>(std::clamp(natural, 0.0, 1.0));
    const float R = static_cast<float>(nodeInput(v.lens, "radius").asReal(true, nullptr) * 0.01);
    const float t = static_cast<float>(nodeInput(v.lens, "thickness").asReal(true, nullptr) * 0.01);
    const float V = static_cast<float>(nodeInput(v.lens, "abbe").asReal(true, nullptr));
    dispersion_ = nodeInput(v.lens, "dispersion").asBool(true, nullptr);
    pinhole_ = false;

    // Only "parallel" is known here, always as the long-lens approximation.
    const bool parallel = v.projection.compareNoCase(String("parallel")) == 0;
    float f = std::max(v.focalLength, 1e-7f);
    math::Vec3f position, target;
    // Supplies the position and target that setUp builds the view and the lens from.
    placeCamera(v, parallel, f, position, target);

    lensNode_ = v.lens;
    setUp(position, target, v.upHint, f, static_cast<float>(v.fStop), static_cast<float>(v.shutter), k,
          static_cast<float>(v.ev), v.exposureMode, R, t, V);

    // The camera owns the diaphragm, so the previous one is released first. The new one has to
    // wait for setUp, which computes apertureRadius_.
    delete diaphragm_;
    diaphragm_ = makeDiaphragm(apertureRadius_, v.blades, v.rotation);
}

void CameraThickLens::setUp(const math::Vec3f& position, const math::Vec3f& target, const math::Vec3f& upHint,
                            float f, float fStop, float shutter, float naturalVignetting, float ev,
                            const String& exposureMode, float R, float t, float V)
{
    // 1. Stored values and the view.
    ev_ = ev;
    exposureMode_ = exposureMode;
    fStop_ = fStop;
    frame_.target = target;
    frame_.position = position;
    naturalVignetting_ = naturalVignetting;
    // The distance to the target doubles as the focus distance. It also divides just below, so
    // target and position must differ.
    const float o = math::length(target - position);
    focusDistance_ = o;
    frame_.forward = (target - position) / o;
    frame_.orient(upHint);
    const math::Vec3f& fw = frame_.forward;

    // 2. Surfaces: front vertex at position, back vertex t behind it.
    frontCentre = position - fw * R;
    backCentre = position + fw * (R - t);
    frontRadius = backRadius = R;
    // The front sphere reaches 2 R back from the front vertex. When the back vertex lies farther
    // behind than that, a ray entering there starts outside the front sphere and crosses its rear
    // side first, so the real front surface is the second hit.
    thickerThanSpheres_ = t > 2 * R;
    abbe_ = V;

    // 3-4. The index that images the focus plane onto a film at f: the
    // lensmaker's equation of a symmetric lens solved for n.
    const double Fw = static_cast<float>(1.0 / (1.0 / static_cast<double>(o) + 1.0 / static_cast<double>(f)));
    const double Rd = R, td = t;
    const double I = 2 * td * Fw - 2 * Fw * Rd - Rd * Rd;
    const double S = std::sqrt(((4 * Fw - 4 * td) * Fw + Rd * Rd) * Rd * Rd + 4 * Fw * Rd * Rd * Rd);
    const double D = 1 / (2 * Fw * (td - 2 * Rd));
    // fmax drops a NaN root (no real solution): the floor then holds.
    const float n = static_cast<float>(std::fmax(std::fmax((I - S) * D, (I + S) * D), 1.01));
    ior_ = n;

    // 5. The focal length that n really gives.
    const float K = 1 / ((2 / R - (n - 1) * t / (n * R * R)) * (n - 1));
    // Computed from n rather than copied from Fw, since the floor of 1.01 may have replaced the
    // solved index. Everything below builds on this value.
    focalLength_ = K;
    barrelRadius_ = 2 * K / 3;

    // 6. Image distance from the principal plane.
    const float h = K * (n - 1) * t / (n * R);
    // h is how far the principal plane lies behind the front vertex, so d is the object distance
    // the thin-lens formula expects. With K = 0.05, o = 2 and h = 0, v = 0.1 / 1.95, about 0.0513.
    const float d = o + h;
    const float v = K * d / (d - K);
    filmDistance_ = v;

    // 7. Film and stop planes behind the back vertex.
    filmCentre_ = position - fw * t - fw * v;
    // The stop sits between glass and film, 1% of the image distance behind the back vertex.
    stopCentre_ = position - fw * t - fw * (0.01f * v);

    // 8. Aperture, exposure, focus-plane scale, film area.
    apertureRadius_ = std::min(K / fStop * 0.5f, barrelRadius_);
    exposureTime_ = static_cast<float>(1.0 / exposureShutter(shutter));
    // Equals -o / v, negative because the image is inverted: o = 2 and v = 0.0513 give about -39.
    filmToFocusScale_ = 1 - (v + o) / v;
    // Covers the rendered part of the film only, so sensor_ must already describe the current
    // camera.
    filmArea_ = sensor_.filmSize.y * sensor_.filmSize.x * sensor_.regionFraction;
}

// An index of the form A + B / wavelength², anchored so that a wavelength near 589.3 gives back
// ior_. With ior_ 1.5 and abbe_ 50, B is about 5235, so 400 gives 1.518 and 700 gives 1.496; a
// larger abbe_ narrows that spread.
float CameraThickLens::dispersedIor(float wavelength) const
{
    const float B = (ior_ - 1) / abbe_ * 523453.78f;
    return B / (wavelength * wavelength) + (ior_ - B * 0.0000028795666f);
}

math::Vec3d CameraThickLens::aperturePoint(math::Vec2d lensSample) const
{
    // Stays at zero, the stop's centre, when there is no diaphragm or it has no point to give.
    math::Vec2d ab(0, 0);
    if (diaphragm_)
        diaphragm_->samplePoint(ab, lensSample);
    return widen(stopCentre_) + widen(frame_.right) * ab.x + widen(frame_.up) * ab.y;
}

// Treats the barrel as an endless cylinder around the lens axis by dropping the axial parts of ray
// and origin; traceLens decides whether a hit still counts. The normal points outward, and -1
// means no hit ahead. From inside, t1 is negative and t2 is the wall.
double CameraThickLens::hitBarrel(math::Vec3d& hit, math::Vec3d& normal, const math::Vec3d& o,
                                  const math::Vec3d& d) const
{
    const math::Vec3d axis = widen(frame_.forward);
    const math::Vec3d rel = o - widen(filmCentre_);
    const math::Vec3d dp = d - axis * math::dot(d, axis);
    const math::Vec3d op = rel - axis * math::dot(rel, axis);
    const double a = math::dot(dp, dp);
    if (!(a > 0))
        return -1; // parallel to the axis: never meets the barrel
    const double b = 2 * math::dot(dp, op);
    const double r = barrelRadius_;
    const double c = math::dot(op, op) - r * r;
    const double disc = b * b - 4 * a * c;
    if (disc < 0)
        return -1;
    const double s = std::sqrt(disc);
    const double t1 = (-b - s) / (2 * a);
    const double t2 = (-b + s) / (2 * a);
    double t;
    if (t1 >= 0)
        t = t1;
    else if (t2 >= 0)
        t = t2;
    else
        return -1;
    hit = o + d * t;
    normal = math::normalize(op + dp * t);
    return t;
}

bool CameraThickLens::traceLens(math::Vec3d& outOrigin, math::Vec3d& outDirection, const math::Vec3d& origin,
                                const math::Vec3d& direction, const float* wavelengths, int lane) const
{
    // 1. Index of the glass for this ray.
    const float n = lane >= 0 ? dispersedIor(wavelengths[lane]) : ior_;

    // 2. Into the glass through the back surface.
    double t;
    if (!raySphere(t, 0.000000000001f, 1000000000000.0f, origin, direction, backCentre, backRadius))
        return false;
    const math::Vec3d p = origin + direction * t;
    const math::Vec3d N = widen(math::normalize(narrow(p - widen(backCentre))));
    // N points towards the film, against the ray, hence the minus sign. The lines below apply the
    // same formula as refract with wo = -direction.
    const double c = -math::dot(direction, N);
    const double e = 1.0 / static_cast<double>(n);
    const double k = 1 - (1 - c * c) * e * e;
    if (k < 0)
        return false;
    math::Vec3d d = direction * e + N * (c * e - std::sqrt(k));
    math::Vec3d o = p - N * kSurfaceOffset;

    // 3. Inside: mirror off the barrel until the front surface comes first.
    const math::Vec3d position = widen(frame_.position);
    const math::Vec3d film = widen(filmCentre_);
    const math::Vec3d axis = widen(frame_.forward);
    const double span = math::length(position - film);
    math::Vec3d frontHit;
    math::Vec3f frontNormal;
    double I = -1;
    for (int reflections = 0;;) {
        math::Vec3d barrelHit, barrelNormal;
        const double H = hitBarrel(barrelHit, barrelNormal, o, d);
        // Recomputed after each reflection, because both origin and direction have changed.
        I = intersectLensSurface(frontHit, frontNormal, o, d, frontCentre, frontRadius, thickerThanSpheres_);
        if (H < 0 && I < 0)
            return false;
        // Leaves the loop when the front surface is met no later than the barrel; otherwise the
        // ray is mirrored and tried again.
        if (H <= 0 || (I >= 0 && (I == 0 || H >= I)))
            break;
        // Steps back inside the barrel; without it the next search could find the same wall point
        // again.
        o = barrelHit - barrelNormal * kSurfaceOffset;
        d = d - barrelNormal * (2 * math::dot(d, barrelNormal));
        // Drops rays that have got too far from the film to still leave through the front. A ray
        // heading back to the film has a negative cosine, which makes the bound negative and drops
        // it as well.
        if (math::length(o - film) >= span / math::dot(axis, d))
            return false;
        if (++reflections > kMaxBarrelReflections)
            return false;
    }

    // 4-5. Out through the front surface.
    if (I < 0)
        return false;
    math::Vec3d out;
    // Ray and normal are both negated because refract wants them on the glass side. Total internal
    // reflection ends the ray here, with the outputs still unwritten.
    if (!refract(out, -d, -widen(frontNormal), n, 1.0f))
        return false;
    outOrigin = frontHit;
    outDirection = out;
    return true;
}

// The weights add up to 8 in both cases, so tracing a single wavelength keeps the average over the
// lanes. The mask matches the one sampleRay uses to pick the index.
void CameraThickLens::writeWeights(float weights[8], u32 lane) const
{
    if (!dispersion_) {
        for (int i = 0; i < 8; ++i)
            weights[i] = 1;
        return;
    }
    // One lane carries the whole ray: its weight is the lane count.
    for (int i = 0; i < 8; ++i)
        weights[i] = 0;
    weights[lane & 7] = 8;
}

double CameraThickLens::sampleRay(math::Vec3d& origin, math::Vec3d& direction, float weights[8],
                                  const float* wavelengths, math::Vec2f raster, math::Vec2d lensSample,
                                  u32 wavelengthIndex) const
{
    const math::Vec3d F = rasterToWorld(raster);
    const math::Vec3d A = aperturePoint(lensSample);
    const math::Vec3d toStop = math::normalize(A - F);
    math::Vec3d o, d;
    if (!traceLens(o, d, F, toStop, wavelengths, dispersion_ ? static_cast<int>(wavelengthIndex & 7) : -1))
        return 0;
    origin = o;
    direction = d;
    writeWeights(weights, wavelengthIndex);
    // Turns the density 1 / filmArea_ on the film into one per solid angle. With filmDistance_
    // 0.0513 and a film of 0.036 by 0.024 m, the axis gives about 3.04, and a cosine of 0.5 gives
    // 8 times that.
    const double cosine = math::dot(widen(frame_.forward), d);
    const double r = static_cast<double>(filmDistance_) / cosine;
    return r * r / (static_cast<double>(filmArea_) * cosine);
}

float CameraThickLens::primaryRay(math::Vec3f& origin, math::Vec3f& direction, float weights[8],
                                  const float* wavelengths, math::Vec2f raster, math::Vec2f lensSample,
                                  u32 wavelengthIndex) const
{
    // Traced in double and narrowed at the end; a lost ray returns 0 and leaves origin and
    // direction untouched.
    math::Vec3d o, d;
    const double density =
        sampleRay(o, d, weights, wavelengths, raster, math::Vec2d(lensSample.x, lensSample.y), wavelengthIndex);
    if (density == 0)
        return 0;
    origin = narrow(o);
    direction = narrow(d);
    return static_cast<float>(density);
}

// The direction plays no part: the weights equal those sampleRay writes for the same wavelength
// index.
void CameraThickLens::vignetting(float weights[8], const math::Vec3d&, u32 wavelengthIndex) const
{
    writeWeights(weights, wavelengthIndex);
}

double CameraThickLens::apertureInverseArea() const
{
    const float area = 3.1415927f * apertureRadius_ * apertureRadius_;
    // A closed stop has no density rather than an infinite one.
    return area > 0 ? static_cast<double>(1.0f / area) : 0.0;
}

// Must stay in step with the density sampleRay returns, or the two would disagree on the same ray.
// The direction has to be of unit length, since its dot product with the axis is used as a cosine.
double CameraThickLens::directionPdf(const void*, const void*, const math::Vec3d& direction) const
{
    const double cosine = math::dot(widen(frame_.forward), direction);
    const double r = static_cast<double>(filmDistance_) / cosine;
    return r * r / (static_cast<double>(filmArea_) * cosine);
}

// The film offset is laid out along right and up from filmCentre_, so setUp must have placed the
// film first.
math::Vec3d CameraThickLens::rasterToWorld(math::Vec2f raster) const
{
    const math::Vec2f film = rasterToFilm(raster);
    return widen(filmCentre_) + widen(frame_.right) * static_cast<double>(film.x) +
           widen(frame_.up) * static_cast<double>(film.y);
}

} // namespace ox::tovra
