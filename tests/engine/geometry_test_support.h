#pragma once
// Support for the surface tests: a small world of instances traced through
// the ray tracing layer, placements that rotate, scale non-uniformly and
// mirror, and a driver that compares the world's answers for random rays with
// an independent double-precision intersector of the local shape.

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <functional>
#include <memory>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "engine/geometry/embree_device.h"
#include "engine/geometry/intersector.h"
#include "engine/geometry/light_sample.h"
#include "engine/geometry/render_instance.h"

namespace geometry_test {

using ox::u32;
using ox::u64;
using ox::math::MatT;
using ox::math::Vec2f;
using ox::math::Vec3d;
using ox::math::Vec3f;
using ox::math::Vec4f;
using Mat4d = MatT<4, double>;

constexpr double kPi = 3.141592653589793;

inline Vec3d widen(const Vec3f& v) { return {v.x, v.y, v.z}; }
inline double len(const Vec3d& v) { return std::sqrt(ox::math::dot(v, v)); }
inline Vec3d unitD(const Vec3d& v) { return v / len(v); }

// Rotation about a unit axis (Rodrigues), scale per axis, translation:
// M = T · R · S (column vectors).
inline Mat4d placement(Vec3d axis, double angle, const Vec3d& scale, const Vec3d& translation)
{
    axis = unitD(axis);
    const double c = std::cos(angle), s = std::sin(angle), k = 1 - c;
    const double x = axis.x, y = axis.y, z = axis.z;
    const double r[3][3] = {{c + x * x * k, x * y * k - z * s, x * z * k + y * s},
                            {y * x * k + z * s, c + y * y * k, y * z * k - x * s},
                            {z * x * k - y * s, z * y * k + x * s, c + z * z * k}};
    Mat4d m = Mat4d::identity();
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j)
            m(i, j) = r[i][j] * scale[j];
        m(i, 3) = translation[i];
    }
    return m;
}

// Gauss-Jordan inverse with partial pivoting (independent of the engine's).
inline Mat4d inverse(const Mat4d& m)
{
    double a[4][8];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 8; ++j)
            a[i][j] = j < 4 ? m(i, j) : (j - 4 == i ? 1.0 : 0.0);
    for (int col = 0; col < 4; ++col) {
        int pivot = col;
        for (int i = col + 1; i < 4; ++i)
            if (std::fabs(a[i][col]) > std::fabs(a[pivot][col]))
                pivot = i;
        for (int j = 0; j < 8; ++j)
            std::swap(a[col][j], a[pivot][j]);
        const double p = a[col][col];
        for (int j = 0; j < 8; ++j)
            a[col][j] /= p;
        for (int i = 0; i < 4; ++i) {
            if (i == col)
                continue;
            const double f = a[i][col];
            for (int j = 0; j < 8; ++j)
                a[i][j] -= f * a[col][j];
        }
    }
    Mat4d r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r(i, j) = a[i][j + 4];
    return r;
}

inline Vec3d apply(const Mat4d& m, const Vec3d& p, double w)
{
    return {m(0, 0) * p.x + m(0, 1) * p.y + m(0, 2) * p.z + m(0, 3) * w,
            m(1, 0) * p.x + m(1, 1) * p.y + m(1, 2) * p.z + m(1, 3) * w,
            m(2, 0) * p.x + m(2, 1) * p.y + m(2, 2) * p.z + m(2, 3) * w};
}
// inverseᵀ · n
inline Vec3d applyNormal(const Mat4d& inv, const Vec3d& n)
{
    return {inv(0, 0) * n.x + inv(1, 0) * n.y + inv(2, 0) * n.z, inv(0, 1) * n.x + inv(1, 1) * n.y + inv(2, 1) * n.z,
            inv(0, 2) * n.x + inv(1, 2) * n.y + inv(2, 2) * n.z};
}

// Three placements: rotated with a non-uniform scale, mirrored, and
// rotated with a uniform scale.
inline std::vector<Mat4d> testPlacements()
{
    return {placement({1, 2, 3}, 0.7, {1.5, 0.6, 1.1}, {0.3, -0.2, 0.5}),
            placement({-1, 0.5, 2}, 2.1, {-1.2, 0.9, 0.8}, {-1.5, 1.0, -0.3}),
            placement({0, 1, 0}, -0.4, {0.8, 0.8, 0.8}, {1.6, 0.4, 1.2})};
}

