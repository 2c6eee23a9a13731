/*
 * Inflates a compressed CSV of colour-matching rows into a table once, then answers lookups and
 * integrals from it. The first call that needs a row reaches loadTable() through table(), and
 * later calls share the same constant table. cie1964() blends neighbouring rows and hands
 * wavelengths at or beyond the ends to cie1964Row(). The sampler table and the XYZ integral both
 * read the observer through cie1964(), so a change to its edge handling reaches both.
 */
#include "engine/spectral/cie.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include <ox/compress.h>

#include "engine/runtime/assertion.h"

namespace ox::tovra {

namespace resources {
extern const unsigned char cie1964Cmf[];
extern const unsigned long long cie1964CmfSize;
extern const unsigned long long cie1964CmfInflatedSize;
} // namespace resources

namespace {

struct Cie1964Table {
    float rows[kCie1964Rows][3] = {};
};

// Parses the inflated CSV ("wavelength_nm,xbar,ybar,zbar" then one row per nm).
Cie1964Table loadTable()
{
    Cie1964Table table;
    const ds::Vector<unsigned char> text =
        ox::decompress(resources::cie1964Cmf, resources::cie1964CmfSize, false, resources::cie1964CmfInflatedSize);
    // The copy into a std::string supplies the terminating zero that strtol and strtof need to
    // stop at the end of the text.
    const std::string csv(reinterpret_cast<const char*>(text.data()), text.size());
    int filled = 0;
    size_t pos = csv.find('\n'); // skip the header
    while (pos != std::string::npos && pos + 1 < csv.size()) {
        const char* p = csv.c_str() + pos + 1;
        char* end = nullptr;
        const long nm = std::strtol(p, &end, 10);
        // A line counts when a number was read, a comma follows it and the wavelength has a row.
        // The range test protects the index below: 555 goes to row 195, while 831 would go to row
        // 471, one past the end.
        if (end != p && *end == ',' && nm >= kCie1964FirstNm && nm <= kCie1964LastNm) {
            float v[3];
            p = end + 1;
            for (float& x : v) {
                x = std::strtof(p, &end);
                p = (*end == ',') ? end + 1 : end;
            }
            float* row = table.rows[nm - kCie1964FirstNm];
            row[0] = v[0], row[1] = v[1], row[2] = v[2];
            ++filled;
        }
        pos = csv.find('\n', pos + 1);
    }
    if (filled != kCie1964Rows)
        recordAssertion("cie1964 rows");
    return table;
}

const Cie1964Table& table()
{
    // The static's one-time initialisation makes concurrent first callers
    // wait for the one that inflates.
    static const Cie1964Table t = loadTable();
    return t;
}

} // namespace

math::Vec3f cie1964Row(int nm)
{
    if (nm < kCie1964FirstNm)
        nm = kCie1964FirstNm;
    if (nm > kCie1964LastNm)
        nm = kCie1964LastNm;
    const float* r = table().rows[nm - kCie1964FirstNm];
    return {r[0], r[1], r[2]};
}

math::Vec3f cie1964(double lambda)
{
    const Cie1964Table& t = table();
    // NaN fails both tests and takes the first row.
    if (!(lambda > kCie1964FirstNm))
        return cie1964Row(kCie1964FirstNm);
    // Below 830 the floor is at most 829, so i is at most 469 and row i + 1 exists.
    if (!(lambda < kCie1964LastNm))
        return cie1964Row(kCie1964LastNm);
    const double fl = std::floor(lambda);
    const int i = static_cast<int>(fl) - kCie1964FirstNm;
    // For 555.25 nm, i is 195 and w is 0.25: three quarters of row 195 plus a quarter of row 196.
    const float w = static_cast<float>(lambda - fl);
    const float* a = t.rows[i];
    const float* b = t.rows[i + 1];
    return {a[0] + (b[0] - a[0]) * w, a[1] + (b[1] - a[1]) * w, a[2] + (b[2] - a[2]) * w};
}

void cieTable1964(CmfEntry* entries, u32 count)
{
    if (entries == nullptr || count == 0)
        return;
    const double step = count > 1 ? 1.0 / static_cast<double>(count - 1) : 0.0;
    for (u32 i = 0; i < count; ++i) {
        // With 256 entries, entry 51 lands at 380 + 345 * 51 / 255, about 449 nm.
        const double lambda = 380.0 + (345.0 * i) * step;
        const math::Vec3f c = cie1964(lambda);
        entries[i] = CmfEntry(c.x * kCmfTableScale, c.y * kCmfTableScale, c.z * kCmfTableScale);
    }
}

void cieTable1964(CmfTable& cmf) { cieTable1964(cmf.data(), static_cast<u32>(cmf.size())); }

void spectrumToXyz(float xyz[3], const TabulatedSpectrum& spectrum)
{
    float X = 0.0f, Y = 0.0f, Z = 0.0f;
    const u64 n = std::min(spectrum.values.size(), spectrum.wavelengths.size());
    for (u64 i = 1; i < n; ++i) {
        const float l0 = static_cast<float>(spectrum.wavelengths[i - 1]);
        const float l1 = static_cast<float>(spectrum.wavelengths[i]);
        const double a0 = spectrum.values[i - 1], a1 = spectrum.values[i];
        const math::Vec3f c0 = cie1964(l0), c1 = cie1964(l1);
        // The sums below take twice the trapezoid's area, since the half sits in the final factor:
        // from 500 to 510 nm with both values 1, X grows by 10 * (c0.x + c1.x). A repeated
        // wavelength makes dl 0 and adds nothing.
        const double dl = static_cast<double>(l1 - l0);
        X += static_cast<float>((c1.x * a1 + c0.x * a0) * dl);
        Y += static_cast<float>((c1.y * a1 + c0.y * a0) * dl);
        Z += static_cast<float>((c1.z * a1 + c0.z * a0) * dl);
    }
    xyz[0] = X * 0.008605983f;
    xyz[1] = Y * 0.008605983f;
    xyz[2] = Z * 0.008605983f;
}

} // namespace ox::tovra
