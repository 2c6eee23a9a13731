// The float image's way into the frequency domain: spectra, power spectra and
// convolution through the spectrum of a kernel.

#include <cmath>

#include "engine/image/complex_image.h"
#include "engine/image/fft.h"
#include "engine/image/float_image.h"

namespace ox::tovra {

namespace {

// Writes the image's pixels as real parts into the top-left corner of out
// (already sized and zeroed); non-finite pixels stay 0. Returns their count.
u64 placeFinite(ImageComplex& out, const ImageFloat& image)
{
    // The image must fit inside out, since no bounds are checked here. Skipped pixels rely on the
    // caller's zero fill.
    u64 dropped = 0;
    for (u32 y = 0; y < image.height; ++y)
        for (u32 x = 0; x < image.width; ++x) {
            const float v = image.at(x, y);
            if (std::isfinite(v))
                out.at(x, y) = {v, 0.0f};
            else
                ++dropped;
        }
    return dropped;
}

// Adds to the counter without resetting it, so one counter can total several images; the caller
// sets its starting value.
void addCount(u64* counter, u64 count)
{
    if (counter != nullptr)
        *counter += count;
}

} // namespace

bool ImageFloat::toSpectrum(ImageComplex& out, unsigned numThreads, u64* nonFinite) const
{
    if (!isFftLength(width) || !isFftLength(height) || !pixels) {
        out.clear();
        return false;
    }
    if (!out.create(size()))
        return false;
    out.fill(Complexf{});
    // Counted before the transform runs, so the counter grows even when the transform then fails.
    addCount(nonFinite, placeFinite(out, *this));
    if (!fftRealParallel(out, numThreads)) {
        out.clear();
        return false;
    }
    return true;
}

bool ImageFloat::toSpectrum(ImageComplex& out, ImageSize size, unsigned numThreads, u64* nonFinite) const
{
    // Tested before out is touched, which is what keeps its old contents on this failure.
    if (size.x < width || size.y < height)
        return false;
    if (!isFftLength(size.x) || !isFftLength(size.y) || !out.create(size)) {
        out.clear();
        return false;
    }
    out.fill(Complexf{});
    addCount(nonFinite, placeFinite(out, *this));
    if (!fftRealParallel(out, numThreads)) {
        out.clear();
        return false;
    }
    return true;
}

bool ImageFloat::toCenteredSpectrum(ImageComplex& out, ImageSize size, unsigned numThreads) const
{
    if (size.x < width || size.y < height)
        return false;
    // The shift reads from a separate image while it writes out. Non-finite pixels are zeroed here
    // too, but no count is reported.
    ImageComplex temporary;
    if (!toSpectrum(temporary, size, numThreads) || !out.create(size)) {
        out.clear();
        return false;
    }
    out.fftShiftFrom(temporary);
    return true;
}

bool ImageFloat::setPowerSpectrum(const ImageComplex& spectrum, float scale)
{
    if (spectrum.width != width || spectrum.height != height || (!empty() && !pixels))
        return false;
    const u64 n = u64(width) * height;
    for (u64 i = 0; i < n; ++i) {
        const Complexf c = spectrum.pixels[i];
        pixels[i] = (c.re * c.re + c.im * c.im) * scale;
    }
    return true;
}

// The image may be this object: its pixels are fully read into product before any are written.
// Each failure returns before the first write, so the old pixels survive.
bool ImageFloat::convolveSpectrum(const ImageComplex& kernelSpectrum, const ImageFloat& image, ImageSize offset,
                                  unsigned numThreads, u64* nonFinite)
{
    // Equal sizes let one linear index address the same frequency in both spectra.
    if (image.width != kernelSpectrum.width || image.height != kernelSpectrum.height || kernelSpectrum.empty())
        return false;
    ImageComplex product;
    if (!image.toSpectrum(product, numThreads, nonFinite))
        return false;
    const u64 n = u64(product.width) * product.height;
    for (u64 i = 0; i < n; ++i) {
        const Complexf k = kernelSpectrum.pixels[i];
        const Complexf s = product.pixels[i];
        // Complex product, with k and s copied first because the result overwrites s in place. For
        // k = (1, 2) and s = (3, 4) it gives (3 - 8, 4 + 6) = (-5, 10).
        product.pixels[i] = {k.re * s.re - k.im * s.im, k.re * s.im + k.im * s.re};
    }
    if (!fft2d(product, 1, numThreads))
        return false;
    // Both forward transforms carry 1 / (W H) and the inverse none: one factor
    // W H brings the product back to the plain convolution sum.
    const float scale = float(kernelSpectrum.width) * float(kernelSpectrum.height);
    const u32 pw = product.width, ph = product.height;
    for (u32 y = 0; y < height; ++y) {
        // Wraps the read position: with ph = 8 and offset.y = 6, row y = 3 reads row 9 mod 8 = 1.
        // An output larger than the product repeats it periodically.
        const u32 sy = u32((u64(offset.y) + y) % ph);
        for (u32 x = 0; x < width; ++x) {
            const u32 sx = u32((u64(offset.x) + x) % pw);
            at(x, y) = std::fabs(product.at(sx, sy).re) * scale;
        }
    }
    return true;
}

bool ImageFloat::convolve(const ImageComplex& kernelSpectrum, const ImageFloat& image, ImageSize offset,
                          unsigned numThreads, u64* nonFinite)
{
    if (image.width > kernelSpectrum.width || image.height > kernelSpectrum.height || kernelSpectrum.empty())
        return false;
    ImageFloat padded;
    // The zero border takes up kernel spill that would otherwise wrap onto the opposite edge, as
    // far as the padding reaches.
    image.padTo(padded, kernelSpectrum.size(), 0.0f);
    // padTo returns no status, so a failed allocation shows up only as a wrong size.
    if (padded.width != kernelSpectrum.width || padded.height != kernelSpectrum.height)
        return false;
    return convolveSpectrum(kernelSpectrum, padded, offset, numThreads, nonFinite);
}

} // namespace ox::tovra