// A world of instances of surfaces, traced through the ray tracing layer.
class TestWorld {
public:
    TestWorld() : errors_(ox::tovra::embree::errorCount()), device_(ox::tovra::embree::newDevice(false)) {}
    ~TestWorld()
    {
        ox::tovra::embree::releaseScene(world_);
        surfaces_.clear();
        ox::tovra::embree::releaseDevice(device_);
        EXPECT_EQ(ox::tovra::embree::errorCount(), errors_) << "the ray tracing library reported errors";
    }

    ox::tovra::EmbreeDevice device() const { return device_; }

    // Takes the surface over, commits it and returns it.
    template <class Kind>
    Kind* adopt(std::unique_ptr<Kind> surface)
    {
        surface->commit(device_);
        surface->dirty = false;
        Kind* raw = surface.get();
        surfaces_.push_back(std::move(surface));
        return raw;
    }

    ox::tovra::Instance& place(ox::tovra::Intersector* surface, const Mat4d& m)
    {
        const u32 slot = 10 + u32(instances_.size());
        instances_.push_back(std::make_unique<ox::tovra::Instance>(slot, ox::tovra_sdk::Node(), u64(slot), surface, m,
                                                                   nullptr, nullptr, 0u));
        return *instances_.back();
    }

    void commit()
    {
        world_ = ox::tovra::embree::newScene(device_, true);
        for (auto& i : instances_)
            i->attach(device_, world_);
        ox::tovra::embree::commitScene(world_);
    }

    ox::tovra::TraceRayHit trace(const Vec3f& o, const Vec3f& d) const
    {
        ox::tovra::TraceRayHit rh;
        rh.ray.originX = o.x;
        rh.ray.originY = o.y;
        rh.ray.originZ = o.z;
        rh.ray.directionX = d.x;
        rh.ray.directionY = d.y;
        rh.ray.directionZ = d.z;
        rh.ray.nearDistance = 0.0f;
        rh.ray.farDistance = 1e30f;
        ox::tovra::embree::intersect1(world_, rh, false, false);
        return rh;
    }

    std::vector<std::unique_ptr<ox::tovra::Instance>>& instances() { return instances_; }
    ox::tovra::Instance& instanceOfSlot(u32 slot) { return *instances_[slot - 10]; }

private:
    u64 errors_;
    ox::tovra::EmbreeDevice device_;
    ox::tovra::EmbreeScene world_ = nullptr;
    std::vector<std::unique_ptr<ox::tovra::Intersector>> surfaces_;
    std::vector<std::unique_ptr<ox::tovra::Instance>> instances_;
};

// What the reference intersector found in local space. `margin` is the
// relative distance of the ray's crossing from the nearest boundary (rim,
// edge, silhouette) over all candidate crossings, hit or missed: a ray that
// passes within it of a boundary may go either way in single precision.
struct RefHit {
    bool hit = false;
    double t = 0.0;
    u32 primitive = 0;
    Vec3d normal;      // outward local normal
    double u = 0.0, v = 0.0;
    double margin = 1e30;
    bool wrapU = false; // u is periodic (compare modulo 1)
    bool checkU = true;
};
using Reference = std::function<RefHit(const Vec3d& o, const Vec3d& d)>;

