#include "engine/lights/ibl_map.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>
#include <vector>

#include "engine/geometry/light_sample.h"
#include "engine/geometry/render_instance.h"

namespace ox::tovra {

namespace {

// Keeps image coordinates strictly below 1.
constexpr float kBelowOne = 0.99999994f;

// a − ⌊a⌋, the floor taken through a 32-bit integer; values outside that
// range are their own floor.
double frac(double a)
{
    if (!(a > -2147483648.0 && a < 2147483647.0))
        return a - a;
    i32 i = i32(a);
    if (double(i) > a)
        --i;
    return a - double(i);
}

math::Vec3d rotate(const float* m, const math::Vec3d& d)
{
    return {double(m[0]) * d.x + double(m[1]) * d.y + double(m[2]) * d.z,
            double(m[3]) * d.x + double(m[4]) * d.y + double(m[5]) * d.z,
            double(m[6]) * d.x + double(m[7]) * d.y + double(m[8]) * d.z};
}

float srgbToLinear(u8 byte)
{
    const float c = float(byte) * 0.003921569f;
    if (c > 0.04045f)
        return std::pow(c * 0.94786733f + 0.052132703f, 2.4f);
    return c * 0.07739938f;
}

// A channel that can carry importance: NaN, infinities and negative values
// carry none.
double usable(float c) { return std::isfinite(c) && c > 0 ? double(c) : 0.0; }

} // namespace

math::Vec2f directionToSphericalUv(const math::Vec3d& d)
{
    // The radius of the azimuth circle from x and y themselves: near a pole,
    // 1 − z² of a direction that was once f32 has lost the digits x and y
    // still hold (z may even have rounded to ±1), and the azimuth would land
    // columns away from the cell a light sample chose.
    const double r = std::sqrt(d.x * d.x + d.y * d.y);
    const bool pole = std::abs(d.z) >= 1;
    if (pole && !(r > 0))
        return {0.0f, d.z >= 0 ? 0.0f : kBelowOne};
    const double v = pole ? (d.z >= 0 ? 0.0 : 1.0) : 0.5 - std::asin(d.z) / std::numbers::pi;
    double phi;
    if (std::abs(d.x) < r)
        phi = std::acos(d.x / r) / (2 * std::numbers::pi);
    else
        phi = d.x >= 0 ? 0.0 : 0.5;
    double u = (d.y <= 0 ? phi : 1 - phi) - 0.25;
    if (u < 0)
        u += 1;
    return {float(u) * kBelowOne, float(v) * kBelowOne};
}

math::Vec3f sphericalUvToDirection(float u, float v)
{
    const double z = std::sin((0.5 - double(v)) * std::numbers::pi);
    const double b = u >= 0.75f ? double(u) - 0.75 : double(u) + 0.25;
    const double x = std::cos(2 * std::numbers::pi * b) * std::sqrt(std::max(0.0, 1 - z * z));
    const double radicand = 1 - x * x - z * z;
    double y = radicand > 0 ? std::sqrt(radicand) : 0.0;
    if (b < 0.5)
        y = -y;
    return {float(x), float(y), float(z)};
}

math::Vec3f iblTexel(const PixelBuffer& image, u64 index)
{
    if (image.pixels == nullptr)
        return {0.0f, 0.0f, 0.0f};
    switch (image.format) {
    case PixelFloat: {
        float g;
        std::memcpy(&g, image.pixels + index * 4, 4);
        return {g, g, g};
    }
    case PixelRgb8: {
        const u8* p = image.pixels + index * 3;
        return {srgbToLinear(p[0]), srgbToLinear(p[1]), srgbToLinear(p[2])};
    }
    case PixelRgbFloat:
    case PixelRgbaFloat: {
        float c[3];
        std::memcpy(c, image.pixels + index * (image.format == PixelRgbFloat ? 12 : 16), 12);
        return {c[0], c[1], c[2]};
    }
    default: return {0.0f, 0.0f, 0.0f};
    }
}

IblSphericalMap::IblSphericalMap() : Intersector(tovra_sdk::Node()) {}

IblSphericalMap::~IblSphericalMap() = default;

void IblSphericalMap::setMapping(const math::Vec2d& scale, const math::Vec2d& offset, const math::Mat3d& xform)
{
    // Past what a float holds the mapping has no texel to show: such a
    // component is left unmapped.
    const auto usable = [](double x, double unmapped) {
        return std::isfinite(x) && std::abs(x) <= 1e30 ? x : unmapped;
    };
    const double sx = std::abs(usable(scale.x, 1.0)) < 1e-9 ? 1e-4 : usable(scale.x, 1.0);
    const double sy = std::abs(usable(scale.y, 1.0)) < 1e-9 ? 1e-4 : usable(scale.y, 1.0);
    imageScale = {float(sx), float(sy)};
    inverseImageScale = {float(1 / sx), float(1 / sy)};
    imageOffset = {float(usable(offset.x, 0.0)), float(usable(offset.y, 0.0))};
    mappingFlag = std::abs(1 - imageScale.x) >= 1e-5f || std::abs(1 - imageScale.y) >= 1e-5f ||
                  std::abs(imageOffset.x) >= 1e-5f || std::abs(imageOffset.y) >= 1e-5f;

    bool identity = true;
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            rotation[r * 3 + c] = float(xform[r][c]);
            if (!(std::abs(xform[r][c] - (r == c ? 1.0 : 0.0)) < 1e-12))
                identity = false;
        }
    }
    rotationFlag = 0;
    if (identity)
        return;
    const float* m = rotation;
    const float c00 = m[4] * m[8] - m[5] * m[7];
    const float c01 = m[5] * m[6] - m[3] * m[8];
    const float c02 = m[3] * m[7] - m[4] * m[6];
    const float det = m[0] * c00 + m[1] * c01 + m[2] * c02;
    if (!(std::abs(det) >= 1e-24f))
        return;
    const float inv = 1.0f / det;
    inverseRotation[0] = c00 * inv;
    inverseRotation[1] = (m[2] * m[7] - m[1] * m[8]) * inv;
    inverseRotation[2] = (m[1] * m[5] - m[2] * m[4]) * inv;
    inverseRotation[3] = c01 * inv;
    inverseRotation[4] = (m[0] * m[8] - m[2] * m[6]) * inv;
    inverseRotation[5] = (m[2] * m[3] - m[0] * m[5]) * inv;
    inverseRotation[6] = c02 * inv;
    inverseRotation[7] = (m[1] * m[6] - m[0] * m[7]) * inv;
    inverseRotation[8] = (m[0] * m[4] - m[1] * m[3]) * inv;
    rotationFlag = 1;
}

