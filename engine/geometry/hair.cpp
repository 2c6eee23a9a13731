/*
 * Fills a rectangle centred on the origin in the plane z = 0 with hairs, each a chain of seven
 * spheres. The node's inputs are first clamped into plain settings, and the count is then weighed
 * against the available memory before the spheres are generated and handed to the surface. A hair
 * runs straight, bends along a circular arc and ends straight. The random stream starts from a
 * fixed state, so equal settings give equal hairs, and a failed build leaves the surface without
 * spheres.
 */
#include "engine/geometry/hair.h"

#include <algorithm>
#include <cmath>

#include <ox/log.h>
#include <ox/os.h>

#include "engine/geometry/evaluate_context.h"
#include "engine/geometry/grass.h"
#include "engine/geometry/shading_frame.h"
#include "engine/image/colour_stencil.h"
#include "engine/geometry/input_reports.h"

namespace ox::tovra {

namespace sdk = tovra_sdk;

namespace {

// x clamped to [lo, hi]; NaN gives lo.
double clampOr(double x, double lo, double hi)
{
    if (!(x > lo))
        return lo;
    return x < hi ? x : hi;
}

double realOf(const sdk::Node& node, const char* name, double fallback)
{
    const sdk::Input input = nodeInput(node, name);
    return input ? input.asReal() : fallback;
}

// sin(π) in single precision: the arc's start, subtracted so that a zero-
// length arc leaves no offset.
constexpr float kSinPi = -8.742278e-8f;
constexpr float kAngleScale = 1.462918e-9f; // 2π / 2^32

} // namespace

HairSettings readHairSettings(const sdk::Node& node)
{
    HairSettings s;
    s.sizeX = float(clampOr(realOf(node, "sizeX", 1.0), 1e-6, 1e6));
    s.sizeY = float(clampOr(realOf(node, "sizeY", 1.0), 1e-6, 1e6));
    const sdk::Input hairs = nodeInput(node, "hairs");
    u64 h = hairs ? hairs.asUInt() : 1;
    // A count of 0 becomes 1, so a node yields at least one hair.
    h = std::min<u64>(std::max<u64>(h, 1), 4000000000ull);
    if (h > kMaxHairs) {
        logWarning("Restricting hairs to %llu.", static_cast<unsigned long long>(kMaxHairs));
        h = kMaxHairs;
    }
    s.hairs = h;
    const char* lengthName = nodeInput(node, "lengthMean") ? "lengthMean" : "lengthMax";
    // The input is in thousandths of a scene unit: 30 gives 0.03.
    s.length = float(clampOr(realOf(node, lengthName, 30.0), 0.001, 1e6) * 0.001);
    s.lengthDeviation = float(clampOr(realOf(node, "lengthDeviation", 0.25), 0.0, 1.0));
    // Halves the thickness to a radius and scales it by a thousandth in one factor: 2 gives 0.001.
    s.baseRadius = float(clampOr(realOf(node, "thicknessBase", 2.0), 0.0, 1000.0) * 0.0005);
    s.tipRadius = float(clampOr(realOf(node, "thicknessTip", 0.1), 0.0, 1000.0) * 0.0005);
    // Stopping at 0.99 keeps the hair's direction from falling onto the horizontal axis that
    // generateHairs passes as the frame's tangent. The clamped value also limits curveRotation
    // below: an inclination of 0.8 leaves at most 0.2.
    const double inclination = clampOr(realOf(node, "inclinationBase", 0.5), 0.0, 0.99);
    s.inclination = float(inclination);
    s.curveBegin = float(clampOr(realOf(node, "curveBegin", 0.5), 0.0, 1.0));
    s.curveDuration = float(clampOr(realOf(node, "curveDuration", 1.0), 0.0, 1.0));
    s.curveRotation = float(clampOr(realOf(node, "curveRotation", 0.25), 0.0, 1.0 - inclination));
    return s;
}

void hairRadii(float out[kSpheresPerHair], float rb, float rt)
{
    out[0] = rb;
    out[1] = rt * 0.16666667f + rb * 0.8333333f;
    out[2] = rt * 0.33333334f + rb * 0.6666666f;
    out[3] = (rt + rb) * 0.5f;
    out[4] = rt * 0.6666667f + rb * 0.3333333f;
    out[5] = rt * 0.8333333f + rb * 0.16666669f;
    out[6] = rt;
}

bool generateHairs(Vector<Sphere>& out, const HairSettings& s)
{
    // Released first, so a refused count returns false with an empty array.
    out.release();
    const u64 h = std::max<u64>(s.hairs, 1);
    if (h > kMaxHairs || !out.create(h * kSpheresPerHair))
        return false;

    float radii[kSpheresPerHair];
    hairRadii(radii, s.baseRadius, s.tipRadius);

    // The arc turns through c·π in four equal steps from the angle π:
    // A_k = π - k·c·π/4.
    const float c = s.curveRotation;
    const float hc = 1.0f - c;
    // The angles depend only on the settings, so their sines and cosines are computed once for all
    // hairs. A rotation of 0.25 gives 168.75, 157.5, 146.25 and 135 degrees.
    const float angles[4] = {hc * 0.7853982f + 2.3561945f, (hc + 1.0f) * 1.5707964f, hc * 2.3561945f + 0.7853982f,
                             hc * 3.1415927f};
    float sines[4], cosines[4];
    for (int k = 0; k < 4; ++k) {
        sines[k] = std::sin(angles[k]);
        cosines[k] = std::cos(angles[k]);
    }

    const math::Vec3f z(0.0f, 0.0f, 1.0f);
    const float w = s.inclination;
    GrassRandom random(kScatterStream);
    Sphere* sphere = out.data();
    for (u64 i = 0; i < h; ++i) {
        // Four draws per hair, in this order. Hair i depends only on its place in the stream, so a
        // larger count adds hairs without moving the earlier ones.
        const float psi = float(random.next()) * kAngleScale;
        const float u1 = random.nextFloat();
        const float u2 = random.nextFloat();
        const float u3 = random.nextFloat();

        math::Vec3f x(1.0f, 0.0f, 0.0f);
        rotateAroundAxis(x, z, psi);
        const float zx = math::dot(z, x);
        // x was turned about z and stays horizontal, so gamma is a quarter turn and an inclination
        // of 0.5 tilts the hair by 45 degrees. For the same reason the horizontal part below has a
        // length to divide by.
        const float gamma = std::acos(std::min(1.0f, std::max(-1.0f, zx)));
        const math::Vec3f across = x - z * zx;
        const math::Vec3f d =
            across / std::sqrt(math::dot(across, across)) * std::sin(gamma * w) + z * std::cos(gamma * w);
        const ShadingFrame frame = ShadingFrame::fromNormalTangent(d, x);
        const math::Vec3f& n = frame.normal;
        const math::Vec3f& t = frame.tangent;

        // Spreads the length evenly around its set value: 0.03 with deviation 0.25 runs from
        // 0.0225 to 0.0375.
        const float length = ((2.0f * u1 - 1.0f) * s.lengthDeviation + 1.0f) * s.length;
        const math::Vec3f root((u3 - 0.5f) * s.sizeX, (u2 - 0.5f) * s.sizeY, 0.0f);
        const float a = length * s.curveBegin;
        const float e = (length - a) * s.curveDuration;
        const float m = length - a - e;
        // The radius is 2e / (c·π), so the arc through c·π is 2e long; the straight branch below
        // covers the same 2e in four steps of e/2.
        const float rho = c > 0.0f ? e * 0.63661975f / c : 0.0f;

        float p[kSpheresPerHair], q[kSpheresPerHair];
        p[0] = 0.0f;
        q[0] = 0.0f;
        p[1] = a;
        q[1] = 0.0f;
        // A tiny rotation can overflow the radius to infinity, and the products below would then
        // be infinite or NaN, so that case takes the straight branch as well.
        if (c > 0.0f && std::isfinite(rho)) {
            for (int k = 0; k < 4; ++k) {
                // Here p runs along the hair's direction and q towards its tangent. At the angle π
                // both offsets are zero, so the arc continues the straight base without a kink.
                p[k + 2] = a + rho * (sines[k] - kSinPi);
                q[k + 2] = rho * (cosines[k] + 1.0f);
            }
            // The last sphere goes on from the arc's end by m along the direction (-cos, sin) the
            // arc has there. With a curveDuration of 1, m is about 0 and it shares the centre of
            // the sphere before it.
            p[6] = a + rho * (sines[3] - kSinPi) - m * cosines[3];
            q[6] = rho * (cosines[3] + 1.0f) + m * sines[3];
        } else {
            // No turn: the arc's radius is infinite and its limit is a
            // straight continuation along the hair's direction.
            for (int k = 0; k < 4; ++k) {
                p[k + 2] = a + float(k + 1) * e * 0.5f;
                q[k + 2] = 0.0f;
            }
            p[6] = a + 2.0f * e + m;
            q[6] = 0.0f;
        }
        for (u32 k = 0; k < kSpheresPerHair; ++k, ++sphere) {
            sphere->centre = root + n * p[k] + t * q[k];
            sphere->radius = radii[k];
        }
    }
    return true;
}

bool buildHairs(Spheres& surface, const sdk::Node& node)
{
    const HairSettings settings = readHairSettings(node);
    // A count the machine cannot hold is refused before any of it is made:
    // a scene of a few bytes must not run the machine out of memory.
    const u64 available = os::availableMemory();
    // Multiplied in double, so a large count cannot wrap around and pass the test. An available
    // figure of 0 skips the check.
    const double needed = double(settings.hairs) * double(kSpheresPerHair) * double(kHairSphereBytesEstimate);
    if (available != 0 && needed > double(available)) {
        constexpr double kGiB = 1024.0 * 1024.0 * 1024.0;
        reportInput(LogType::Error, nodeInput(node, "hairs"),
                    String::format("%llu hairs need about %.1f GiB of memory, more than the %.1f GiB available now; "
                                   "the hairs are left out.",
                                   static_cast<unsigned long long>(settings.hairs), needed / kGiB,
                                   double(available) / kGiB));
        // Empties the surface, so hairs from an earlier build do not remain after a refusal; the
        // failures below do the same.
        surface.setSpheres(nullptr, 0);
        return false;
    }
    Vector<Sphere> spheres;
    if (!generateHairs(spheres, settings)) {
        logError("The hairs of %s cannot be made.", node.name().buf());
        surface.setSpheres(nullptr, 0);
        return false;
    }
    if (!surface.setSpheres(spheres.data(), spheres.size())) {
        logError("The hairs of %s cannot be made.", node.name().buf());
        surface.setSpheres(nullptr, 0);
        return false;
    }
    return true;
}

} // namespace ox::tovra
