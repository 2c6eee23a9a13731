#pragma once
// ox::math: the small fixed-size value records (vectors, points, colours,
// matrices, transforms, boxes) that every layer passes by value.
//
// Every record is plain data: its components lie one after the other in memory
// with no gaps (sizeof == component count * component size), so arrays of them
// can be handed to files and buffers as flat component arrays. A default-built
// value has every component 0. Matrices use the row-vector convention: a point
// is a row vector multiplied from the left, rows 0..2 of a 4 x 4 transform hold
// the basis vectors and row 3 the translation.
//
// Equality is per component: float within 1e-5, double within 1e-12, integer
// types exactly. The typed containers rely on this rule.

#include <cmath>
#include <type_traits>

#include <ox/types.h>

namespace ox {

// Number of significant bits of x: 0 for 0, else floor(log2 x) + 1.
constexpr u32 bitWidth(u32 x)
{
    u32 n = 0;
    while (x != 0) {
        ++n;
        x >>= 1;
    }
    return n;
}

namespace math {

// Component comparison shared by every record.
template <class T>
constexpr bool componentEqual(T a, T b)
{
    if constexpr (std::is_same_v<T, float>)
        return (a > b ? a - b : b - a) < 1e-5f;
    else if constexpr (std::is_same_v<T, double>)
        return (a > b ? a - b : b - a) < 1e-12;
    else
        return a == b;
}

namespace detail {

// Component i of a record by name, usable in constant expressions, where
// indexing past the first member through a pointer is not allowed.
template <class T, class... Rest>
constexpr T& pick(int i, T& first, Rest&... rest)
{
    if constexpr (sizeof...(Rest) == 0)
        return first;
    else
        return i == 0 ? first : pick(i - 1, rest...);
}

// Component i of a record whose components are the members first, rest...,
// laid out one after the other.
template <class T, class... Rest>
constexpr T& component(int i, T& first, Rest&... rest)
{
    return std::is_constant_evaluated() ? pick(i, first, rest...) : (&first)[i];
}

// Per-component equality of two records of the same type.
template <class R>
constexpr bool componentsEqual(const R& a, const R& b)
{
    for (int i = 0; i < R::size; ++i)
        if (!componentEqual(a[i], b[i]))
            return false;
    return true;
}

} // namespace detail

// ---- vectors ----------------------------------------------------------------

template <int N, class T>
struct VecT;

template <class T>
struct VecT<2, T> {
    using Component = T;
    static constexpr int size = 2;
    T x = 0, y = 0;

    constexpr VecT() = default;
    constexpr VecT(T x_, T y_) : x(x_), y(y_) {}
    constexpr explicit VecT(T s) : x(s), y(s) {}

    constexpr T& operator[](int i) { return detail::component(i, x, y); }
    constexpr const T& operator[](int i) const { return detail::component(i, x, y); }
    T* data() { return &x; }
    const T* data() const { return &x; }
};

template <class T>
struct VecT<3, T> {
    using Component = T;
    static constexpr int size = 3;
    T x = 0, y = 0, z = 0;

    constexpr VecT() = default;
    constexpr VecT(T x_, T y_, T z_) : x(x_), y(y_), z(z_) {}
    constexpr explicit VecT(T s) : x(s), y(s), z(s) {}

    constexpr T& operator[](int i) { return detail::component(i, x, y, z); }
    constexpr const T& operator[](int i) const { return detail::component(i, x, y, z); }
    T* data() { return &x; }
    const T* data() const { return &x; }
};

template <class T>
struct VecT<4, T> {
    using Component = T;
    static constexpr int size = 4;
    T x = 0, y = 0, z = 0, w = 0;

    constexpr VecT() = default;
    constexpr VecT(T x_, T y_, T z_, T w_) : x(x_), y(y_), z(z_), w(w_) {}
    constexpr explicit VecT(T s) : x(s), y(s), z(s), w(s) {}

    constexpr T& operator[](int i) { return detail::component(i, x, y, z, w); }
    constexpr const T& operator[](int i) const { return detail::component(i, x, y, z, w); }
    T* data() { return &x; }
    const T* data() const { return &x; }
};

// Points share the vector layout; the distinct type keeps points and
// directions apart where transforms treat them differently.
template <int N, class T>
struct PosT;

template <class T>
struct PosT<2, T> {
    using Component = T;
    static constexpr int size = 2;
    T x = 0, y = 0;

