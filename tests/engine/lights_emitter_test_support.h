#pragma once
// Pieces shared by the emitter tests: a wavelength set with known emission
// basis values, an instance whose light record carries a given area, a
// deterministic uniform generator and the numerical integral of a direction
// pdf over the sphere.

#include <cmath>
#include <memory>
#include <random>

#include "engine/geometry/intersector.h"
#include "engine/geometry/render_instance.h"
#include "engine/lights/emitter.h"
#include "material_test_support.h"

namespace emitter_test {

using material_test::NodeScope;
using ox::tovra::Lanes8;
using ox::math::Vec3d;
using ox::math::Vec3f;

// Emission basis: red on lanes 0-2, green 3-5, blue 6-7, a little of each
// channel everywhere.
inline ox::tovra::WavelengthSet emissionWavelengths()
{
    ox::tovra::WavelengthSet set = material_test::testWavelengths();
    for (int k = 0; k < 8; ++k) {
        const int main = k < 3 ? 0 : (k < 6 ? 1 : 2);
        for (int c = 0; c < 3; ++c)
            set.emissionBasis[c][k] = c == main ? 0.7f : 0.15f;
    }
    return set;
}

// An instance placed nowhere whose light record says the surface has area a.
struct AreaInstance {
    explicit AreaInstance(float a)
    {
        record.totalArea = a;
        record.inverseArea = a > 1e-24f ? 1.0f / a : 0.0f;
        instance.lightEntry = &record;
        record.instance = &instance;
    }
    ox::tovra::Instance instance;
    ox::tovra::LightRecord record;
};

// Uniform doubles in [0, 1) from a fixed seed.
struct Uniform {
    explicit Uniform(unsigned seed) : rng(seed) {}
    double operator()() { return dist(rng); }
    std::mt19937_64 rng;
    std::uniform_real_distribution<double> dist{0.0, 1.0};
};

// ∫ pdf(ω) dω over the sphere by the midpoint rule in (cos θ, φ).
template <class Pdf>
double integrateSphere(Pdf&& pdf, int n = 800)
{
    double sum = 0.0;
    const double dc = 2.0 / n;
    const double dp = 2.0 * M_PI / n;
    for (int i = 0; i < n; ++i) {
        const double c = -1.0 + (i + 0.5) * dc;
        const double s = std::sqrt(std::fmax(0.0, 1.0 - c * c));
        for (int j = 0; j < n; ++j) {
            const double phi = (j + 0.5) * dp;
            sum += pdf(Vec3d(s * std::cos(phi), s * std::sin(phi), c));
        }
    }
    return sum * dc * dp;
}

// The frame of the z axis: tangent x, bitangent y.
inline ox::tovra::ShadingFrame zFrame() { return ox::tovra::ShadingFrame(); }

} // namespace emitter_test
