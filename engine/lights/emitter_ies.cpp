/*
 * Turns a point light's uniform intensity into a measured one by multiplying it with a table value
 * looked up by direction. Parsing runs the point light's own parse first, then replaces the power,
 * loads the table and stores three rows of a rotation matrix as the photometric axes. At
 * evaluation the emission direction goes from world space to the light's local space, then to a
 * polar angle and an azimuth against those axes, and last into the table. Parsing must therefore
 * come before evaluation, which only reads what it left.
 */
#include "engine/lights/emitter_ies.h"

#include <cmath>
#include <cstring>

#include "engine/geometry/evaluate_context.h"
#include "engine/geometry/render_instance.h"
#include "engine/geometry/input_reports.h"

namespace ox::tovra {

namespace sdk = tovra_sdk;

namespace {

constexpr double kDegToRad = 0.017453292519943295;

math::Mat3d multiply(const math::Mat3d& a, const math::Mat3d& b)
{
    math::Mat3d r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r(i, j) = a(i, 0) * b(0, j) + a(i, 1) * b(1, j) + a(i, 2) * b(2, j);
    return r;
}

} // namespace

math::Mat3d eulerRotation(double x, double y, double z, const char* order)
{
    math::Mat3d X = math::Mat3d::identity();
    X(1, 1) = std::cos(x), X(1, 2) = std::sin(x), X(2, 1) = -std::sin(x), X(2, 2) = std::cos(x);
    math::Mat3d Y = math::Mat3d::identity();
    Y(0, 0) = std::cos(y), Y(0, 2) = -std::sin(y), Y(2, 0) = std::sin(y), Y(2, 2) = std::cos(y);
    math::Mat3d Z = math::Mat3d::identity();
    Z(0, 0) = std::cos(z), Z(0, 1) = std::sin(z), Z(1, 0) = -std::sin(z), Z(1, 1) = std::cos(z);
    auto is = [order](const char* name) { return order != nullptr && std::strcmp(order, name) == 0; };
    if (is("xzy"))
        return multiply(multiply(X, Z), Y);
    if (is("yxz"))
        return multiply(multiply(Y, X), Z);
    if (is("yzx"))
        return multiply(multiply(Y, Z), X);
    if (is("zxy"))
        return multiply(multiply(Z, X), Y);
    if (is("zyx"))
        return multiply(multiply(Z, Y), X);
    return multiply(multiply(X, Y), Z);
}

EmitterIES::EmitterIES(const sdk::Node& n) : EmitterPoint(n) { EmitterIES::parseNode(n); }

EmitterIES::~EmitterIES() = default;

// The point part must run first, because the power it computes is overwritten here with one that
// leaves out "intensity". An unusable file sets the power to 0 but does not stop the parse, so the
// orientation is still set.
bool EmitterIES::parseNode(const sdk::Node& n)
{
    EmitterPoint::parseNode(n);
    power = static_cast<float>(lightAmount(n, "multiplier", 1.0) * 0.006);
    if (!std::isfinite(power))
        power = 0.0f;
    if (!photometry.load(iesFilePath(n))) {
        power = 0.0f;
        reportDark("its photometric file cannot be used");
    }
    const double rz = declaredReal(n, "rotationZ", 0.0) * kDegToRad;
    const double ry = declaredReal(n, "rotationY", 0.0) * kDegToRad;
    const double rx = declaredReal(n, "rotationX", 0.0) * kDegToRad;
    const math::Mat3d m = eulerRotation(rx, ry, rz, "xyz");
    // Row 2 is the polar axis, rows 0 and 1 the azimuth directions. With all three angles 0 the
    // matrix is the identity and the rows give (0,0,1), (1,0,0) and (0,1,0), the same as the
    // member defaults.
    const int rows[3] = {2, 0, 1};
    for (int k = 0; k < 3; ++k)
        orientation[k] = math::Vec3f(static_cast<float>(m(rows[k], 0)), static_cast<float>(m(rows[k], 1)),
                                     static_cast<float>(m(rows[k], 2)));
    lobeCount = 0;
    return true;
}

// Only ratios of the three projections matter, so the direction need not be unit length. For
// projections x = 1, y = 0, z = -1 the arctangent gives -45 degrees, and adding pi makes the polar
// angle 135.
void EmitterIES::photometricAngles(const math::Vec3f& l, float& polar, float& azimuth) const
{
    auto dot = [&l](const math::Vec3f& a) { return a.x * l.x + a.y * l.y + a.z * l.z; };
    const float z = dot(orientation[0]);
    const float x = dot(orientation[1]);
    const float y = dot(orientation[2]);
    const float pi = 3.14159265358979323846f;
    // Keeps the reciprocal of z finite; at z = 0 it would be infinite, and a zero horizontal part
    // times that would be NaN.
    if (std::fabs(z) >= 1e-24f) {
        polar = std::atan(std::sqrt(x * x + y * y) * (1.0f / z));
        // Behind the plane of the 90-degree directions; tested on z rather than
        // on the angle, whose -0 straight down would read as the axis.
        if (z < 0.0f)
            polar += pi;
    } else {
        polar = pi / 2;
    }
    azimuth = std::atan2(y, x);
    // atan2 returns negative angles for the half with y below 0; -90 degrees becomes 270.
    if (azimuth < 0.0f)
        azimuth += 2 * pi;
}

void EmitterIES::evalEmission(Lanes8& out, const WavelengthSet& set, const LightSample& sample) const
{
    out = intensityLanes(set);
    if (photometry.values.empty())
        return;
    // The direction of emission, taken into the light's local frame by the
    // transpose of the instance's rotation block.
    const math::Vec3f e(-sample.direction.x, -sample.direction.y, -sample.direction.z);
    // Without an instance the world direction serves as the local one.
    math::Vec3f l = e;
    if (const auto* instance = static_cast<const Instance*>(sample.instance)) {
        const math::MatT<4, float>& w = instance->xformF;
        l = math::Vec3f(w(0, 0) * e.x + w(1, 0) * e.y + w(2, 0) * e.z, w(0, 1) * e.x + w(1, 1) * e.y + w(2, 1) * e.z,
                        w(0, 2) * e.x + w(1, 2) * e.y + w(2, 2) * e.z);
    }
    float polar = 0.0f, azimuth = 0.0f;
    photometricAngles(l, polar, azimuth);
    out *= photometry.intensity(polar, azimuth);
}

} // namespace ox::tovra