// Random rays from a sphere of radius 8 towards the box [-3, 3]³, traced
// through the world and through the reference of every instance; the
// closest reference hit must match Embree's: the same instance, primitive,
// side and (u, v), and t within 1e-4 relative. hitDetails is checked too.
// Normals and (u, v) follow the single-precision hit point, whose error grows
// with the distance travelled relative to the shape's size: small shapes get
// a looser normal tolerance, and rays closer to their silhouettes are left out
// (marginFloor).
inline void compareRandomRays(TestWorld& world, const Reference& reference, int rays, double uvTolerance,
                              unsigned seed, double normalTolerance = 1e-3, double marginFloor = 1e-4)
{
    using namespace ox::tovra;
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> uni(-1.0, 1.0);
    std::normal_distribution<double> gauss;
    struct Local {
        Mat4d m, inv;
        u32 slot;
    };
    std::vector<Local> locals;
    for (auto& i : world.instances())
        locals.push_back({i->xform, inverse(i->xform), i->index});
    int skipped = 0, hits = 0, failures = 0;
    for (int r = 0; r < rays && failures < 10; ++r) {
        const Vec3d od = unitD({gauss(rng), gauss(rng), gauss(rng)}) * 8.0;
        const Vec3d target(3 * uni(rng), 3 * uni(rng), 3 * uni(rng));
        const Vec3f of(float(od.x), float(od.y), float(od.z));
        const Vec3d dd = unitD(target - widen(of));
        const Vec3f df(float(dd.x), float(dd.y), float(dd.z));
        const Vec3d O = widen(of), D = widen(df);

        RefHit best;
        u32 bestSlot = kInvalidGeometryId;
        const Local* bestLocal = nullptr;
        double margin = 1e30, secondT = 1e30;
        for (const Local& l : locals) {
            const RefHit h = reference(apply(l.inv, O, 1), apply(l.inv, D, 0));
            margin = std::min(margin, h.margin);
            if (!h.hit || !(h.t > 0))
                continue;
            if (!best.hit || h.t < best.t) {
                secondT = best.hit ? best.t : secondT;
                best = h;
                bestSlot = l.slot;
                bestLocal = &l;
            } else {
                secondT = std::min(secondT, h.t);
            }
        }
        double cosine = 1;
        Vec3d worldNormal;
        if (best.hit) {
            worldNormal = unitD(applyNormal(bestLocal->inv, best.normal));
            cosine = ox::math::dot(worldNormal, D);
        }
        if (margin < marginFloor || std::fabs(cosine) < 1e-4 || (best.hit && secondT < best.t * (1 + 1e-3))) {
            ++skipped;
            continue;
        }
        const TraceRayHit rh = world.trace(of, df);
        const bool embreeHit = rh.hit.geometryId != kInvalidGeometryId;
        if (embreeHit != best.hit) {
            ADD_FAILURE() << "ray " << r << ": embree " << embreeHit << " reference " << best.hit << " t " << best.t
                          << " far " << rh.ray.farDistance;
            ++failures;
            continue;
        }
        if (!best.hit)
            continue;
        ++hits;
        const Instance& instance = world.instanceOfSlot(rh.hit.instanceId);
        bool ok = true;
        ok &= rh.hit.instanceId == bestSlot;
        ok &= rh.hit.primitiveId == best.primitive;
        ok &= std::fabs(double(rh.ray.farDistance) - best.t) <= 1e-4 * best.t;
        Vec3f n;
        Vec2f uvs[kHitUvChannels];
        const bool front = instance.intersector->hitNormalAndUvs(n, uvs, rh, instance, true);
        ok &= front == (cosine <= 0);
        const Vec3d facing = cosine <= 0 ? worldNormal : worldNormal * -1.0;
        ok &= len(widen(n) - facing) < normalTolerance;
        double du = std::fabs(double(rh.hit.u) - best.u);
        if (best.wrapU)
            du = std::min(du, 1 - du);
        ok &= !best.checkU || du <= uvTolerance;
        ok &= std::fabs(double(rh.hit.v) - best.v) <= uvTolerance;

        Vec3f local;
        SurfaceHit hit;
        ShadingFrame frame;
        const bool detailsFront = instance.intersector->hitDetails(local, hit, frame, uvs, rh, instance, nullptr);
        ok &= detailsFront == front;
        const Vec3d refLocal = apply(bestLocal->inv, O + D * best.t, 1);
        ok &= len(widen(local) - refLocal) <= 1e-3 * (1 + len(refLocal));
        ok &= len(widen(hit.point) - (O + D * best.t)) <= 1e-3 * (1 + best.t);
        ok &= len(widen(hit.geometricNormal) - facing) < normalTolerance;
        ok &= ox::math::dot(hit.above - hit.point, hit.geometricNormal) > 0;
        ok &= ox::math::dot(hit.below - hit.point, hit.geometricNormal) < 0;
        ok &= std::fabs(ox::math::dot(frame.normal, frame.tangent)) < 1e-5f;
        ok &= std::fabs(ox::math::dot(frame.normal, frame.bitangent)) < 1e-5f;
        ok &= std::fabs(ox::math::dot(frame.tangent, frame.bitangent)) < 1e-5f;
        ok &= std::fabs(ox::math::dot(frame.tangent, frame.tangent) - 1) < 1e-5f;
        if (!ok) {
            ++failures;
            ADD_FAILURE() << "ray " << r << ": instance " << rh.hit.instanceId << "/" << bestSlot << " prim "
                          << rh.hit.primitiveId << "/" << best.primitive << " t " << rh.ray.farDistance << "/"
                          << best.t << " front " << front << "/" << (cosine <= 0) << " uv " << rh.hit.u << ","
                          << rh.hit.v << "/" << best.u << "," << best.v << " n " << n.x << "," << n.y << ","
                          << n.z << "/" << facing.x << "," << facing.y << "," << facing.z << " local " << local.x
                          << "," << local.y << "," << local.z << "/" << refLocal.x << "," << refLocal.y << ","
                          << refLocal.z;
        }
    }
    EXPECT_LT(skipped, rays / 20) << "too many rays near boundaries";
    EXPECT_GT(hits, rays / 10) << "too few hits to judge";
}

// ---- light sampling ------------------------------------------------------------------

