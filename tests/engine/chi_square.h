#pragma once
// Chi-square goodness-of-fit helpers for the sampling tests: a sampler is run
// a fixed number of times with a fixed seed, its draws are binned, and the
// counts are compared with the counts its pdf predicts. Each helper returns
// the p-value of Pearson's statistic; a test asserts p > 0.01.
//
// Bins whose expected count is below `minExpected` are pooled (smallest
// first) so the statistic's distribution holds. A draw that lands where the
// pdf predicts nothing gives p = 0. When a sampler may fail (returns no
// value), the failures form one more bin whose expected share is the mass the
// pdf leaves out (1 - its integral), so a pdf that forgets part of the
// sampler's output, or a sampler that drops mass its pdf claims, both show.

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>
#include <vector>

namespace ox::tovra::test {

// Regularised upper incomplete gamma Q(a, x) = Γ(a, x) / Γ(a).
inline double upperIncompleteGamma(double a, double x)
{
    if (!(x > 0))
        return 1;
    const double logPrefix = -x + a * std::log(x) - std::lgamma(a);
    if (x < a + 1) {
        // Series for P(a, x).
        double term = 1 / a;
        double sum = term;
        for (int n = 1; n < 100000; ++n) {
            term *= x / (a + n);
            sum += term;
            if (std::abs(term) < std::abs(sum) * 1e-15)
                break;
        }
        return std::max(0.0, 1 - sum * std::exp(logPrefix));
    }
    // Continued fraction for Q(a, x) (modified Lentz).
    const double tiny = 1e-300;
    double b = x + 1 - a;
    double c = 1 / tiny;
    double d = 1 / b;
    double h = d;
    for (int i = 1; i < 100000; ++i) {
        const double an = -i * (i - a);
        b += 2;
        d = an * d + b;
        if (std::abs(d) < tiny)
            d = tiny;
        c = b + an / c;
        if (std::abs(c) < tiny)
            c = tiny;
        d = 1 / d;
        const double delta = d * c;
        h *= delta;
        if (std::abs(delta - 1) < 1e-15)
            break;
    }
    return std::exp(logPrefix) * h;
}

// Survival function of the chi-square distribution with `dof` degrees of freedom.
inline double chiSquareSurvival(double statistic, double dof)
{
    return upperIncompleteGamma(dof / 2, statistic / 2);
}

// Pearson's test of observed counts against expected counts (same length).
inline double chiSquarePValue(const std::vector<double>& observed, const std::vector<double>& expected,
                              double minExpected = 5)
{
    std::vector<std::size_t> order(expected.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return expected[a] < expected[b]; });

    double statistic = 0;
    int bins = 0;
    double pooledObserved = 0, pooledExpected = 0;
    for (std::size_t i : order) {
        if (expected[i] <= 0) {
            if (observed[i] > 0)
                return 0; // a draw where the pdf says none can land
            continue;
        }
        if (pooledExpected > 0 || expected[i] < minExpected) {
            pooledObserved += observed[i];
            pooledExpected += expected[i];
            if (pooledExpected < minExpected)
                continue;
            statistic += (pooledObserved - pooledExpected) * (pooledObserved - pooledExpected) / pooledExpected;
            ++bins;
            pooledObserved = pooledExpected = 0;
            continue;
        }
        statistic += (observed[i] - expected[i]) * (observed[i] - expected[i]) / expected[i];
        ++bins;
    }
    if (pooledExpected > 0) {
        statistic += (pooledObserved - pooledExpected) * (pooledObserved - pooledExpected) / pooledExpected;
        ++bins;
    }
    if (bins < 2)
        return 1;
    return chiSquareSurvival(statistic, bins - 1);
}

// A discrete sampler: `sample()` returns an index in [0, probabilities.size()),
// or std::nullopt (or a negative index) when it draws nothing.
template <class Sampler>
double chiSquareDiscrete(Sampler&& sample, const std::vector<double>& probabilities, int samples)
{
    std::vector<double> observed(probabilities.size() + 1, 0.0);
    std::vector<double> expected(probabilities.size() + 1, 0.0);
    double total = 0;
    for (std::size_t i = 0; i < probabilities.size(); ++i) {
        expected[i] = probabilities[i] * samples;
        total += probabilities[i];
    }
    expected.back() = std::max(0.0, 1 - total) * samples;
    for (int s = 0; s < samples; ++s) {
        const std::optional<long long> drawn = [&]() -> std::optional<long long> {
            auto r = sample();
            if constexpr (requires { r.has_value(); }) {
                if (!r)
                    return std::nullopt;
                return static_cast<long long>(*r);
            } else {
                return static_cast<long long>(r);
            }
        }();
        if (!drawn || *drawn < 0)
            observed.back() += 1;
        else if (*drawn >= static_cast<long long>(probabilities.size()))
            return 0; // out of range: a fault in itself
        else
            observed[*drawn] += 1;
    }
    return chiSquarePValue(observed, expected);
}

