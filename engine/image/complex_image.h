#pragma once
// ox::tovra::ImageComplex: the complex counterpart of ImageFloat, the image the
// lens effects move into the frequency domain. Same layout (row-major, pixel
// (x, y) at x + y * width, each a real and an imaginary f32), the same release
// rule and the same limit of 2^32 - 1 elements.

#include <vector>

#include <ox/types.h>

#include "engine/image/float_image.h"

namespace ox::tovra {

// One complex value: real part, then imaginary part.
struct Complexf {
    float re = 0;
    float im = 0;
};

class ImageComplex {
public:
    ImageComplex() = default;
    // Allocates other's size and copies every value (empty when that fails).
    ImageComplex(const ImageComplex& other);
    ImageComplex(ImageComplex&& other) noexcept;
    ImageComplex& operator=(const ImageComplex& other);
    ImageComplex& operator=(ImageComplex&& other) noexcept;
    ~ImageComplex() { clear(); }

    // Releases the buffer, then allocates w * h values (undefined). False, with
    // the image empty, above 2^32 - 1 elements or when the allocation fails.
    bool create(ImageSize size);
    // Releases the buffer: freed when owned or a side is 0; all fields 0 after.
    void clear();
    void fill(Complexf value);
    void swap(ImageComplex& other) noexcept;

    // In-place 2D transform on the calling thread (see engine/image/fft.h):
    // direction 1 is the unscaled inverse, anything else the forward transform
    // scaled by 1/n per axis. False, with the image untouched, unless both
    // sides are non-zero powers of two.
    bool fft(int direction);
    // Forward transform of the real parts (imaginary parts are ignored and
    // overwritten); same size rule.
    bool fftReal();
    // The same 2D transform done line by line with fft1d (every row, then
    // every column) on the calling thread: the plain reference the threaded
    // transforms are checked against. Same size rule.
    bool transform(bool inverse);
    // Copies source into this image (which must already have source's size)
    // with the diagonal quadrants swapped, so the zero frequency moves to
    // (width / 2, height / 2). False, nothing written, unless source's sides
    // are non-zero powers of two and the sizes agree.
    bool fftShiftFrom(const ImageComplex& source);

    bool empty() const { return width == 0 || height == 0; }
    ImageSize size() const { return {width, height}; }
    Complexf& at(u32 x, u32 y) { return pixels[x + u64(y) * width]; }
    const Complexf& at(u32 x, u32 y) const { return pixels[x + u64(y) * width]; }

    Complexf* pixels = nullptr;
    u32 width = 0;
    u32 height = 0;
    u32 ownedCount = 0;
};

// In-place radix-2 transform of the complex sequence (re[k], im[k]) with the
// conventions above (forward scaled by 1/n, inverse unscaled). False, nothing
// changed, when the arrays differ in length or the length is 0 or not a power
// of two.
bool fft1d(std::vector<float>& re, std::vector<float>& im, bool inverse);

} // namespace ox::tovra
