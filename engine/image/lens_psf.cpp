/*
 * Builds the kernels that spread bright points over an image: a bloom kernel from an analytic
 * glare curve, and X, Y and Z kernels from an aperture's diffraction pattern. Both paths work in
 * local images, crop them to the area that matters, then store the image, its size and its padded
 * spectrum in the LensEffect records. The diffraction path forms a reference map, has worker
 * threads rescale it per wavelength and integrate to XYZ, and point-reflects the computed half.
 * Both paths write record 1, so on one object the later call replaces the earlier kernel there.
 */
#include "engine/image/lens_psf.h"

#include <algorithm>
#include <cmath>
#include <thread>
#include <vector>

#include <ox/math.h>

#include "engine/image/fft.h"
#include "engine/spectral/cie.h"
#include "engine/spectral/spectrum_table.h"

namespace ox::tovra {

bool PsfKernel::computeSpectrum(ImageSize size, unsigned numThreads)
{
    // Clearing on failure keeps a spectrum of an earlier image from being paired with the present
    // one.
    if (!image.toSpectrum(spectrum, size, numThreads))
        spectrum.clear();
    return true;
}

u32 paddedSpectrumSide(u32 kernel, u32 extent)
{
    if (kernel == 0 || extent == 0)
        return 0;
    // The sum is taken in 64 bits so that it cannot wrap. Kernel 512 with extent 512 gives 1023
    // and a side of 1024; a span of exactly 1024 already gives 2048. From 2^31 on, the shift below
    // would reach 32 bits, hence the 0.
    const u64 span = u64(kernel) + extent - 1;
    if (span >= 0x80000000ull)
        return 0;
    return 1u << bitWidth(u32(span));
}

// The angle falls as the setting grows: 1500 degrees at 0, 4 at 1 and 0.5 from 10 upward. A
// smaller angle over the same pixels makes the glare look wider. The branches join without a step:
// at 0.5 both lower ones have t = 0.5, and at 1 the middle one reaches t = 4 - 1 - 2 = 1, which is
// deg4.
float bloomHalfAngle(float uniform)
{
    // Held in radians as the kernel is, returned in degrees.
    const float deg4 = 0.06981317f, deg05 = 0.008726646f, deg1500 = 26.17994f;
    float radians;
    if (uniform >= 1.0f) {
        const float t = std::min(std::max((std::min(uniform, 10.0f) - 1.0f) * 0.11111111f, 0.0f), 1.0f);
        radians = deg4 + (deg05 - deg4) * t;
    } else if (uniform >= 0.5f) {
        const float t = 4.0f * uniform - 1.0f - 2.0f * uniform * uniform;
        radians = deg1500 + (deg4 - deg1500) * t;
    } else {
        radians = deg1500 + (deg4 - deg1500) * uniform;
    }
    return radians * 57.295776f;
}

double bloomGlare(double theta)
{
    // The offset keeps both quotients finite at theta = 0, where the cubic one peaks near 1.25
    // million. At 1 degree the Gaussian has vanished and about 19 remains.
    const double a = theta + 0.02;
    return 1002240.0 * std::exp(-2500.0 * theta * theta) + 9.99498 / (a * a * a) + 9.987061 / (a * a);
}

bool LensEffect::computeBloomKernel(u32 n, float uniform, float vertical, unsigned numThreads)
{
    bloomUniformUsed = std::min(std::max(uniform, 0.0f), 1.0f);
    bloomVerticalUsed = vertical;
    PsfKernel& record = kernels[1];
    if (n == 0) {
        // No image, no kernel: nothing to spread and no transform to size.
        record.image.clear();
        record.spectrum.clear();
        sizes[1] = ImageSize(0, 0);
        return true;
    }
    ImageFloat K;
    K.createZero(ImageSize(n, n));
    if (K.empty())
        return true;
    if (uniform > 0.0f) {
        const double halfAngle = bloomHalfAngle(uniform);
        const double inv = 1.0 / double(n);
        for (u32 y = 0; y < n; ++y) {
            // For even n the pixel n / 2 lies exactly at distance 0 (256 / 512 - 0.5), so the peak
            // shares its column with the streak below.
            const double dy = double(y) * inv - 0.5;
            for (u32 x = 0; x < n; ++x) {
                const double dx = double(x) * inv - 0.5;
                const double theta = 2.0 * halfAngle * std::sqrt(dx * dx + dy * dy);
                K.at(x, y) = float(bloomGlare(theta));
            }
        }
    }
    K.normalize();
    if (vertical > 0.0f) {
        // Spread over n rows, the streak adds `vertical` in total whatever the kernel size; it is
        // added after normalising so that this weight is relative to the glare.
        const float streak = vertical * (1.0f / float(n));
        for (u32 y = 0; y < n; ++y)
            K.at(n / 2, y) += streak;
    }
    ImageSize from, to;
    if (K.findBounds(1e-11f, from, to))
        K.crop(from, to);
    else
        K.createZero(ImageSize(n, n));
    record.image.copyFrom(K, true);
    sizes[1] = record.image.size();
    record.computeSpectrum(ImageSize(paddedSpectrumSide(sizes[1].x, n), paddedSpectrumSide(sizes[1].y, n)),
                           numThreads);
    return true;
}

ImageFloat diffractionApertureMap(const ImageFloat& aperture, u32 a, u32 b, unsigned numThreads)
{
    ImageFloat Q;
    if (a == 0 || b == 0 || b > 0x80000000u)
        return Q;
    // Subtracting 1 first keeps a power of two as it is: 512 stays 512, while 600 becomes 1024.
    const u32 c = b == 1 ? 1 : 1u << bitWidth(b - 1);
    ImageComplex A;
    if (!aperture.toCenteredSpectrum(A, ImageSize(c, c), numThreads))
        return Q;
    ImageFloat P;
    if (!P.create(ImageSize(c, c)))
        return Q;
    P.setPowerSpectrum(A, float(A.width) * float(A.height));
    A.clear();
    P.gaussianBlur(ImageSize(3, 3), 0.57735026f);
    // The corners are inclusive and centred on c / 2: b = 600 in c = 1024 keeps 212..811.
    const u32 lo = c / 2 - b / 2;
    P.cropTo(Q, ImageSize(lo, lo), ImageSize(c / 2 + b / 2 - 1, c / 2 + b / 2 - 1));
    P.clear();
    if (Q.empty())
        return Q;
    if (a < c)
        Q.resample(ImageSize(a, a));
    else
        Q.resizeBilinear(ImageSize(a, a));
    Q.scale(1.0f / Q.maxValue());
    return Q;
}

// Each pixel gathers one value per wavelength from Q and integrates them to XYZ. Calls may run at
// once on separate row ranges: Q is only read, the scratch spectrum is local, and each call writes
// only its own rows. m must be at least 2, and rowLast is inclusive.
void diffractionKernelWorker(ImageFloat& X, ImageFloat& Y, ImageFloat& Z, const ImageFloat& Q, float S,
                             float referenceWavelength, u32 m, u32 rowFirst, u32 rowLast)
{
    TabulatedSpectrum spectrum;
    if (!spectrum.values.create(m) || !spectrum.wavelengths.create(m))
        return;
    for (u32 i = 0; i < m; ++i) {
        spectrum.wavelengths[i] = 380.0 + double(i) * 345.0 / double(m - 1);
        spectrum.values[i] = 0.0;
    }
    const float d = S / float(Q.width), e = S / float(Q.height), h = S * 0.5f;
    const u32 xLast = std::min(Q.width, X.width) - 1;
    rowLast = std::min({rowLast, Q.height / 2, X.height - 1});
    for (u32 y = rowFirst; y <= rowLast; ++y) {
        const float py = (float(y) + 0.5f) * e - h;
        for (u32 x = 0; x <= xLast; ++x) {
            const float px = (float(x) + 0.5f) * d - h;
            for (u32 k = 0; k < m; ++k) {
                const float lambda = 3.8e-4f + float(k) * 3.45e-4f / float(m);
                // Longer wavelengths widen the pattern: at twice the reference s is 0.5, so a
                // pixel 2 mm from the centre reads the map 1 mm from it.
                const float s = referenceWavelength / lambda;
                // Back from millimetres to map pixels; with s = 1 this returns x itself, up to
                // rounding.
                const float tx = (s * px + h) / d - 0.5f;
                const float ty = (s * py + h) / e - 0.5f;
                const i64 ix = i64(tx), iy = i64(ty);
                double value = 0.0;
                // Short wavelengths reach beyond the map and count as 0 there. The conversion
                // truncates toward zero, so a coordinate such as -0.4 still passes.
                if (ix >= 0 && ix < i64(Q.width) && iy >= 0 && iy < i64(Q.height))
                    value = Q.sampleBilinear(tx / float(Q.width), ty / float(Q.height));
                spectrum.values[k] = value;
            }
            float xyz[3];
            spectrumToXyz(xyz, spectrum);
            X.at(x, y) = xyz[0];
            Y.at(x, y) = xyz[1];
            Z.at(x, y) = xyz[2];
        }
    }
}

bool LensEffect::computeDiffractionKernels(const ImageFloat& aperture, u32 a, u32 b, u32 m, float referenceWavelength,
                                           float sensorExtent, unsigned numThreads)
{
    if (a == 0 || b == 0 || m < 2)
        return false;
    ImageFloat Q = diffractionApertureMap(aperture, a, b, numThreads);
    if (Q.empty() || Q.width != a || Q.height != a)
        return false;

    ImageFloat channels[3];
    for (ImageFloat& c : channels)
        if (!c.createZero(ImageSize(a, a)))
            return false;

    // The power spectrum of a real aperture is symmetric under a turn by half
    // a circle about the centre, but not mirror-symmetric: a bladed aperture
    // at an arbitrary rotation has its spikes off the axes. So the upper half
    // (rows 0..a/2, every column) is computed, rows shared out in bands, and
    // the lower half is its point reflection.
    const u32 rows = a / 2 + 1;
    const unsigned bands = clampThreadCount(numThreads, rows);
    if (bands == 1) {
        diffractionKernelWorker(channels[0], channels[1], channels[2], Q, sensorExtent, referenceWavelength, m, 0,
                                rows - 1);
    } else {
        std::vector<std::thread> workers;
        workers.reserve(bands);
        for (unsigned i = 0; i < bands; ++i) {
            const LineBand band = lineBand(rows, bands, i);
            // The band is captured by value because it ends with the loop pass; the references
            // stay valid since the threads are joined below.
            workers.emplace_back([&, band] {
                diffractionKernelWorker(channels[0], channels[1], channels[2], Q, sensorExtent, referenceWavelength,
                                        m, band.first, band.last);
            });
        }
        for (std::thread& t : workers)
            t.join();
    }
    Q.clear();

    for (ImageFloat& c : channels) {
        // Sources lie in the upper half, which this loop never overwrites, so it works in place:
        // for a = 4 rows 2 and 3 come from 1 and 0, for a = 5 the middle row stays as computed.
        for (u32 y = 0; y < a; ++y)
            if (a - 1 - y < y)
                for (u32 x = 0; x < a; ++x)
                    c.at(x, y) = c.at(a - 1 - x, a - 1 - y);
        // Blurring waits for the reflection so that pixels at the seam see both halves.
        c.gaussianBlur(ImageSize(3, 3), 0.57735026f);
    }
    ImageSize from, to;
    // One rectangle, taken from Y, crops all three channels, which keeps them the same size and
    // aligned with each other.
    if (!channels[1].findBounds(1e-9f, from, to))
        return false;
    for (ImageFloat& c : channels) {
        c.crop(from, to);
        if (c.empty())
            return false;
    }
    // The records are first touched here, after the last failure exit.
    for (int i = 0; i < 3; ++i) {
        PsfKernel& record = kernels[i];
        record.image.copyFrom(channels[i], true);
        sizes[i] = record.image.size();
        record.computeSpectrum(ImageSize(paddedSpectrumSide(sizes[i].x, a), paddedSpectrumSide(sizes[i].y, a)),
                               numThreads);
    }
    return true;
}

} // namespace ox::tovra