namespace {

// The index along one side of count cells; converting a float outside the
// index range unclamped would be undefined.
u32 cellIndex(float t, u32 count)
{
    const float x = t * float(count);
    if (!(x > 0.0f))
        return 0;
    return x < float(count) ? std::min<u32>(u32(x), count - 1) : count - 1;
}

} // namespace

u32 IblSphericalMap::cellOf(const math::Vec2f& uv)
{
    return cellIndex(uv.y, kRows) * kColumns + cellIndex(uv.x, kColumns);
}

math::Vec2f IblSphericalMap::directionToUv(const math::Vec3d& direction) const
{
    const math::Vec3d d = rotationFlag ? rotate(rotation, direction) : direction;
    math::Vec2f uv = directionToSphericalUv(d);
    if (mappingFlag) {
        uv.x = float(frac(double(uv.x) * imageScale.x + imageOffset.x)) * kBelowOne;
        uv.y = float(frac(double(uv.y) * imageScale.y + imageOffset.y)) * kBelowOne;
    }
    return uv;
}

math::Vec3f IblSphericalMap::cellToDirection(math::Vec2f& uv, u32 cell, float a, float b) const
{
    const float u = (float(cell & (kColumns - 1)) + a) * (1.0f / 2048.0f);
    const float v = (float(cell >> 11) + b) * (1.0f / 1024.0f);
    float su = u, sv = v;
    if (mappingFlag) {
        su = float(frac(double(u - imageOffset.x) * inverseImageScale.x));
        sv = float(frac(double(v - imageOffset.y) * inverseImageScale.y));
    }
    math::Vec3f d = sphericalUvToDirection(su, sv);
    if (rotationFlag) {
        const math::Vec3d r = rotate(inverseRotation, math::Vec3d(d.x, d.y, d.z));
        d = {float(r.x), float(r.y), float(r.z)};
    }
    uv = {u * kBelowOne, v * kBelowOne};
    return d;
}

