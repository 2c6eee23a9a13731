#pragma once
// ShadingFrame: the orthonormal frame in which materials and lights work at a
// point: normal, tangent, bitangent (nine f32, in that order). Local
// directions have x along the tangent, y along the bitangent and z along the
// normal (the cosine).
//
// Handedness depends on the builder: a frame built from a normal alone has
// bitangent = normal × tangent; a frame built from a normal and a given
// tangent has bitangent = tangent × normal (the given tangent's component
// along the normal removed). Builders expect a unit normal and normalise
// nothing on input.

#include <cmath>

#include <ox/math.h>

namespace ox::tovra {

struct ShadingFrame {
    math::Vec3f normal{0.0f, 0.0f, 1.0f};
    math::Vec3f tangent{1.0f, 0.0f, 0.0f};
    math::Vec3f bitangent{0.0f, 1.0f, 0.0f};

    // Makes this the frame around the unit normal n: the tangent lies in the
    // plane of n and the axis n leans on less: (z, 0, -x)/sqrt(x² + z²) when
    // |x| >= |y|, else (0, z/k, -y/k) with k = sqrt(y² + z²);
    // bitangent = n × tangent.
    void buildFromNormal(const math::Vec3f& n);

    // The frame of buildFromNormal(n).
    static ShadingFrame fromNormal(const math::Vec3f& n);

    // The frame around n that keeps the direction of t as far as it can:
    // bitangent = normalise(t × n), tangent = n × bitangent. Falls back to
    // fromNormal(n) when |t × n| < 1e-6 (t parallel to n, zero or not finite).
    static ShadingFrame fromNormalTangent(const math::Vec3f& n, const math::Vec3f& t);

    // As fromNormalTangent with the handedness sign t.w multiplied into
    // t.xyz × n: w = -1 turns the frame of w = 1 by 180° about the normal.
    static ShadingFrame fromNormalTangentSign(const math::Vec3f& n, const math::Vec4f& t);

    // The frame around n whose bitangent is c normalised (c = ±(t × n)),
    // falling back to fromNormal(n) when |c| < 1e-6 or is not finite.
    static ShadingFrame fromNormalBitangent(const math::Vec3f& n, const math::Vec3f& c);

    // World direction of a local one: x, y, z components along tangent,
    // bitangent and normal.
    math::Vec3f toWorld(const math::Vec3f& local) const
    {
        return tangent * local.x + bitangent * local.y + normal * local.z;
    }

    // Local components of a world direction (not normalised).
    math::Vec3f toLocal(const math::Vec3f& world) const
    {
        return math::Vec3f(math::dot(tangent, world), math::dot(bitangent, world), math::dot(normal, world));
    }

    // The direction at polar angle θ from the normal and azimuth φ measured
    // from the tangent towards the bitangent: tangent·sinθcosφ + normal·cosθ
    // + bitangent·sinθsinφ in double precision, normalised (a zero result
    // stays zero).
    math::Vec3d toWorld(double cosTheta, double sinTheta, double cosPhi, double sinPhi) const;
    void toWorld(math::Vec3d& out, double cosTheta, double sinTheta, double cosPhi, double sinPhi) const
    {
        out = toWorld(cosTheta, sinTheta, cosPhi, sinPhi);
    }

    // The frame as nine floats: normal, tangent, bitangent.
    const float* data() const { return normal.data(); }
};

static_assert(sizeof(ShadingFrame) == 9 * sizeof(float));

// Inline: every surface hit builds its frame through these.
inline ShadingFrame ShadingFrame::fromNormalBitangent(const math::Vec3f& n, const math::Vec3f& c)
{
    const float len = std::sqrt(c.x * c.x + c.y * c.y + c.z * c.z);
    // Written so that a NaN length also falls back.
    if (!(len >= 1e-6f))
        return fromNormal(n);
    ShadingFrame f;
    f.normal = n;
    f.bitangent = c * (1.0f / len);
    f.tangent = math::cross(n, f.bitangent);
    return f;
}

inline ShadingFrame ShadingFrame::fromNormalTangent(const math::Vec3f& n, const math::Vec3f& t)
{
    return fromNormalBitangent(n, math::cross(t, n));
}

inline ShadingFrame ShadingFrame::fromNormalTangentSign(const math::Vec3f& n, const math::Vec4f& t)
{
    const math::Vec3f c = math::cross(math::Vec3f(t.x, t.y, t.z), n);
    return fromNormalBitangent(n, math::Vec3f(t.w * c.x, t.w * c.y, t.w * c.z));
}

} // namespace ox::tovra