// Solid angle of the triangle (a, b, c) seen from the origin (Van Oosterom
// and Strackee).
inline double triangleSolidAngle(const Vec3d& a, const Vec3d& b, const Vec3d& c)
{
    const double la = len(a), lb = len(b), lc = len(c);
    const double num = ox::math::dot(a, ox::math::cross(b, c));
    const double den = la * lb * lc + ox::math::dot(a, b) * lc + ox::math::dot(a, c) * lb + ox::math::dot(b, c) * la;
    return std::fabs(2 * std::atan2(num, den));
}

// Solid angle of a convex polygon (world corners in order) seen from p.
inline double polygonSolidAngle(const std::vector<Vec3d>& v, const Vec3d& p)
{
    double s = 0;
    for (std::size_t i = 1; i + 1 < v.size(); ++i)
        s += triangleSolidAngle(v[0] - p, v[i] - p, v[i + 1] - p);
    return s;
}

// ∫ cos θ dω over a polygon fully above the plane of the unit normal n at p
// (Lambert's formula): ½ Σ γ_i n·normalize(v_i × v_i+1).
inline double polygonIrradiance(const std::vector<Vec3d>& v, const Vec3d& p, const Vec3d& n)
{
    double e = 0;
    for (std::size_t i = 0; i < v.size(); ++i) {
        const Vec3d a = unitD(v[i] - p), b = unitD(v[(i + 1) % v.size()] - p);
        const double gamma = std::acos(std::clamp(ox::math::dot(a, b), -1.0, 1.0));
        e += gamma * ox::math::dot(n, unitD(ox::math::cross(a, b)));
    }
    return std::fabs(e) / 2;
}

struct LightEstimate {
    double solidAngle = 0, solidAngleSigma = 0;
    double irradiance = 0, irradianceSigma = 0;
    int failures = 0;
};

// Monte Carlo estimates of the solid angle and of ∫cos dω of a light seen
// from a receiving point (point, normal) through sampleLight.
inline LightEstimate estimateLight(const ox::tovra::Intersector& surface, const ox::tovra::Instance& instance,
                                   const Vec3f& point, const Vec3f& normal, int samples, unsigned seed)
{
    using namespace ox::tovra;
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> uni(0.0f, 1.0f);
    SurfaceHit receiver;
    receiver.point = receiver.above = receiver.below = point;
    receiver.geometricNormal = receiver.shadingNormal = normal;
    receiver.flags = SurfaceHit::kGeometricNormal;
    double s1 = 0, s2 = 0, e1 = 0, e2 = 0;
    LightEstimate out;
    for (int i = 0; i < samples; ++i) {
        LightSample sample;
        sample.instance = &instance;
        sample.flags = LightSample::kAcceptFront;
        const float x = uni(rng);
        const Vec2f u(uni(rng), uni(rng));
        double w = 0;
        if (surface.sampleLight(sample, receiver, x, u)) {
            EXPECT_GT(sample.pdf, 0.0f) << "success with pdf 0";
            EXPECT_TRUE(std::isfinite(sample.pdf) && std::isfinite(sample.distance));
            w = (sample.flags & LightSample::kPerArea) ? double(sample.geometryFactor) / sample.pdf
                                                         : 1.0 / sample.pdf;
            // The pdf query of the same point agrees.
            LightPdfQuery query;
            query.instance = &instance;
            query.point = point;
            query.normal = normal;
            query.flags = LightSample::kAcceptFront;
            EXPECT_TRUE(surface.lightPdf(query));
            EXPECT_EQ(query.flags & LightSample::kPerArea, sample.flags & LightSample::kPerArea);
            EXPECT_NEAR(query.pdf, sample.pdf, 1e-4 * sample.pdf);
        } else {
            ++out.failures;
        }
        const double c = w * std::max(0.0, double(ox::math::dot(sample.direction, normal)));
        s1 += w;
        s2 += w * w;
        e1 += c;
        e2 += c * c;
    }
    const double n = samples;
    out.solidAngle = s1 / n;
    out.solidAngleSigma = std::sqrt(std::max(0.0, s2 / n - out.solidAngle * out.solidAngle) / n);
    out.irradiance = e1 / n;
    out.irradianceSigma = std::sqrt(std::max(0.0, e2 / n - out.irradiance * out.irradiance) / n);
    return out;
}

// The estimate within 3σ of the exact value (plus a float-rounding allowance).
inline void expectEstimate(double estimate, double sigma, double exact, const char* what)
{
    EXPECT_NEAR(estimate, exact, 3 * sigma + 2e-5 * exact) << what;
}

} // namespace geometry_test