    constexpr PosT() = default;
    constexpr PosT(T x_, T y_) : x(x_), y(y_) {}
    constexpr explicit PosT(const VecT<2, T>& v) : x(v.x), y(v.y) {}

    constexpr T& operator[](int i) { return detail::component(i, x, y); }
    constexpr const T& operator[](int i) const { return detail::component(i, x, y); }
    T* data() { return &x; }
    const T* data() const { return &x; }
    constexpr VecT<2, T> vec() const { return {x, y}; }
};

template <class T>
struct PosT<3, T> {
    using Component = T;
    static constexpr int size = 3;
    T x = 0, y = 0, z = 0;

    constexpr PosT() = default;
    constexpr PosT(T x_, T y_, T z_) : x(x_), y(y_), z(z_) {}
    constexpr explicit PosT(const VecT<3, T>& v) : x(v.x), y(v.y), z(v.z) {}

    constexpr T& operator[](int i) { return detail::component(i, x, y, z); }
    constexpr const T& operator[](int i) const { return detail::component(i, x, y, z); }
    T* data() { return &x; }
    const T* data() const { return &x; }
    constexpr VecT<3, T> vec() const { return {x, y, z}; }
};

// Quaternion, components x, y, z (vector part) then w (scalar part).
template <class T>
struct QuatT {
    using Component = T;
    static constexpr int size = 4;
    T x = 0, y = 0, z = 0, w = 0;

    constexpr QuatT() = default;
    constexpr QuatT(T x_, T y_, T z_, T w_) : x(x_), y(y_), z(z_), w(w_) {}
    static constexpr QuatT identity() { return {0, 0, 0, 1}; }

    constexpr T& operator[](int i) { return detail::component(i, x, y, z, w); }
    constexpr const T& operator[](int i) const { return detail::component(i, x, y, z, w); }
    T* data() { return &x; }
    const T* data() const { return &x; }
};

// ---- colours ----------------------------------------------------------------

template <class T>
struct RgbT {
    using Component = T;
    static constexpr int size = 3;
    T r = 0, g = 0, b = 0;

    constexpr RgbT() = default;
    constexpr RgbT(T r_, T g_, T b_) : r(r_), g(g_), b(b_) {}
    constexpr explicit RgbT(T s) : r(s), g(s), b(s) {}

    constexpr T& operator[](int i) { return detail::component(i, r, g, b); }
    constexpr const T& operator[](int i) const { return detail::component(i, r, g, b); }
    T* data() { return &r; }
    const T* data() const { return &r; }
};

template <class T>
struct RgbaT {
    using Component = T;
    static constexpr int size = 4;
    T r = 0, g = 0, b = 0, a = 0;

    constexpr RgbaT() = default;
    constexpr RgbaT(T r_, T g_, T b_, T a_) : r(r_), g(g_), b(b_), a(a_) {}
    constexpr RgbaT(const RgbT<T>& c, T a_) : r(c.r), g(c.g), b(c.b), a(a_) {}

    constexpr T& operator[](int i) { return detail::component(i, r, g, b, a); }
    constexpr const T& operator[](int i) const { return detail::component(i, r, g, b, a); }
    T* data() { return &r; }
    const T* data() const { return &r; }
    constexpr RgbT<T> rgb() const { return {r, g, b}; }
};

template <class T>
struct HsvT {
    using Component = T;
    static constexpr int size = 3;
    T h = 0, s = 0, v = 0;

    constexpr HsvT() = default;
    constexpr HsvT(T h_, T s_, T v_) : h(h_), s(s_), v(v_) {}

    constexpr T& operator[](int i) { return detail::component(i, h, s, v); }
    constexpr const T& operator[](int i) const { return detail::component(i, h, s, v); }
    T* data() { return &h; }
    const T* data() const { return &h; }
};

template <class T>
struct HslT {
    using Component = T;
    static constexpr int size = 3;
    T h = 0, s = 0, l = 0;

    constexpr HslT() = default;
    constexpr HslT(T h_, T s_, T l_) : h(h_), s(s_), l(l_) {}

    constexpr T& operator[](int i) { return detail::component(i, h, s, l); }
    constexpr const T& operator[](int i) const { return detail::component(i, h, s, l); }
    T* data() { return &h; }
    const T* data() const { return &h; }
};

// Packed 32-bit colour, 0xAARRGGBB.
struct Argb8 {
    u32 value = 0;