// A 1D sampler on [lo, hi): `sample()` returns std::optional<double> (or a
// plain number); `pdf(x)` is the density. Each bin's expected count integrates
// the pdf by the midpoint rule on `subdivisions` points.
template <class Sampler, class Pdf>
double chiSquare1D(Sampler&& sample, Pdf&& pdf, double lo, double hi, int bins, int samples, int subdivisions = 16)
{
    std::vector<double> observed(bins + 1, 0.0), expected(bins + 1, 0.0);
    const double width = (hi - lo) / bins;
    double integral = 0;
    for (int b = 0; b < bins; ++b) {
        double sum = 0;
        for (int k = 0; k < subdivisions; ++k)
            sum += pdf(lo + (b + (k + 0.5) / subdivisions) * width);
        const double mass = sum * width / subdivisions;
        expected[b] = mass * samples;
        integral += mass;
    }
    expected[bins] = std::max(0.0, 1 - integral) * samples;
    for (int s = 0; s < samples; ++s) {
        const std::optional<double> x = [&]() -> std::optional<double> {
            auto r = sample();
            if constexpr (requires { r.has_value(); }) {
                if (!r)
                    return std::nullopt;
                return static_cast<double>(*r);
            } else {
                return static_cast<double>(r);
            }
        }();
        if (!x) {
            observed[bins] += 1;
            continue;
        }
        if (!(*x >= lo && *x <= hi))
            return 0;
        const int b = std::min(bins - 1, static_cast<int>((*x - lo) / width));
        observed[b] += 1;
    }
    return chiSquarePValue(observed, expected);
}

// Direction samplers over the sphere: `sample()` returns std::optional<V>
// where V has members x, y, z (a unit vector, any float type); `pdf(x, y, z)`
// is the solid-angle density. Bins are `thetaBins` slices of cos θ over [-1, 1]
// (θ from +z) times `phiBins` slices of φ over [0, 2π); each bin's mass
// integrates the pdf on a sub-grid of `subdivisions`² midpoints.
template <class Pdf>
std::vector<double> sphereBinMasses(Pdf&& pdf, int thetaBins, int phiBins, int subdivisions)
{
    std::vector<double> mass(thetaBins * phiBins, 0.0);
    const double dCos = 2.0 / thetaBins;
    const double dPhi = 2 * std::numbers::pi / phiBins;
    for (int t = 0; t < thetaBins; ++t)
        for (int p = 0; p < phiBins; ++p) {
            double sum = 0;
            for (int i = 0; i < subdivisions; ++i)
                for (int j = 0; j < subdivisions; ++j) {
                    const double cosTheta = -1 + (t + (i + 0.5) / subdivisions) * dCos;
                    const double phi = (p + (j + 0.5) / subdivisions) * dPhi;
                    const double sinTheta = std::sqrt(std::max(0.0, 1 - cosTheta * cosTheta));
                    sum += pdf(sinTheta * std::cos(phi), sinTheta * std::sin(phi), cosTheta);
                }
            mass[t * phiBins + p] = sum * dCos * dPhi / (subdivisions * subdivisions);
        }
    return mass;
}

// The bin of a direction, or -1 when it is not finite.
template <class V>
int sphereBin(const V& d, int thetaBins, int phiBins)
{
    const double x = d.x, y = d.y, z = d.z;
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z))
        return -1;
    double phi = std::atan2(y, x);
    if (phi < 0)
        phi += 2 * std::numbers::pi;
    const int t = std::clamp(static_cast<int>((std::clamp(z, -1.0, 1.0) + 1) / (2.0 / thetaBins)), 0, thetaBins - 1);
    const int p = std::clamp(static_cast<int>(phi / (2 * std::numbers::pi / phiBins)), 0, phiBins - 1);
    return t * phiBins + p;
}

// The pdf must account for every draw: failures form a bin of the mass the
// pdf leaves out.
template <class Sampler, class Pdf>
double chiSquareSphere(Sampler&& sample, Pdf&& pdf, int thetaBins, int phiBins, int samples, int subdivisions = 8)
{
    const std::vector<double> mass = sphereBinMasses(pdf, thetaBins, phiBins, subdivisions);
    const int bins = thetaBins * phiBins;
    std::vector<double> observed(bins + 1, 0.0), expected(bins + 1, 0.0);
    double integral = 0;
    for (int b = 0; b < bins; ++b) {
        expected[b] = mass[b] * samples;
        integral += mass[b];
    }
    expected[bins] = std::max(0.0, 1 - integral) * samples;
    for (int s = 0; s < samples; ++s) {
        const auto d = sample();
        const int b = d ? sphereBin(*d, thetaBins, phiBins) : bins;
        if (b < 0)
            return 0;
        observed[b] += 1;
    }
    return chiSquarePValue(observed, expected);
}

// A test of the shape only: for samplers whose density is the pdf up to a
// constant (a microfacet sampler that retries rejected normals), the expected
// counts are the bin masses normalised to the successful draws. `floorCount`
// gives every bin at least that many expected draws: lobes with refraction
// have sharp support edges that a midpoint rule can miss inside a bin, and a
// stray draw there then costs a little statistic instead of failing outright.
template <class Sampler, class Pdf>
double chiSquareSphereShape(Sampler&& sample, Pdf&& pdf, int thetaBins, int phiBins, int samples, int subdivisions,
                            double floorCount = 0.0)
{
    std::vector<double> expected = sphereBinMasses(pdf, thetaBins, phiBins, subdivisions);
    double integral = 0;
    for (double m : expected)
        integral += m;
    if (!(integral > 0))
        return 0;
    std::vector<double> observed(expected.size(), 0.0);
    int successes = 0;
    for (int s = 0; s < samples; ++s) {
        const auto d = sample();
        if (!d)
            continue;
        const int b = sphereBin(*d, thetaBins, phiBins);
        if (b < 0)
            return 0;
        observed[b] += 1;
        ++successes;
    }
    for (double& e : expected)
        e = std::max(e / integral * successes, floorCount);
    return chiSquarePValue(observed, expected);
}

} // namespace ox::tovra::test