void IblSphericalMap::buildRowWeights()
{
    // The row weights are pure geometry of the latitude-longitude layout.
    std::fill(std::begin(rowWeight), std::end(rowWeight), 0.0f);
    double previous = 0; // 1 − z of the previous band edge
    for (u32 j = 0; j < kRows / 2; ++j) {
        // cos((j + 1)π/1024), the z of the band edge, in double: near the
        // poles an f32 z would leave the narrow rows with a wrong area.
        const double z = std::cos(double(j + 1) * std::numbers::pi / 1024.0);
        const double w = ((1 - z) - previous) * 0.5;
        previous = 1 - z;
        rowWeight[j] = rowWeight[kRows - 1 - j] = float(w);
    }
}

bool IblSphericalMap::buildImportance(const PixelBuffer* image, int role)
{
    skipCommit = true; // distant: no geometry of its own, no bounds
    atInfinity = true; // a hit lies at the scene radius
    radius = 0.0f;
    if (role != kIlluminationRole)
        return false;
    buildRowWeights();
    uniform = false;

    std::vector<double> weights(kCellCount, 0.0);
    const u64 width = image != nullptr && image->pixels != nullptr ? image->width() : 0;
    const u64 height = image != nullptr && image->pixels != nullptr ? image->height() : 0;
    const u64 count = width * height;

    if (count > 0) {
        // Statistics: the sum and the largest of r + g + b.
        std::vector<float> value(count);
        double sum = 0, largest = 0;
        for (u64 i = 0; i < count; ++i) {
            const math::Vec3f c = iblTexel(*image, i);
            const double s = usable(c.x) + usable(c.y) + usable(c.z);
            sum += s;
            largest = std::max(largest, s);
        }
        // Per pixel: darker than the mean counts as black; the rest is its
        // brightest channel, capped by the largest pixel sum.
        const double area = double(count);
        for (u64 i = 0; i < count; ++i) {
            const math::Vec3f c = iblTexel(*image, i);
            const double r = usable(c.x), g = usable(c.y), b = usable(c.z);
            value[i] = (r + g + b) * area < sum ? 0.0f : float(std::min(std::max({r, g, b}), largest));
        }

        const double w = double(width), h = double(height);
        for (u32 row = 0; row < kRows; ++row) {
            const double vlo = double(row) / kRows * h, vhi = double(row + 1) / kRows * h;
            const u64 y0 = u64(vlo), y1 = std::min<u64>(u64(vhi), height - 1);
            for (u32 col = 0; col < kColumns; ++col) {
                const double ulo = double(col) / kColumns * w, uhi = double(col + 1) / kColumns * w;
                const u64 x0 = u64(ulo), x1 = std::min<u64>(u64(uhi), width - 1);
                double best = 0;
                for (u64 y = y0; y <= y1; ++y) {
                    double wy = 1;
                    if (double(y) < vlo)
                        wy -= vlo - double(y);
                    if (double(y + 1) > vhi)
                        wy -= double(y + 1) - vhi;
                    if (wy < 0)
                        continue;
                    for (u64 x = x0; x <= x1; ++x) {
                        double wx = 1;
                        if (double(x) < ulo)
                            wx -= ulo - double(x);
                        if (double(x + 1) > uhi)
                            wx -= double(x + 1) - uhi;
                        if (wx < 0)
                            continue;
                        best = std::max(best, wx * wy * double(value[y * width + x]));
                    }
                }
                weights[u64(row) * kColumns + col] = best;
            }
        }
    }

    if (importance.build(weights.data()))
        return true;
    // Nothing bright to follow (no image, all black, NaN): sample the cells
    // uniformly rather than keep tables whose densities are not finite. Equal
    // weights keep every running sum exact, so each cell gets exactly 2^-21.
    std::fill(weights.begin(), weights.end(), 1.0);
    uniform = true;
    return importance.build(weights.data());
}