    constexpr Argb8() = default;
    constexpr explicit Argb8(u32 v) : value(v) {}
    constexpr Argb8(u8 a, u8 r, u8 g, u8 b)
        : value((u32(a) << 24) | (u32(r) << 16) | (u32(g) << 8) | u32(b))
    {
    }
    constexpr u8 a() const { return u8(value >> 24); }
    constexpr u8 r() const { return u8(value >> 16); }
    constexpr u8 g() const { return u8(value >> 8); }
    constexpr u8 b() const { return u8(value); }

    constexpr bool operator==(const Argb8& o) const { return value == o.value; }
};

// Packed 32-bit colour in the Windows COLORREF order, 0x00BBGGRR.
struct ColorRef {
    u32 value = 0;

    constexpr ColorRef() = default;
    constexpr explicit ColorRef(u32 v) : value(v) {}
    constexpr ColorRef(u8 r, u8 g, u8 b) : value(u32(r) | (u32(g) << 8) | (u32(b) << 16)) {}
    constexpr u8 r() const { return u8(value); }
    constexpr u8 g() const { return u8(value >> 8); }
    constexpr u8 b() const { return u8(value >> 16); }

    constexpr bool operator==(const ColorRef& o) const { return value == o.value; }
};

// ---- matrices and transforms ------------------------------------------------

// N x N matrix stored row after row; m[i] is row i.
template <int N, class T>
struct MatT {
    using Component = T;
    static constexpr int size = N * N;
    VecT<N, T> m[N];

    constexpr MatT() = default;

    static constexpr MatT identity()
    {
        MatT r;
        for (int i = 0; i < N; ++i)
            r.m[i][i] = T(1);
        return r;
    }

    constexpr VecT<N, T>& operator[](int row) { return m[row]; }
    constexpr const VecT<N, T>& operator[](int row) const { return m[row]; }
    constexpr T& operator()(int row, int col) { return m[row][col]; }
    constexpr const T& operator()(int row, int col) const { return m[row][col]; }
    T* data() { return m[0].data(); }
    const T* data() const { return m[0].data(); }
};

// Translation, rotation (unit quaternion x, y, z, w) and per-axis scale.
template <class T>
struct XformT {
    using Component = T;
    static constexpr int size = 10;
    VecT<3, T> translation;
    QuatT<T> rotation;
    VecT<3, T> scale;

    T* data() { return translation.data(); }
    const T* data() const { return translation.data(); }
};

// Axis-aligned box: the minimum corner, then the maximum corner.
template <class T>
struct AabbT {
    using Component = T;
    static constexpr int size = 6;
    VecT<3, T> min;
    VecT<3, T> max;

    constexpr AabbT() = default;
    constexpr AabbT(const VecT<3, T>& lo, const VecT<3, T>& hi) : min(lo), max(hi) {}

    T* data() { return min.data(); }
    const T* data() const { return min.data(); }
};

// Oriented box: a 4 x 4 transform of the box frame, then its three extents.
template <class T>
struct ObbT {
    using Component = T;
    static constexpr int size = 19;
    MatT<4, T> xform;
    VecT<3, T> extents;

    T* data() { return xform.data(); }
    const T* data() const { return xform.data(); }
};

// Render region: size first, then the top-left corner.
template <class T>
struct RegionT {
    T width = 0;
    T height = 0;
    T x = 0;
    T y = 0;

