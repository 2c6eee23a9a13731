#pragma once
// ShadingFrame: the orthonormal frame in which materials shade a hit: normal,
// tangent, bitangent (nine f32, in that order). Local directions have x along
// the tangent, y along the bitangent and z along the normal (the cosine).

#include <ox/math.h>

namespace ox::tovra {

struct ShadingFrame {
    math::Vec3f normal{0.0f, 0.0f, 1.0f};
    math::Vec3f tangent{1.0f, 0.0f, 0.0f};
    math::Vec3f bitangent{0.0f, 1.0f, 0.0f};

    // The frame around a unit normal, with the tangent in the plane of the
    // normal and the x or y axis (whichever the normal leans on less):
    // (z, 0, -x)/sqrt(x² + z²) when |x| >= |y|, else (0, z, -y)/sqrt(y² + z²);
    // bitangent = normal × tangent.
    static ShadingFrame fromNormal(const math::Vec3f& normal);

    // The frame around a unit normal keeping the tangent's direction as far
    // as it can: bitangent = normalise(normal × tangent), tangent = bitangent
    // × normal. Falls back to fromNormal when |normal × tangent| < 1e-6 (a
    // tangent parallel to the normal, or none).
    static ShadingFrame fromNormalTangent(const math::Vec3f& normal, const math::Vec3f& tangent);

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

    // tangent·sinθ·cosφ + bitangent·sinθ·sinφ + normal·cosθ in double
    // precision, normalised (a zero result stays zero).
    math::Vec3d toWorld(double cosTheta, double sinTheta, double cosPhi, double sinPhi) const;

    // The frame as nine floats: normal, tangent, bitangent.
    const float* data() const { return normal.data(); }
};

static_assert(sizeof(ShadingFrame) == 9 * sizeof(float));

} // namespace ox::tovra
