// White furnace of a GGX conductor with F = 1: the single-scattering lobe,
// integrated over all outgoing directions, loses energy; with the tables'
// compensation (pdf divided by the acceptance rate, the loss added to the
// weight) its albedo comes back to 1.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "engine/bsdf/bsdf_tables.h"
#include "engine/bsdf/microfacet_ggx.h"

namespace ox::tovra {
namespace {

struct Albedo {
    double single = 0;      // integral of f cos: the lobe without compensation
    double cosTable = 0;    // compensated, cosine-weighted loss (double path)
    double flatTable = 0;   // compensated, flat loss (double path)
    double singleF = 0;     // compensated, single-precision path (blend 1)
};

// Integrates over the outgoing hemisphere by the midpoint rule. For a given
// wi, the expected sample weight is the integral of weight x pdf.
Albedo furnace(float r, double cosI)
{
    const float rough[2] = {r, r};
    const double wi[3] = {std::sqrt(1 - cosI * cosI), 0, cosI};
    const float wif[3] = {static_cast<float>(wi[0]), 0.0f, static_cast<float>(wi[2])};
    const float one[8] = {1, 1, 1, 1, 1, 1, 1, 1};
    const int nc = 1200, nphi = 600;
    const double dw = (1.0 / nc) * (2 * std::numbers::pi / nphi);
    Albedo a;
    for (int i = 0; i < nc; ++i) {
        const double c = (i + 0.5) / nc;
        const double s = std::sqrt(1 - c * c);
        for (int j = 0; j < nphi; ++j) {
            const double phi = (j + 0.5) * 2 * std::numbers::pi / nphi;
            const double wo[3] = {s * std::cos(phi), s * std::sin(phi), c};
            double h[3] = {wi[0] + wo[0], wi[1] + wo[1], wi[2] + wo[2]};
            const double hl = std::sqrt(h[0] * h[0] + h[1] * h[1] + h[2] * h[2]);
            for (double& v : h)
                v /= hl;
            double pdf[2] = {0, 0};
            float fwd[8] = {}, rev[8] = {};
            MicrofacetGGX::evalReflection(pdf, fwd, rev, one, wo, wi, h, rough);
            if (pdf[0] <= 0)
                continue;
            a.single += fwd[0] * pdf[0] * dw;
            for (int table = 0; table < 2; ++table) {
                float f[8], rv[8], scale[2];
                std::copy(fwd, fwd + 8, f);
                std::copy(rev, rev + 8, rv);
                reflectCompensation(scale, f, rv, pdf[0], pdf[1], one, wo, wi, rough, false, table == 0);
                (table == 0 ? a.cosTable : a.flatTable) += f[0] * pdf[0] * scale[0] * dw;
            }
            float wF[8];
            std::copy(fwd, fwd + 8, wF);
            const float wof[3] = {static_cast<float>(wo[0]), static_cast<float>(wo[1]), static_cast<float>(wo[2])};
            const float pscale = reflectCompensationF(wF, 0, one, wof, wif, rough, 1.0f);
            a.singleF += wF[0] * pdf[0] * pscale * dw;
        }
    }
    return a;
}

TEST(MicrofacetFurnace, ConductorWithCompensationKeepsItsEnergy)
{
    ASSERT_TRUE(initBsdfTables());
    const float roughs[] = {0.3f, 0.5f, 0.75f, 1.0f};
    const double cosines[] = {0.2, 0.5, 0.9};
    for (float r : roughs) {
        for (double c : cosines) {
            SCOPED_TRACE(::testing::Message() << "roughness " << r << ", cos " << c);
            const Albedo a = furnace(r, c);
            EXPECT_NEAR(a.cosTable, 1.0, 0.01);
            EXPECT_NEAR(a.flatTable, 1.0, 0.01);
            EXPECT_NEAR(a.singleF, 1.0, 0.01);
            EXPECT_LT(a.single, 1.0);
            if (r >= 0.5f) {
                EXPECT_LT(a.single, 0.99); // rough lobes lose visibly more than the tolerance
            }
        }
    }
}

} // namespace
} // namespace ox::tovra
