// Colour model conversions and transform decomposition shared by node code.

#include <ox/math_routines.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace ox::math {

namespace {
// The node library's "zero" for doubles.
constexpr double kTiny = 1e-12;
} // namespace

double rgbToHue(const RgbT<double>& c)
{
    const double mx = std::max({c.r, c.g, c.b});
    const double mn = std::min({c.r, c.g, c.b});
    const double delta = mx - mn;
    if (std::fabs(delta) < kTiny)
        return 0;
    double h;
    if (std::fabs(c.r - mx) < kTiny)
        h = (c.g - c.b) / delta * 60;
    else if (std::fabs(c.g - mx) < kTiny)
        h = (c.b - c.r) / delta * 60 + 120;
    else
        h = (c.r - c.g) / delta * 60 + 240;
    if (h < 0)
        h += 360;
    return h;
}

HsvT<double> rgbToHsv(const RgbT<double>& c)
{
    const double mx = std::max({c.r, c.g, c.b});
    const double mn = std::min({c.r, c.g, c.b});
    const double s = std::fabs(mx - mn) >= kTiny ? (mx - mn) / mx : 0.0;
    return {rgbToHue(c), s, mx};
}

RgbaT<double> hsvToRgba(const HsvT<double>& hsv)
{
    const double c = hsv.v * hsv.s;
    const double m = hsv.v - c;
    if (std::fabs(c) < kTiny)
        return {m, m, m, 1};
    const double h = hsv.h / 60;
    const double x = (1 - std::fabs(std::fmod(h, 2.0) - 1)) * c;
    double r, g, b;
    if (h < 1) {
        r = c, g = x, b = 0;
    } else if (h < 2) {
        r = x, g = c, b = 0;
    } else if (h < 3) {
        r = 0, g = c, b = x;
    } else if (h < 4) {
        r = 0, g = x, b = c;
    } else if (h < 5) {
        r = x, g = 0, b = c;
    } else {
        // Also hues of 360 and beyond: they stay in the last sector.
        r = c, g = 0, b = x;
    }
    return {r + m, g + m, b + m, 1};
}

MatT<3, double> inverse(const MatT<3, double>& a)
{
    const auto& m = a.m;
    double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                 m[1][0] * (m[0][1] * m[2][2] - m[0][2] * m[2][1]) +
                 m[2][0] * (m[0][1] * m[1][2] - m[0][2] * m[1][1]);
    // Callers want a usable frame even from a degenerate one, so a singular
    // matrix yields its (hugely scaled) adjugate rather than a failure.
    if (std::fabs(det) < kTiny)
        det = kTiny;
    MatT<3, double> r;
    r.m[0][0] = (m[1][1] * m[2][2] - m[1][2] * m[2][1]) / det;
    r.m[0][1] = (m[0][2] * m[2][1] - m[0][1] * m[2][2]) / det;
    r.m[0][2] = (m[0][1] * m[1][2] - m[0][2] * m[1][1]) / det;
    r.m[1][0] = (m[1][2] * m[2][0] - m[1][0] * m[2][2]) / det;
    r.m[1][1] = (m[0][0] * m[2][2] - m[0][2] * m[2][0]) / det;
    r.m[1][2] = (m[0][2] * m[1][0] - m[0][0] * m[1][2]) / det;
    r.m[2][0] = (m[1][0] * m[2][1] - m[1][1] * m[2][0]) / det;
    r.m[2][1] = (m[0][1] * m[2][0] - m[0][0] * m[2][1]) / det;
    r.m[2][2] = (m[0][0] * m[1][1] - m[0][1] * m[1][0]) / det;
    return r;
}

VecT<3, double> scaleOf(const MatT<4, double>& m)
{
    VecT<3, double> s;
    for (int i = 0; i < 3; ++i) {
        const auto& row = m.m[i];
        double len = std::sqrt(row.x * row.x + row.y * row.y + row.z * row.z);
        if (row.x * row.y * row.z * row.w < 0)
            len = -len;
        s[i] = len * m.m[3][3];
    }
    return s;
}