void IblSphericalMap::setRadius(float r)
{
    radius = r;
    cellAreaScale = float(double(r) * kPiOver512 * double(r));
}

double IblSphericalMap::cellProbability(u32 cell) const
{
    if (!importance.valid() || cell >= kCellCount)
        return 0.0;
    return kCellProbabilityUnit * double(importance.density(cell));
}

double IblSphericalMap::solidAnglePdf(u32 cell) const
{
    const double p = cellProbability(cell);
    const double angle = double(rowWeight[cell >> 11]) * kPiOver512;
    return angle > 0 ? p / angle : 0.0;
}

bool IblSphericalMap::sampleCell(math::Vec3f& direction, math::Vec2f& uv, u32& cell, double& areaDensity, float a,
                                 float xi1, float xi2) const
{
    const float p = importance.sample(cell, xi1);
    if (cell == CdfTree::none || !(p > 0))
        return false;
    direction = cellToDirection(uv, cell, a, xi2);
    const double area = double(rowWeight[cell >> 11]) * double(cellAreaScale);
    areaDensity = area > 0 ? kCellProbabilityUnit * double(p) / area : 0.0;
    return true;
}

void IblSphericalMap::shadingNormal(math::Vec3f&, math::Vec3f&, const Ray&, const RayHit&,
                                    const math::MatT<4, double>&) const
{
}

bool IblSphericalMap::hitNormalAndUvs(math::Vec3f&, math::Vec2f*, const TraceRayHit&, const Instance&, bool) const
{
    return false;
}

bool IblSphericalMap::hitDetails(math::Vec3f&, SurfaceHit&, ShadingFrame&, math::Vec2f*, const TraceRayHit&,
                                 const Instance&, const Material*) const
{
    return false;
}

double IblSphericalMap::areaPdf(u32 primitive, const Instance&) const
{
    if (primitive >= kCellCount)
        return 0.0;
    // Before the dome is prepared the radius is 0: no density rather than an
    // infinite one.
    const double area = double(rowWeight[primitive >> 11]) * double(cellAreaScale);
    return area > 0 ? cellProbability(primitive) / area : 0.0;
}

bool IblSphericalMap::samplePoint(SurfaceSample& out, const Instance&, float x, const math::Vec2f& u) const
{
    math::Vec3f d;
    math::Vec2f uv;
    u32 cell = 0;
    double density = 0;
    if (!sampleCell(d, uv, cell, density, x, u.x, u.y))
        return false;
    out.position = {double(d.x), double(d.y), double(d.z)};
    out.pdf = density;
    out.uv = uv;
    out.normal = {-d.x, -d.y, -d.z};
    out.primitive = cell;
    return true;
}

void IblSphericalMap::prepareLightSampling(const Instance& instance)
{
    if (instance.lightEntry != nullptr)
        instance.lightEntry->clearAreas();
}

double IblSphericalMap::pdfFromPoint(const Instance& instance, u32 primitive, const ConeFootprint*) const
{
    const double p = cellProbability(primitive);
    if (!(p > 0))
        return -1.0;
    return areaPdf(primitive, instance);
}

bool IblSphericalMap::sampleLight(LightSample& sample, const SurfaceHit& receiver, float x, const math::Vec2f& u) const
{
    math::Vec3f d;
    math::Vec2f uv;
    u32 cell = 0;
    double density = 0;
    if (!sampleCell(d, uv, cell, density, x, u.x, u.y) || !(density > 0) || !std::isfinite(density))
        return false;
    sample.flags |= LightSample::kUnbounded;
    return sample.setFromDirectionArea(receiver, d, math::Vec3f(-d.x, -d.y, -d.z), uv, radius, float(density), cell);
}

void IblSphericalMap::hitFromDirection(RayHit& out, const math::Vec3d& direction, u32 instanceIndex) const
{
    out.t = double(radius);
    out.instanceIndex = instanceIndex;
    const math::Vec2f uv = directionToUv(direction);
    out.u = uv.x;
    out.v = uv.y;
    out.primId = cellOf(uv);
}

} // namespace ox::tovra
