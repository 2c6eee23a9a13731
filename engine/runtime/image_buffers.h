#pragma once
// The engine's image buffers: small records of pixels, width, height and an
// owned pixel count (`ImageBuffer<Pixel>` with the members `ImageRgb`,
// `ImageRgb8`, `ImageRgba8` and `ImageByte`), and the pair of buffers a pass
// keeps for its latest image (`PassImageBuffers`: 8-bit RGBA and float RGB
// pixels plus the image's region).
//
// Storage is row-major, pixel (x, y) at x + y * width. A record whose owned
// count is 0 while both sides are non-zero borrows its pixels and never frees
// them. At most 2^32 - 1 pixels per record; sizes are computed in 64 bits.
// A failed allocation leaves the record empty and is reported by a false
// result: nothing may be written through an empty record.

#include <cstdlib>
#include <cstring>
#include <utility>

#include <ox/math.h>
#include <ox/string.h>
#include <ox/types.h>

#include <tovra_sdk/image.h>

namespace ox::tovra {

// Width in the low 32 bits, height in the high 32 bits.
constexpr u64 packImageSize(u32 width, u32 height) { return u64(width) | (u64(height) << 32); }

namespace detail {
// Allocates count x pixelBytes bytes (uninitialised); null when the pixel count
// is above 2^32 - 1, when the byte count would overflow 64 bits or when the
// system refuses. A zero count gives a valid one-byte block.
void* allocatePixels(u64 count, u64 pixelBytes);
void freePixels(void* pixels);
} // namespace detail

template <class Pixel>
class ImageBuffer {
public:
    static constexpr u64 maxPixels = 0xffffffffull;

    ImageBuffer() = default;
    ~ImageBuffer() { clear(); }
    ImageBuffer(const ImageBuffer&) = delete;
    ImageBuffer& operator=(const ImageBuffer&) = delete;
    ImageBuffer(ImageBuffer&& other) noexcept { swap(other); }
    ImageBuffer& operator=(ImageBuffer&& other) noexcept
    {
        if (this != &other) {
            clear();
            swap(other);
        }
        return *this;
    }

    // Discards the current pixels (owned ones are freed) and allocates
    // uninitialised pixels for the packed size. True when the record now owns
    // a buffer of exactly that size (a zero side gives a zero-length buffer);
    // false, with the record empty, above 2^32 - 1 pixels or when the
    // allocation fails.
    bool create(u64 size)
    {
        clear();
        const u32 w = u32(size);
        const u32 h = u32(size >> 32);
        const u64 n = u64(w) * u64(h);
        void* block = detail::allocatePixels(n, sizeof(Pixel));
        if (block == nullptr)
            return false;
        pixels = static_cast<Pixel*>(block);
        width = w;
        height = h;
        ownedCount = w * h;
        return true;
    }
    bool create(u32 w, u32 h) { return create(packImageSize(w, h)); }
    // The same for sides given in 64 bits: false, with the record empty, when a
    // side does not fit 32 bits.
    bool createWide(u64 w, u64 h)
    {
        if (w > 0xffffffffull || h > 0xffffffffull) {
            clear();
            return false;
        }
        return create(u32(w), u32(h));
    }
    // Sets every byte of the pixels to 0 (nothing for an empty record).
    void zero()
    {
        if (!empty())
            std::memset(static_cast<void*>(pixels), 0, pixelCount() * sizeof(Pixel));
    }

    // Frees owned pixels (and any block of a zero-sized record); borrowed
    // pixels are left alone. Afterwards every field is 0.
    void clear()
    {
        if (pixels != nullptr && (ownedCount != 0 || width == 0 || height == 0))
            detail::freePixels(pixels);
        pixels = nullptr;
        width = 0;
        height = 0;
        ownedCount = 0;
    }

    // Refers to w x h pixels owned elsewhere, which must outlive the use.
    void borrow(Pixel* items, u32 w, u32 h)
    {
        clear();
        if (items == nullptr || w == 0 || h == 0)
            return;
        pixels = items;
        width = w;
        height = h;
    }

    void swap(ImageBuffer& other) noexcept
    {
        std::swap(pixels, other.pixels);
        std::swap(width, other.width);
        std::swap(height, other.height);
        std::swap(ownedCount, other.ownedCount);
    }

    u64 size() const { return packImageSize(width, height); }
    u64 pixelCount() const { return u64(width) * u64(height); }
    bool borrowed() const { return ownedCount == 0 && width != 0 && height != 0; }
    bool empty() const { return pixels == nullptr || width == 0 || height == 0; }

    Pixel& at(u32 x, u32 y) { return pixels[u64(y) * width + x]; }
    const Pixel& at(u32 x, u32 y) const { return pixels[u64(y) * width + x]; }

    Pixel* pixels = nullptr;
    u32 width = 0;
    u32 height = 0;
    u32 ownedCount = 0;
};

using ImageRgb = ImageBuffer<math::RgbT<float>>;
using ImageRgb8 = ImageBuffer<math::RgbT<unsigned char>>;
using ImageRgba8 = ImageBuffer<math::RgbaT<unsigned char>>;
using ImageByte = ImageBuffer<unsigned char>;
using ImageF32 = ImageBuffer<float>;
using ImageU32 = ImageBuffer<u32>;

static_assert(sizeof(math::RgbT<float>) == 12 && sizeof(math::RgbT<unsigned char>) == 3 &&
                  sizeof(math::RgbaT<unsigned char>) == 4,
              "pixel records are packed channels");

// The latest image of one pass: its 8-bit RGBA and float RGB pixels and its
// region. Buffers are allocated again only when the image size changes;
// otherwise every stored image overwrites the same pixels.
class PassImageBuffers {
public:
    // Copies width x height pixels from both sources and the region. When the
    // size changed the buffers are re-created first; when that fails (too many
    // pixels, out of memory) both are left empty, nothing is copied and the
    // result is false with `error()` saying why. Null sources or a zero side
    // are refused the same way.
    bool store(u32 width, u32 height, const math::RegionT<int>& region, const math::RgbaT<unsigned char>* rgba8,
               const math::RgbT<float>* rgbf);

    // An SDK image over these buffers (width and height of the float buffer,
    // the stored region); it is valid only while the buffers are unchanged.
    // An empty image when nothing is stored.
    tovra_sdk::Image image();

    bool empty() const { return rgbf.empty() || rgba8.empty(); }
    void clear();
    // Why the last store failed; empty after a successful one.
    const String& error() const { return m_error; }

    ImageRgba8 rgba8;
    ImageRgb rgbf;
    math::RegionT<int> region;

private:
    String m_error;
};

// Three and four IEEE half floats, stored as their bit patterns.
struct HalfRgb {
    u16 c[3];
};
struct HalfRgba {
    u16 c[4];
};
static_assert(sizeof(HalfRgb) == 6 && sizeof(HalfRgba) == 8, "half cells are packed");

using ImageHalfRgb = ImageBuffer<HalfRgb>;
using ImageHalfRgba = ImageBuffer<HalfRgba>;

// Half-float bits to float, through a 65536-entry table built once.
float halfToFloat(u16 bits);

} // namespace ox::tovra
