#pragma once
// The values of one cell of the internal BSDF tables, estimated by numerical
// integration over the GGX distribution of visible normals. Shared by the
// build-time generator (which fills every cell) and the tests (which
// recompute a few cells with more samples and compare).
//
// A cell (ri, ci) stands for an isotropic GGX lobe of roughness
// r = (ri + 0.75) / 256 (alpha = r * r) lit from the direction whose cosine is
// (ci + 0.5) / 256. Normals are drawn from the distribution of visible normals
// and mirrored; a normal is accepted as the reflection sampler accepts it (its
// mirror direction stays above the surface). Per cell:
//   x = fraction of accepted normals;
//   z = 1 - mean G1 of the mirror direction over the accepted normals;
//   y = z / mean cosine of the accepted mirror directions;
//   denser[s], rarer[s] = 1 - mean over the accepted normals of
//       F G1(mirror) + (1 - F) G1(refracted), F the unpolarised Fresnel
//       reflectance (1 under total internal reflection), for light entering
//       the denser medium (relative index Q_s) or leaving it (1 / Q_s), where
//       Q_s = 1.0001^(866.48 (s + 0.5)) is the middle of relative-IOR slice s.
//
// The integration points are a rank-1 (Fibonacci) lattice shifted by a
// per-cell offset from a fixed seed, so the tables are the same on every run
// and every machine, whatever the thread count.

#include <cmath>

#include <ox/pcg_rng.h>
#include <ox/types.h>

#include "engine/bsdf/microfacet_ggx.h"

namespace ox::tovra::bsdfcells {

inline constexpr int kSlices = 16;
inline constexpr int kSide = 256;
// Where inside its 1/256-wide row a cell's roughness is taken: the loss grows
// faster than linearly with roughness, so a point past the row's middle sits
// nearer its mean loss.
inline constexpr double kRowPosition = 0.75;

struct CellValues {
    double x = 1.0;
    double y = 0.0;
    double z = 0.0;
    double denser[kSlices] = {};
    double rarer[kSlices] = {};
};

inline double sliceMiddleIor(int s) { return std::pow(1.0001, 866.48 * (s + 0.5)); }

// The smallest Fibonacci number not below n, and its predecessor (the lattice's
// generator).
inline void fibonacciLattice(u32 n, u32& size, u32& generator)
{
    u32 a = 1, b = 1;
    while (b < n) {
        const u32 c = a + b;
        a = b;
        b = c;
    }
    size = b;
    generator = a;
}

// Estimates one cell with about `samples` lattice points; the dielectric
// slices only when `dielectric`.
inline CellValues computeCell(int ri, int ci, u32 samples, bool dielectric, u64 seed = 0x7ab1e5eedull)
{
    CellValues out;
    const float r = static_cast<float>((ri + kRowPosition) / kSide);
    const float rough[2] = {r, r};
    const double alpha = static_cast<double>(r * r);
    const double c = (ci + 0.5) / kSide;
    const double wi[3] = {std::sqrt(1.0 - c * c), 0.0, c};

    // Lanes 0-15: entering the denser medium (eta = Q_s); 16-31: leaving it.
    float etaF[2 * kSlices], invEta[2 * kSlices], invEta2[2 * kSlices];
    for (int s = 0; s < kSlices; ++s) {
        const double q = sliceMiddleIor(s);
        etaF[s] = static_cast<float>(q);
        etaF[s + kSlices] = static_cast<float>(1.0 / q);
    }
    for (int k = 0; k < 2 * kSlices; ++k) {
        invEta[k] = 1.0f / etaF[k];
        invEta2[k] = invEta[k] * invEta[k];
    }

    u32 n = 0, gen = 0;
    fibonacciLattice(samples, n, gen);
    PcgRng rng(seed, static_cast<u64>(ri) * kSide + static_cast<u64>(ci));
    const double shift0 = rng.uniformUInt() * (1.0 / 4294967296.0);
    const double shift1 = rng.uniformUInt() * (1.0 / 4294967296.0);

    u64 accepted = 0;
    double sumG = 0.0, sumCos = 0.0;
    double sums[2 * kSlices] = {};
    for (u32 i = 0; i < n; ++i) {
        double u[2];
        u[0] = (i + 0.5) / n + shift0;
        u[0] -= std::floor(u[0]);
        u[1] = static_cast<double>((static_cast<u64>(i) * gen) % n) / n + shift1;
        u[1] -= std::floor(u[1]);
        double m[3];
        MicrofacetGGX::ggxSampleVisibleNormal(m, wi, rough, u);
        const double cm = wi[0] * m[0] + wi[1] * m[1] + wi[2] * m[2];
        // The reflection sampler's acceptance test.
        if (!(m[2] >= 1e-6 && cm >= 1e-6 && 2.0 * cm * m[2] - wi[2] >= 1e-6))
            continue;
        ++accepted;
        const double wo[3] = {2.0 * cm * m[0] - wi[0], 2.0 * cm * m[1] - wi[1], 2.0 * cm * m[2] - wi[2]};
        const double g = MicrofacetGGX::masking(wo, m, rough);
        sumG += g;
        sumCos += wo[2];
        if (!dielectric)
            continue;
        // The 32 slice lanes run branch-free in f32 (the sums stay in f64), so
        // the compiler can vectorise them; f32 is ample for values checked to
        // a few 1e-4.
        const float cmf = static_cast<float>(cm);
        const float sin2 = 1.0f - cmf * cmf;
        const float wz = static_cast<float>(wi[2]);
        const float mz = static_cast<float>(m[2]);
        const float gf = static_cast<float>(g);
        const float a2 = static_cast<float>(alpha * alpha);
        float w[2 * kSlices];
        for (int k = 0; k < 2 * kSlices; ++k) {
            const float eta = etaF[k];
            const float s2t = sin2 * invEta2[k];
            const float ct = std::sqrt(std::fmax(0.0f, 1.0f - s2t));
            const float rs = (cmf - eta * ct) / (cmf + eta * ct);
            const float rp = (eta * cmf - ct) / (eta * cmf + ct);
            const float F = s2t < 1.0f ? 0.5f * (rs * rs + rp * rp) : 1.0f;
            // Refracted direction: -wi / eta + (cm / eta - ct) m; only its
            // cosine matters to an isotropic G1. It must leave below the
            // surface to be seen from the other side.
            const float tz = (cmf * mz - wz) * invEta[k] - ct * mz;
            const float tz2 = std::fmax(tz * tz, 1e-30f);
            const float lam = (std::sqrt(1.0f + a2 * (1.0f - tz2) / tz2) - 1.0f) * 0.5f;
            const float gt = tz < 0.0f ? 1.0f / (1.0f + lam) : 0.0f;
            w[k] = F * gf + (1.0f - F) * gt;
        }
        for (int k = 0; k < 2 * kSlices; ++k)
            sums[k] += static_cast<double>(w[k]);
    }

    out.x = static_cast<double>(accepted) / n;
    if (accepted == 0)
        return out;
    const double inv = 1.0 / static_cast<double>(accepted);
    out.z = 1.0 - sumG * inv;
    out.y = out.z / (sumCos * inv);
    if (dielectric) {
        for (int s = 0; s < kSlices; ++s) {
            out.denser[s] = 1.0 - sums[s] * inv;
            out.rarer[s] = 1.0 - sums[s + kSlices] * inv;
        }
    }
    return out;
}

} // namespace ox::tovra::bsdfcells