QuatT<double> toQuat(const MatT<3, double>& r)
{
    // Row-vector convention: p' = p * R, so the off-diagonal pairs are the
    // transposes of the column-vector textbook form.
    const auto& m = r.m;
    const double trace = m[0][0] + m[1][1] + m[2][2];
    QuatT<double> q;
    if (trace > 0) {
        const double s = std::sqrt(trace + 1) * 2; // 4w
        q = {(m[1][2] - m[2][1]) / s, (m[2][0] - m[0][2]) / s, (m[0][1] - m[1][0]) / s, s / 4};
    } else if (m[0][0] > m[1][1] && m[0][0] > m[2][2]) {
        const double s = std::sqrt(1 + m[0][0] - m[1][1] - m[2][2]) * 2; // 4x
        q = {s / 4, (m[0][1] + m[1][0]) / s, (m[2][0] + m[0][2]) / s, (m[1][2] - m[2][1]) / s};
    } else if (m[1][1] > m[2][2]) {
        const double s = std::sqrt(1 + m[1][1] - m[0][0] - m[2][2]) * 2; // 4y
        q = {(m[0][1] + m[1][0]) / s, s / 4, (m[1][2] + m[2][1]) / s, (m[2][0] - m[0][2]) / s};
    } else {
        const double s = std::sqrt(1 + m[2][2] - m[0][0] - m[1][1]) * 2; // 4z
        q = {(m[2][0] + m[0][2]) / s, (m[1][2] + m[2][1]) / s, s / 4, (m[0][1] - m[1][0]) / s};
    }
    const double len = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    // A matrix that is no rotation at all (zero, NaN) gives no direction.
    if (!(len > 0) || !std::isfinite(len))
        return QuatT<double>::identity();
    return {q.x / len, q.y / len, q.z / len, q.w / len};
}

MatT<3, double> toMat3(const QuatT<double>& q)
{
    const double len = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    if (!(len > 0) || !std::isfinite(len))
        return MatT<3, double>::identity();
    const double x = q.x / len, y = q.y / len, z = q.z / len, w = q.w / len;
    MatT<3, double> r;
    r.m[0] = {1 - 2 * (y * y + z * z), 2 * (x * y + w * z), 2 * (x * z - w * y)};
    r.m[1] = {2 * (x * y - w * z), 1 - 2 * (x * x + z * z), 2 * (y * z + w * x)};
    r.m[2] = {2 * (x * z + w * y), 2 * (y * z - w * x), 1 - 2 * (x * x + y * y)};
    return r;
}

namespace {

MatT<3, double> mul3(const MatT<3, double>& a, const MatT<3, double>& b)
{
    MatT<3, double> r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j];
    return r;
}

} // namespace

MatT<3, double> eulerToMat3(double x, double y, double z, const char* order)
{
    const double cx = std::cos(x), sx = std::sin(x);
    const double cy = std::cos(y), sy = std::sin(y);
    const double cz = std::cos(z), sz = std::sin(z);
    MatT<3, double> rx, ry, rz;
    rx.m[0] = {1, 0, 0};
    rx.m[1] = {0, cx, sx};
    rx.m[2] = {0, -sx, cx};
    ry.m[0] = {cy, 0, -sy};
    ry.m[1] = {0, 1, 0};
    ry.m[2] = {sy, 0, cy};
    rz.m[0] = {cz, sz, 0};
    rz.m[1] = {-sz, cz, 0};
    rz.m[2] = {0, 0, 1};
    const auto is = [order](const char* name) { return order != nullptr && std::strcmp(order, name) == 0; };
    // Right-hand pair first.
    if (is("xzy"))
        return mul3(rx, mul3(rz, ry));
    if (is("yxz"))
        return mul3(ry, mul3(rx, rz));
    if (is("yzx"))
        return mul3(ry, mul3(rz, rx));
    if (is("zxy"))
        return mul3(rz, mul3(rx, ry));
    if (is("zyx"))
        return mul3(rz, mul3(ry, rx));
    return mul3(rx, mul3(ry, rz));
}

XformT<double> toXform(const MatT<4, double>& m)
{
    XformT<double> xf;
    xf.translation = {m.m[3][0], m.m[3][1], m.m[3][2]};
    xf.scale = scaleOf(m);
    if (std::fabs(xf.scale.x) < kTiny || std::fabs(xf.scale.y) < kTiny || std::fabs(xf.scale.z) < kTiny) {
        xf.rotation = QuatT<double>::identity();
        return xf;
    }
    MatT<3, double> r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r.m[i][j] = m.m[i][j] / xf.scale[i];
    xf.rotation = toQuat(r);
    return xf;
}

PosT<3, double> transformPoint(const XformT<double>& xf, const PosT<3, double>& p)
{
    QuatT<double> q = xf.rotation;
    const double len = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    // A zero quaternion (a default-built transform) has no direction: treat it
    // as no rotation rather than dividing by zero.
    if (len > 0 && std::isfinite(len))
        q = {q.x / len, q.y / len, q.z / len, q.w / len};
    else
        q = QuatT<double>::identity();
    const VecT<3, double> scaled = p.vec() * xf.scale;
    return PosT<3, double>(rotate(q, scaled) + xf.translation);
}

VecT<3, double> rotate(const QuatT<double>& q, const VecT<3, double>& v)
{
    const VecT<3, double> u{q.x, q.y, q.z};
    const VecT<3, double> t = 2.0 * cross(u, v);
    return v + q.w * t + cross(u, t);
}

} // namespace ox::math
