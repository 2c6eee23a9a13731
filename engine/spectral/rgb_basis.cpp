#include "engine/spectral/rgb_basis.h"

#include <cmath>

namespace ox::tovra {

namespace {

// Measured rows: emission red, green, blue, reflectance red, green, blue.
constexpr double kRows[kBasisRowCount][6] = {
    {0.0555466, 6.9999e-12, 1.23499, 0.33195, 0.333405, 0.334645},
    {0.0487323, 1.22e-14, 1.21026, 0.0200268, 0.0403807, 0.939592},
    {3.75e-14, 0.128553, 0.729861, 0.0129804, 0.0425456, 0.944474},
    {8.3e-15, 1.0501, 0.0436882, 0.00728371, 0.974887, 0.017829},
    {7.7e-15, 1.03839, 1.39e-14, 0.00804616, 0.986884, 0.00506985},
    {0.514072, 0.218132, 6.2e-14, 0.942593, 0.0527164, 0.00469113},
    {1.03902, 3.82e-14, 0.0229092, 0.959436, 0.0329224, 0.00764142},
    {1.11298, 3.767e-13, 0.0315325, 0.673226, 0.244507, 0.0822667},
    {1.11617, 4.9713e-12, 0.0319297, 0.355777, 0.341274, 0.302949},
};

constexpr double kGreenEmissionPeak = 1.216;
constexpr double kPi = 3.14159265358979323846;

// Monotone cubic Hermite interpolation through the rows of one column
// (Fritsch-Carlson slopes with the weighted harmonic mean): between two rows
// the curve stays within their values, so no new extremum appears.
void interpolateColumn(int column, double out[256])
{
    const int n = kBasisRowCount;
    double h[n - 1], delta[n - 1], slope[n];
    for (int i = 0; i < n - 1; ++i) {
        h[i] = kBasisRowBins[i + 1] - kBasisRowBins[i];
        delta[i] = (kRows[i + 1][column] - kRows[i][column]) / h[i];
    }
    slope[0] = delta[0];
    slope[n - 1] = delta[n - 2];
    for (int i = 1; i < n - 1; ++i) {
        if (delta[i - 1] * delta[i] <= 0.0) {
            slope[i] = 0.0;
        } else {
            const double w1 = 2.0 * h[i] + h[i - 1];
            const double w2 = h[i] + 2.0 * h[i - 1];
            slope[i] = (w1 + w2) / (w1 / delta[i - 1] + w2 / delta[i]);
        }
    }
    // End slopes: keep the sign of the end interval and no overshoot.
    const int ends[2] = {0, n - 1};
    for (int e : ends) {
        const double d = delta[e == 0 ? 0 : n - 2];
        if (slope[e] * d <= 0.0)
            slope[e] = 0.0;
        else if (std::fabs(slope[e]) > 3.0 * std::fabs(d))
            slope[e] = 3.0 * d;
    }
    for (int seg = 0; seg < n - 1; ++seg) {
        const int b0 = kBasisRowBins[seg], b1 = kBasisRowBins[seg + 1];
        for (int bin = b0; bin <= b1; ++bin) {
            const double t = (bin - b0) / h[seg];
            const double t2 = t * t, t3 = t2 * t;
            const double h00 = 2 * t3 - 3 * t2 + 1, h10 = t3 - 2 * t2 + t;
            const double h01 = -2 * t3 + 3 * t2, h11 = t3 - t2;
            out[bin] = h00 * kRows[seg][column] + h10 * h[seg] * slope[seg] + h01 * kRows[seg + 1][column] +
                       h11 * h[seg] * slope[seg + 1];
        }
    }
    // Rows exactly as measured.
    for (int i = 0; i < n; ++i)
        out[kBasisRowBins[i]] = kRows[i][column];
}

bool isRowBin(int bin)
{
    for (int b : kBasisRowBins)
        if (b == bin)
            return true;
    return false;
}

RgbBasis makeEmission()
{
    double c[3][256];
    for (int ch = 0; ch < 3; ++ch)
        interpolateColumn(ch, c[ch]);
    // The green primary peaks near 530 nm above both neighbouring rows; a
    // raised-sine bump, zero with zero slope at bins 96 and 128, restores it.
    const double bump = kGreenEmissionPeak - c[1][112];
    for (int bin = 97; bin < 128; ++bin) {
        const double s = std::sin(kPi * (bin - 96) / 32.0);
        c[1][bin] += bump * s * s;
    }
    RgbBasis basis{};
    for (int bin = 0; bin < 256; ++bin) {
        basis.red[bin] = static_cast<float>(c[0][bin]);
        basis.green[bin] = static_cast<float>(c[1][bin]);
        basis.blue[bin] = static_cast<float>(c[2][bin]);
    }
    return basis;
}

RgbBasis makeReflectance()
{
    double c[3][256];
    for (int ch = 0; ch < 3; ++ch)
        interpolateColumn(3 + ch, c[ch]);
    RgbBasis basis{};
    for (int bin = 0; bin < 256; ++bin) {
        double r = c[0][bin], g = c[1][bin], b = c[2][bin];
        if (!isRowBin(bin)) {
            const double sum = r + g + b;
            r /= sum, g /= sum, b /= sum;
        }
        basis.red[bin] = static_cast<float>(r);
        basis.green[bin] = static_cast<float>(g);
        basis.blue[bin] = static_cast<float>(b);
    }
    return basis;
}

} // namespace

const RgbBasis& rgbReflectanceBasis()
{
    static const RgbBasis basis = makeReflectance();
    return basis;
}

const RgbBasis& rgbEmissionBasis()
{
    static const RgbBasis basis = makeEmission();
    return basis;
}

} // namespace ox::tovra
