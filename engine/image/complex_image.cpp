/*
 * Manages the buffer of a complex image and provides a plain float Fourier transform for it.
 * Ownership moves by swapping fields, and releasing the buffer goes through one function that
 * tells owned memory from borrowed. The 2D transform copies each row, then each column, into two
 * work arrays, runs the 1D transform on them and writes the result back. The quadrant swap then
 * centres the spectrum in a second image.
 */
#include "engine/image/complex_image.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <utility>

#include "engine/image/fft.h"

namespace ox::tovra {

ImageComplex::ImageComplex(const ImageComplex& other)
{
    if (create(other.size()) && other.pixels)
        std::copy(other.pixels, other.pixels + u64(width) * height, pixels);
}

ImageComplex::ImageComplex(ImageComplex&& other) noexcept { swap(other); }

// The copy is made first and swapped in; its destructor then releases the old buffer. If the
// allocation fails the copy is empty, and so is this image afterwards.
ImageComplex& ImageComplex::operator=(const ImageComplex& other)
{
    if (this != &other) {
        ImageComplex copied(other);
        swap(copied);
    }
    return *this;
}

ImageComplex& ImageComplex::operator=(ImageComplex&& other) noexcept
{
    if (this != &other) {
        clear();
        swap(other);
    }
    return *this;
}

bool ImageComplex::create(ImageSize size)
{
    clear();
    const u64 count = u64(size.x) * size.y;
    // Keeps the count within the u32 of ownedCount: 65536 x 65536 is just refused, 65536 x 65535
    // still passes.
    if (count > 0xffffffffull)
        return false;
    Complexf* p = new (std::nothrow) Complexf[count];
    if (!p)
        return false;
    pixels = p;
    width = size.x;
    height = size.y;
    ownedCount = u32(count);
    return true;
}

void ImageComplex::clear()
{
    // An ownedCount of 0 with non-zero sides marks a borrowed buffer, which is left alone. A
    // zero-element array from create also has ownedCount 0, and its zero side is what gets it
    // freed.
    if (pixels && (ownedCount != 0 || width == 0 || height == 0))
        delete[] pixels;
    pixels = nullptr;
    width = height = ownedCount = 0;
}

void ImageComplex::fill(Complexf value)
{
    if (pixels)
        std::fill(pixels, pixels + u64(width) * height, value);
}

void ImageComplex::swap(ImageComplex& other) noexcept
{
    std::swap(pixels, other.pixels);
    std::swap(width, other.width);
    std::swap(height, other.height);
    std::swap(ownedCount, other.ownedCount);
}

bool fft1d(std::vector<float>& re, std::vector<float>& im, bool inverse)
{
    const u64 n = re.size();
    if (im.size() != n || !isFftLength(n))
        return false;
    // Bit-reversal permutation.
    u64 j = 0;
    // j runs through the bit-reversed counterpart of i; for n = 8, i = 1 meets j = 4. Swapping
    // only when i < j keeps the pair from being swapped back at i = 4. The loop stops before the
    // last index because there j is n - 1 and the carry loop below would bring k to 0 and never
    // end.
    for (u64 i = 0; i + 1 < n; ++i) {
        if (i < j) {
            std::swap(re[i], re[j]);
            std::swap(im[i], im[j]);
        }
        u64 k = n / 2;
        while (k <= j) {
            j -= k;
            k /= 2;
        }
        j += k;
    }
    // Butterflies; the twiddle walks the unit circle by repeated half-angle
    // steps, all in float.
    float c1 = -1.0f, c2 = 0.0f;
    u64 l2 = 1;
    for (u64 stage = 1; stage < n; stage <<= 1) {
        const u64 l1 = l2;
        l2 = 2 * l1;
        float u1 = 1.0f, u2 = 0.0f;
        for (u64 jj = 0; jj < l1; ++jj) {
            for (u64 i = jj; i < n; i += l2) {
                const u64 i1 = i + l1;
                const float t1 = u1 * re[i1] - u2 * im[i1];
                const float t2 = u1 * im[i1] + u2 * re[i1];
                re[i1] = re[i] - t1;
                im[i1] = im[i] - t2;
                re[i] = re[i] + t1;
                im[i] = im[i] + t2;
            }
            const float z = u1 * c1 - u2 * c2;
            u2 = u1 * c2 + u2 * c1;
            u1 = z;
        }
        // c2 must be computed before c1 is overwritten, since both need the old cosine. From the
        // start value -1 the next forward step is (0, -1), a quarter turn.
        c2 = std::sqrt((1.0f - c1) / 2.0f);
        if (!inverse)
            c2 = -c2;
        c1 = std::sqrt((1.0f + c1) / 2.0f);
    }
    if (!inverse) {
        const float scale = 1.0f / float(n);
        for (u64 i = 0; i < n; ++i) {
            re[i] *= scale;
            im[i] *= scale;
        }
    }
    return true;
}

bool ImageComplex::transform(bool inverse)
{
    if (!isFftLength(width) || !isFftLength(height) || !pixels)
        return false;
    // The side checks above guarantee lengths fft1d accepts, so its result needs no test. Scaling
    // on both axes divides a forward transform by width * height.
    std::vector<float> re(width), im(width);
    for (u32 y = 0; y < height; ++y) {
        for (u32 x = 0; x < width; ++x) {
            re[x] = at(x, y).re;
            im[x] = at(x, y).im;
        }
        fft1d(re, im, inverse);
        for (u32 x = 0; x < width; ++x)
            at(x, y) = {re[x], im[x]};
    }
    re.assign(height, 0.0f);
    im.assign(height, 0.0f);
    for (u32 x = 0; x < width; ++x) {
        for (u32 y = 0; y < height; ++y) {
            re[y] = at(x, y).re;
            im[y] = at(x, y).im;
        }
        fft1d(re, im, inverse);
        for (u32 y = 0; y < height; ++y)
            at(x, y) = {re[y], im[y]};
    }
    return true;
}

bool ImageComplex::fftShiftFrom(const ImageComplex& source)
{
    if (!isFftLength(source.width) || !isFftLength(source.height) || !source.pixels)
        return false;
    // Writing into an image of another size would run past one of the two.
    if (width != source.width || height != source.height || !pixels)
        return false;
    const u32 hx = width / 2, hy = height / 2;
    if (hx == 0 || hy == 0) {
        // A side of 1 has no halves to swap along it: swap along the other only.
        for (u32 y = 0; y < height; ++y)
            for (u32 x = 0; x < width; ++x)
                at(x, y) = source.at((x + hx) % width, (y + hy) % height);
        return true;
    }
    // Each step writes one pixel in all four quadrants, so source must be another image: the
    // second line would otherwise read what the first wrote. In a 4 x 4 image (0, 0) goes to (2,
    // 2).
    for (u32 y = 0; y < hy; ++y)
        for (u32 x = 0; x < hx; ++x) {
            at(x + hx, y + hy) = source.at(x, y);
            at(x, y) = source.at(x + hx, y + hy);
            at(x + hx, y) = source.at(x, y + hy);
            at(x, y + hy) = source.at(x + hx, y);
        }
    return true;
}

} // namespace ox::tovra
