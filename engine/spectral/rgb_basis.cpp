#include "engine/spectral/rgb_basis.h"

#include <algorithm>
#include <cmath>

#include "engine/runtime/assertion.h"
#include "engine/spectral/colour.h"
#include "engine/spectral/wavelength.h"

namespace ox::tovra {

namespace {

// ---- legacy -------------------------------------------------------------------------------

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

// ---- matched ------------------------------------------------------------------------------

SpectrumDevelopment makeDevelopment()
{
    // The colour matching exactly as the set table applies it: each bin
    // weighted by how often the 8,192 sets visit it (255 to 257 times). Only
    // the sets' bins and colour-matching entries count, and neither depends
    // on the basis spectra, so the lanes are placed here as the table places
    // them without building one: that keeps this from depending on the
    // matched bases it serves and from making the legacy ones.
    const WavelengthSampler sampler(2);
    SpectrumDevelopment d{};
    const CmfTable& cmf = sampler.cmfTable;
    if (cmf.size() != static_cast<u64>(kSpectrumBins))
        return d;
    double xyz[kSpectrumBins][3] = {};
    for (u32 i = 0; i < WavelengthSetTable::kSetCount; ++i) {
        const float o = wavelengthSetOffset(i, 0);
        for (int k = 0; k < 8; ++k) {
            const std::int32_t bin = binOfPosition(wavelengthLanePosition(o, k));
            const CmfEntry& c = cmf[static_cast<u64>(bin)];
            double* v = xyz[bin];
            v[0] += c.x, v[1] += c.y, v[2] += c.z;
        }
    }
    const double n = static_cast<double>(WavelengthSetTable::kSetCount);
    for (int b = 0; b < kSpectrumBins; ++b) {
        Triple rgb;
        xyzToRgb(rgb, Triple(float(xyz[b][0] / n), float(xyz[b][1] / n), float(xyz[b][2] / n)));
        d.weights[0][b] = rgb.x, d.weights[1][b] = rgb.y, d.weights[2][b] = rgb.z;
    }
    return d;
}

// Solves a x = r in place (x returned in r) by elimination with partial
// pivoting; false when a is singular.
template <int N>
bool solveLinear(double (&a)[N][N], double (&r)[N])
{
    for (int col = 0; col < N; ++col) {
        int pivot = col;
        for (int row = col + 1; row < N; ++row)
            if (std::fabs(a[row][col]) > std::fabs(a[pivot][col]))
                pivot = row;
        if (!(std::fabs(a[pivot][col]) > 1e-300))
            return false;
        if (pivot != col) {
            for (int j = 0; j < N; ++j)
                std::swap(a[col][j], a[pivot][j]);
            std::swap(r[col], r[pivot]);
        }
        for (int row = col + 1; row < N; ++row) {
            const double f = a[row][col] / a[col][col];
            for (int j = col; j < N; ++j)
                a[row][j] -= f * a[col][j];
            r[row] -= f * r[col];
        }
    }
    for (int row = N - 1; row >= 0; --row) {
        for (int j = row + 1; j < N; ++j)
            r[row] -= a[row][j] * r[j];
        r[row] /= a[row][row];
    }
    return true;
}

// Newton's method on residual(x, f, jacobian) = 0 with the step halved while
// it does not lower the largest residual. True once every residual is below
// the tolerance.
template <int N, class Residual>
bool solveNewton(double (&x)[N], Residual residual)
{
    auto largest = [](const double (&f)[N]) {
        double m = 0.0;
        for (double v : f)
            m = std::max(m, std::fabs(v));
        return m;
    };
    double f[N], j[N][N];
    residual(x, f, j);
    for (int iteration = 0; iteration < 100; ++iteration) {
        const double now = largest(f);
        if (now < 1e-13)
            return true;
        double step[N];
        std::copy(f, f + N, step);
        if (!solveLinear(j, step))
            return false;
        double scale = 1.0, trial[N];
        for (;;) {
            for (int i = 0; i < N; ++i)
                trial[i] = x[i] - scale * step[i];
            residual(trial, f, j);
            if (largest(f) < now || scale < 1e-4)
                break;
            scale *= 0.5;
        }
        std::copy(trial, trial + N, x);
    }
    return largest(f) < 1e-9;
}

// The bin's place in [-1, 1], the variable of the fitted curves.
double binPlace(int b) { return (2.0 * b - 255.0) / 255.0; }

struct MatchedBases {
    RgbBasis reflectance;
    RgbBasis emission;
};

// Returns false (leaving `out` untouched) when a fit does not converge.
bool makeMatched(MatchedBases& out)
{
    const SpectrumDevelopment& dev = spectrumDevelopment();
    const RgbBasis& legacy = rgbEmissionBasis(RgbSpectra::legacy);

    // White light: the legacy white curve times exp(q0 + q1 t + q2 t^2),
    // developing to (1, 1, 1).
    double legacyWhite[kSpectrumBins], white[kSpectrumBins];
    for (int b = 0; b < kSpectrumBins; ++b)
        legacyWhite[b] = double(legacy.red[b]) + double(legacy.green[b]) + double(legacy.blue[b]);
    double q[3] = {0.0, 0.0, 0.0};
    const bool whiteFound = solveNewton(q, [&](const double (&x)[3], double (&f)[3], double (&j)[3][3]) {
        for (int c = 0; c < 3; ++c) {
            f[c] = -1.0;
            j[c][0] = j[c][1] = j[c][2] = 0.0;
        }
        for (int b = 0; b < kSpectrumBins; ++b) {
            const double t = binPlace(b);
            const double e = legacyWhite[b] * std::exp(x[0] + x[1] * t + x[2] * t * t);
            for (int c = 0; c < 3; ++c) {
                const double v = dev.weights[c][b] * e;
                f[c] += v;
                j[c][0] += v, j[c][1] += v * t, j[c][2] += v * t * t;
            }
        }
    });
    if (!whiteFound)
        return false;
    for (int b = 0; b < kSpectrumBins; ++b) {
        const double t = binPlace(b);
        white[b] = legacyWhite[b] * std::exp(q[0] + q[1] * t + q[2] * t * t);
    }

    // Reflectance: softmax of (quadratic_red, quadratic_green, 0); red and
    // green lit by white develop to their primaries, and blue follows because
    // the three add up to 1 and white develops to (1, 1, 1).
    auto shares = [](const double (&x)[6], int b, double (&p)[3]) {
        const double t = binPlace(b);
        const double z[3] = {x[0] + x[1] * t + x[2] * t * t, x[3] + x[4] * t + x[5] * t * t, 0.0};
        const double top = std::max(z[0], std::max(z[1], z[2]));
        double sum = 0.0;
        for (int k = 0; k < 3; ++k)
            sum += (p[k] = std::exp(z[k] - top));
        for (double& v : p)
            v /= sum;
    };
    // A start with red rising toward long waves and green peaking mid-range.
    double theta[6] = {0.0, 4.0, 0.0, 2.0, 0.0, -6.0};
    const bool reflectanceFound =
        solveNewton(theta, [&](const double (&x)[6], double (&f)[6], double (&j)[6][6]) {
            for (int e = 0; e < 6; ++e) {
                f[e] = (e == 0 || e == 4) ? -1.0 : 0.0; // rows (k, c): red's r, green's g
                for (double& v : j[e])
                    v = 0.0;
            }
            for (int b = 0; b < kSpectrumBins; ++b) {
                double p[3];
                shares(x, b, p);
                const double t = binPlace(b);
                const double powers[3] = {1.0, t, t * t};
                for (int k = 0; k < 2; ++k) {
                    for (int c = 0; c < 3; ++c) {
                        const double lit = dev.weights[c][b] * white[b];
                        f[3 * k + c] += lit * p[k];
                        // d p_k / d x_(m, n) = p_k (delta_km - p_m) t^n
                        for (int m = 0; m < 2; ++m)
                            for (int n = 0; n < 3; ++n)
                                j[3 * k + c][3 * m + n] += lit * p[k] * ((k == m ? 1.0 : 0.0) - p[m]) * powers[n];
                    }
                }
            }
        });
    if (!reflectanceFound)
        return false;

    for (int b = 0; b < kSpectrumBins; ++b) {
        double p[3];
        shares(theta, b, p);
        out.reflectance.red[b] = static_cast<float>(p[0]);
        out.reflectance.green[b] = static_cast<float>(p[1]);
        out.reflectance.blue[b] = static_cast<float>(p[2]);
        out.emission.red[b] = static_cast<float>(white[b] * p[0]);
        out.emission.green[b] = static_cast<float>(white[b] * p[1]);
        out.emission.blue[b] = static_cast<float>(white[b] * p[2]);
    }
    return true;
}

const MatchedBases& matchedBases()
{
    static const MatchedBases bases = [] {
        MatchedBases m;
        if (!makeMatched(m)) {
            // Not reached with the built-in observer; the legacy look is the
            // safe stand-in.
            recordAssertion("matched RGB spectra");
            m.reflectance = rgbReflectanceBasis(RgbSpectra::legacy);
            m.emission = rgbEmissionBasis(RgbSpectra::legacy);
        }
        return m;
    }();
    return bases;
}

} // namespace

const SpectrumDevelopment& spectrumDevelopment()
{
    static const SpectrumDevelopment development = makeDevelopment();
    return development;
}

const RgbBasis& rgbReflectanceBasis(RgbSpectra spectra)
{
    if (spectra == RgbSpectra::matched)
        return matchedBases().reflectance;
    static const RgbBasis basis = makeReflectance();
    return basis;
}

const RgbBasis& rgbEmissionBasis(RgbSpectra spectra)
{
    if (spectra == RgbSpectra::matched)
        return matchedBases().emission;
    static const RgbBasis basis = makeEmission();
    return basis;
}

} // namespace ox::tovra