    constexpr bool operator==(const RegionT& o) const
    {
        return width == o.width && height == o.height && x == o.x && y == o.y;
    }
};

// ---- equality ----------------------------------------------------------------

template <int N, class T>
constexpr bool operator==(const VecT<N, T>& a, const VecT<N, T>& b)
{
    return detail::componentsEqual(a, b);
}
template <int N, class T>
constexpr bool operator==(const PosT<N, T>& a, const PosT<N, T>& b)
{
    return detail::componentsEqual(a, b);
}
template <class T>
constexpr bool operator==(const QuatT<T>& a, const QuatT<T>& b)
{
    return detail::componentsEqual(a, b);
}
template <class T>
constexpr bool operator==(const RgbT<T>& a, const RgbT<T>& b)
{
    return detail::componentsEqual(a, b);
}
template <class T>
constexpr bool operator==(const RgbaT<T>& a, const RgbaT<T>& b)
{
    return detail::componentsEqual(a, b);
}
template <class T>
constexpr bool operator==(const HsvT<T>& a, const HsvT<T>& b)
{
    return detail::componentsEqual(a, b);
}
template <class T>
constexpr bool operator==(const HslT<T>& a, const HslT<T>& b)
{
    return detail::componentsEqual(a, b);
}
template <int N, class T>
constexpr bool operator==(const MatT<N, T>& a, const MatT<N, T>& b)
{
    for (int i = 0; i < N; ++i)
        if (!(a.m[i] == b.m[i]))
            return false;
    return true;
}
template <class T>
constexpr bool operator==(const XformT<T>& a, const XformT<T>& b)
{
    return a.translation == b.translation && a.rotation == b.rotation && a.scale == b.scale;
}
template <class T>
constexpr bool operator==(const AabbT<T>& a, const AabbT<T>& b)
{
    return a.min == b.min && a.max == b.max;
}
template <class T>
constexpr bool operator==(const ObbT<T>& a, const ObbT<T>& b)
{
    return a.xform == b.xform && a.extents == b.extents;
}

// ---- vector arithmetic --------------------------------------------------------

template <int N, class T>
constexpr VecT<N, T> operator+(VecT<N, T> a, const VecT<N, T>& b)
{
    for (int i = 0; i < N; ++i)
        a[i] += b[i];
    return a;
}
template <int N, class T>
constexpr VecT<N, T> operator-(VecT<N, T> a, const VecT<N, T>& b)
{
    for (int i = 0; i < N; ++i)
        a[i] -= b[i];
    return a;
}
template <int N, class T>
constexpr VecT<N, T> operator-(VecT<N, T> a)
{
    for (int i = 0; i < N; ++i)
        a[i] = -a[i];
    return a;
}
// Component-wise product.
template <int N, class T>
constexpr VecT<N, T> operator*(VecT<N, T> a, const VecT<N, T>& b)
{
    for (int i = 0; i < N; ++i)
        a[i] *= b[i];
    return a;
}
template <int N, class T>
constexpr VecT<N, T> operator*(VecT<N, T> a, std::type_identity_t<T> s)
{
    for (int i = 0; i < N; ++i)
        a[i] *= s;
    return a;
}
template <int N, class T>
constexpr VecT<N, T> operator*(std::type_identity_t<T> s, const VecT<N, T>& a)
{
    return a * s;
}
template <int N, class T>
constexpr VecT<N, T> operator/(VecT<N, T> a, std::type_identity_t<T> s)
{
    for (int i = 0; i < N; ++i)
        a[i] /= s;
    return a;
}
template <int N, class T>
constexpr VecT<N, T>& operator+=(VecT<N, T>& a, const VecT<N, T>& b)
{
    return a = a + b;
}
template <int N, class T>
constexpr VecT<N, T>& operator-=(VecT<N, T>& a, const VecT<N, T>& b)
{
    return a = a - b;
}
template <int N, class T>
constexpr VecT<N, T>& operator*=(VecT<N, T>& a, std::type_identity_t<T> s)
{
    return a = a * s;
}

// Point arithmetic: point - point is a vector, point +/- vector a point.
template <int N, class T>
constexpr VecT<N, T> operator-(const PosT<N, T>& a, const PosT<N, T>& b)
{
    return a.vec() - b.vec();
}
template <int N, class T>
constexpr PosT<N, T> operator+(const PosT<N, T>& p, const VecT<N, T>& v)
{
    return PosT<N, T>(p.vec() + v);
}
template <int N, class T>
constexpr PosT<N, T> operator-(const PosT<N, T>& p, const VecT<N, T>& v)
{
    return PosT<N, T>(p.vec() - v);
}

template <int N, class T>
constexpr T dot(const VecT<N, T>& a, const VecT<N, T>& b)
{
    T s = 0;
    for (int i = 0; i < N; ++i)
        s += a[i] * b[i];
    return s;
}
template <class T>
constexpr VecT<3, T> cross(const VecT<3, T>& a, const VecT<3, T>& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
template <int N, class T>
inline T length(const VecT<N, T>& a)
{
    return T(std::sqrt(dot(a, a)));
}
// The unit vector along a; a zero vector stays zero.
template <int N, class T>
inline VecT<N, T> normalize(const VecT<N, T>& a)
{
    const T len = length(a);
    return len > T(0) ? a / len : a;
}

// ---- matrix arithmetic ----------------------------------------------------------

template <int N, class T>
constexpr MatT<N, T> operator*(const MatT<N, T>& a, const MatT<N, T>& b)
{
    MatT<N, T> r;
    for (int i = 0; i < N; ++i)
        for (int j = 0; j < N; ++j) {
            T s = 0;
            for (int k = 0; k < N; ++k)
                s += a.m[i][k] * b.m[k][j];
            r.m[i][j] = s;
        }
    return r;
}
// Row vector times matrix.
template <int N, class T>
constexpr VecT<N, T> operator*(const VecT<N, T>& v, const MatT<N, T>& a)
{
    VecT<N, T> r;
    for (int j = 0; j < N; ++j) {
        T s = 0;
        for (int k = 0; k < N; ++k)
            s += v[k] * a.m[k][j];
        r[j] = s;
    }
    return r;
}
template <int N, class T>
constexpr MatT<N, T> transpose(const MatT<N, T>& a)
{
    MatT<N, T> r;
    for (int i = 0; i < N; ++i)
        for (int j = 0; j < N; ++j)
            r.m[i][j] = a.m[j][i];
    return r;
}

// A 3 x 3 matrix r, extended to 4 x 4 by a 1 in the last diagonal place, times
// m: with row vectors, r turns a point in m's own space before m applies.
// Row 3 (the translation) is m's unchanged.
template <class T>
constexpr MatT<4, T> mul(const MatT<3, T>& r, const MatT<4, T>& m)
{
    MatT<4, T> out = m;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 4; ++j)
            out.m[i][j] = r.m[i][0] * m.m[0][j] + r.m[i][1] * m.m[1][j] + r.m[i][2] * m.m[2][j];
    return out;
}

// Point through a 4 x 4 transform (w = 1, no projective divide).
template <class T>
constexpr PosT<3, T> transformPoint(const MatT<4, T>& a, const PosT<3, T>& p)
{
    PosT<3, T> r;
    for (int j = 0; j < 3; ++j)
        r[j] = p.x * a.m[0][j] + p.y * a.m[1][j] + p.z * a.m[2][j] + a.m[3][j];
    return r;
}
// Direction through a 4 x 4 transform (w = 0: no translation).
template <class T>
constexpr VecT<3, T> transformVector(const MatT<4, T>& a, const VecT<3, T>& v)
{
    VecT<3, T> r;
    for (int j = 0; j < 3; ++j)
        r[j] = v.x * a.m[0][j] + v.y * a.m[1][j] + v.z * a.m[2][j];
    return r;
}

// ---- the instances the system uses ------------------------------------------------

using Vec2f = VecT<2, float>;
using Vec2d = VecT<2, double>;
using Vec2i = VecT<2, int>;
using Vec2u = VecT<2, unsigned int>;
using Vec3f = VecT<3, float>;
using Vec3d = VecT<3, double>;
using Vec3i = VecT<3, int>;
using Vec3u = VecT<3, unsigned int>;
using Vec4f = VecT<4, float>;
using Vec4d = VecT<4, double>;
using Vec4i = VecT<4, int>;
using Vec4u = VecT<4, unsigned int>;
using Pos2f = PosT<2, float>;
using Pos2d = PosT<2, double>;
using Pos2i = PosT<2, int>;
using Pos3f = PosT<3, float>;
using Pos3d = PosT<3, double>;
using Pos3i = PosT<3, int>;
using Quatf = QuatT<float>;
using Quatd = QuatT<double>;
using Rgbf = RgbT<float>;
using Rgbd = RgbT<double>;
using Rgb8 = RgbT<unsigned char>;
using Rgbaf = RgbaT<float>;
using Rgbad = RgbaT<double>;
using Rgba8 = RgbaT<unsigned char>;
using Hsvf = HsvT<float>;
using Hsvd = HsvT<double>;
using Hslf = HslT<float>;
using Hsld = HslT<double>;
using Mat3f = MatT<3, float>;
using Mat3d = MatT<3, double>;
using Mat3i = MatT<3, int>;
using Mat4f = MatT<4, float>;
using Mat4d = MatT<4, double>;
using Mat4i = MatT<4, int>;
using Xformf = XformT<float>;
using Xformd = XformT<double>;
using Xformi = XformT<int>;
using Aabbf = AabbT<float>;
using Aabbd = AabbT<double>;
using Aabbi = AabbT<int>;
using Obbf = ObbT<float>;
using Obbd = ObbT<double>;
using Obbi = ObbT<int>;
using Regioni = RegionT<int>;

} // namespace math
} // namespace ox
