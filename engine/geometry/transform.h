#pragma once
// Transform helpers of the surfaces. Instance matrices are row-major and
// apply to column vectors (translation in the fourth column): a point p goes
// to (m[r][0]·x + m[r][1]·y + m[r][2]·z + m[r][3]) for r = 0, 1, 2. Normals
// go to world space by the transpose of the inverse.

#include <cmath>

#include <ox/math.h>

namespace ox::tovra::xf {

template <class T>
inline math::VecT<3, T> point(const math::MatT<4, T>& m, const math::VecT<3, T>& p)
{
    return {m(0, 0) * p.x + m(0, 1) * p.y + m(0, 2) * p.z + m(0, 3),
            m(1, 0) * p.x + m(1, 1) * p.y + m(1, 2) * p.z + m(1, 3),
            m(2, 0) * p.x + m(2, 1) * p.y + m(2, 2) * p.z + m(2, 3)};
}

template <class T>
inline math::VecT<3, T> vector(const math::MatT<4, T>& m, const math::VecT<3, T>& v)
{
    return {m(0, 0) * v.x + m(0, 1) * v.y + m(0, 2) * v.z, m(1, 0) * v.x + m(1, 1) * v.y + m(1, 2) * v.z,
            m(2, 0) * v.x + m(2, 1) * v.y + m(2, 2) * v.z};
}

// inverseᵀ·n: a local normal taken to world space (not normalised).
template <class T>
inline math::VecT<3, T> normal(const math::MatT<4, T>& inverse, const math::VecT<3, T>& n)
{
    return {inverse(0, 0) * n.x + inverse(1, 0) * n.y + inverse(2, 0) * n.z,
            inverse(0, 1) * n.x + inverse(1, 1) * n.y + inverse(2, 1) * n.z,
            inverse(0, 2) * n.x + inverse(1, 2) * n.y + inverse(2, 2) * n.z};
}

template <class T>
inline math::VecT<3, T> column(const math::MatT<4, T>& m, int k)
{
    return {m(0, k), m(1, k), m(2, k)};
}

template <class T>
inline math::VecT<3, T> row(const math::MatT<4, T>& m, int r)
{
    return {m(r, 0), m(r, 1), m(r, 2)};
}

// Row r of an affine matrix applied to a point: the point's local coordinate
// r when m is an inverse.
template <class T>
inline T rowDot(const math::MatT<4, T>& m, int r, const math::VecT<3, T>& p)
{
    return p.x * m(r, 0) + p.y * m(r, 1) + p.z * m(r, 2) + m(r, 3);
}

template <class T>
inline math::VecT<3, T> unit(const math::VecT<3, T>& v)
{
    return v / std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

inline math::Vec3d widen(const math::Vec3f& v) { return {double(v.x), double(v.y), double(v.z)}; }
inline math::Vec3f narrow(const math::Vec3d& v) { return {float(v.x), float(v.y), float(v.z)}; }

} // namespace ox::tovra::xf
