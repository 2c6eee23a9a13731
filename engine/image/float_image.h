#pragma once
// ox::tovra::ImageFloat: the engine's single-channel 2D image of 32-bit floats.
// Lens effects, point-spread functions, the sensor's post-process and the
// tile solvers keep one image per colour channel in it.
//
// Storage: row-major, pixel (x, y) at element x + y * width. `ownedCount` is the
// number of elements the image allocated itself; a non-empty image with an
// owned count of 0 borrows its buffer and never frees it. Every operation that
// replaces or drops the buffer applies the release rule (`clear`): the buffer
// is freed when the pointer is set and the owned count is non-zero or a side is
// 0; afterwards all four fields are 0. At most 2^32 - 1 elements per image.
//
// Failures (allocation, sizes past the limit) leave the image empty; callers
// test the size. The image has no lock: it is a value owned by one object at a
// time. Only `medianFilter` uses threads, joined before it returns.

#include <ox/math.h>
#include <ox/string.h>
#include <ox/types.h>

namespace ox::tovra {

// Sizes and positions travel as one pair of u32 (x or width first).
using ImageSize = math::Vec2u;

class ImageComplex;

class ImageFloat {
public:
    ImageFloat() = default;
    // Allocates other's size and copies every pixel (empty when that fails).
    ImageFloat(const ImageFloat& other);
    ImageFloat(ImageFloat&& other) noexcept;
    ImageFloat& operator=(const ImageFloat& other);
    ImageFloat& operator=(ImageFloat&& other) noexcept;
    ~ImageFloat() { clear(); }

    // ---- lifecycle --------------------------------------------------------------
    // Releases the buffer, then allocates w * h floats with undefined values.
    // False, with the image empty, above 2^32 - 1 elements or when the
    // allocation fails. A zero side gives an empty-sized image (true).
    bool create(ImageSize size);
    // create, then every pixel 0.
    bool createZero(ImageSize size);
    bool createZeroed(u32 w, u32 h) { return createZero(ImageSize(w, h)); }
    // Releases the buffer by the release rule.
    void clear();
    // Releases, creates other's size and copies it row by row; false (empty)
    // when the allocation fails.
    bool copy(const ImageFloat& other);
    // copy, then `normalize` when asked.
    bool copyFrom(const ImageFloat& other, bool normalize);
    // Exchanges all four fields with other.
    void swap(ImageFloat& other) noexcept;

    // ---- element-wise -------------------------------------------------------------
    void fill(float value);
    // p(x, y) += other(x, y) over the pixels both images have (other is read
    // with its own width as stride).
    void add(const ImageFloat& other);
    // p(x, y) *= other(x, y), same extent rule as add.
    void multiply(const ImageFloat& other);
    void scale(float factor);

    // ---- statistics -----------------------------------------------------------------
    // Sum of all pixels, accumulated in single precision: eight lane sums over
    // each row's blocks of eight pixels and one sum of the pixels left over at
    // the row ends, combined at the end (0 for an empty image). The order is
    // fixed so kernel normalisation is reproducible.
    double sum() const;
    // When the sum s is > 0, every pixel times float(1 / s) (reciprocal formed in
    // double, converted once). A zero, negative or NaN sum changes nothing.
    // The engine's one sum-to-one normalisation; kernels and point-spread
    // functions all go through it.
    void normalize();
    // The name the kernel builders use; the same normalisation as `normalize`.
    void normalizeFloatSum() { normalize(); }
    // Largest pixel, never below FLT_MIN (also for an empty image).
    float maxValue() const;

    // ---- sampling (texel centres at (i + 0.5) / size, clamp to edge) -------------
    // An empty image samples as 0.
    float sampleBilinear(float u, float v) const;
    float sampleBicubic(float u, float v) const;

    // ---- geometry ---------------------------------------------------------------------
    // Copies source pixel (sx + k, sy + j) to (dx + k, dy + j) for k < w, j < h,
    // with unsigned 32-bit wrap-around; only pixels whose destination and source
    // both lie inside their images are copied.
    void blit(ImageSize destination, ImageSize sourceOrigin, ImageSize size, const ImageFloat& source);
    // out = w x h filled with value, this image in its top-left corner.
    void padTo(ImageFloat& out, ImageSize size, float value) const;
    // Keeps the inclusive rectangle from..to (read as signed, clamped into the
    // image); to before from gives an empty image.
    void crop(ImageSize from, ImageSize to);
    // Writes that rectangle of this image into out (re-created).
    void cropTo(ImageFloat& out, ImageSize from, ImageSize to) const;
    // Centred bounding rectangle of the content (pixels above the threshold or
    // NaN), shrinking one pixel per side per step. On success from/to hold the
    // inclusive corners (at least 2 x 2); on failure the image is released and
    // the result is false.
    bool findBounds(float threshold, ImageSize& from, ImageSize& to);
    // Integer box downsampling to ceil(width / fx) x ceil(height / fy); windows
    // are inclusive and share their edge column and row. A zero factor does
    // nothing.
    void boxDownsample(ImageSize factors);
    // Shrinks to exactly w x h (box, then bilinear); nothing unless 0 < w <=
    // width, 0 < h <= height.
    void resample(ImageSize size);
    // Brings the image to n x n: bilinear upsampling when n >= width, else
    // shrinking as resample (nothing when height < n or n is 0).
    void resampleSquare(u32 n);
    // Resamples to w x h, pixel (x, y) sampled at (x / (w - 1), y / (h - 1));
    // a side of 1 samples the middle of the old image on that axis.
    void resizeBilinear(ImageSize size);
    void resizeBicubic(ImageSize size, bool clampNegative);
    // Rotation about (floor(width / 2), floor(height / 2)) with closest-pixel
    // sampling; pixels whose source lies outside become 0.
    void rotate(float angle);

    // ---- filters and output -------------------------------------------------------------
    // w x h Gaussian kernel exp((-dy^2 / 2 - dx^2 / 2) * (1 / sigma^2)) centred on
    // the middle pixel (odd side) or between the two middle pixels (even side),
    // normalised to sum 1. False, with the image unchanged, when a side is 0 or
    // sigma is not a positive finite number (a zero sigma would give NaN).
    bool makeGaussian(u32 w, u32 h, float sigma);
    bool makeGaussian(ImageSize size, float sigma) { return makeGaussian(size.x, size.y, sigma); }
    // Direct convolution with a kw x kh normalised Gaussian, clamp to edge.
    // Meant for small kernels; nothing happens when no kernel can be built.
    void gaussianBlur(ImageSize kernelSize, float sigma);
    // 3 x 3 median (edge pixels use the neighbours inside the image: the
    // middle value, or the mean of the two middle values for an even count);
    // rows are shared out over the logical processors.
    void medianFilter();
    // Writes the image as an 8-bit grey picture, g = trunc(clamp(scale * p,
    // 0, 255)); the path is name, or the user folder's "debug_images" folder
    // followed by name when inUserFolder is set. The format follows the
    // extension. Reports nothing; meant for developer inspection.
    void writeDebugImage(const String& name, float scale, bool inUserFolder) const;

    // ---- frequency domain (engine/image/image_spectrum.cpp) --------------------------
    // Pixels that are not finite (NaN, infinities) never enter a transform:
    // they are read as 0 and counted into *nonFinite when it is given, so one
    // bad pixel cannot spread over the whole image.
    //
    // out = forward transform of this image (same size, imaginary parts 0).
    // False, out released, unless both sides are non-zero powers of two.
    bool toSpectrum(ImageComplex& out, unsigned numThreads, u64* nonFinite = nullptr) const;
    // out = forward transform of this image in the top-left corner of a w x h
    // zero image. False with out untouched when w < width or h < height; false
    // with out released when w x h cannot be transformed.
    bool toSpectrum(ImageComplex& out, ImageSize size, unsigned numThreads, u64* nonFinite = nullptr) const;
    // The padded spectrum with its quadrants swapped: zero frequency at
    // (w / 2, h / 2). The same failures.
    bool toCenteredSpectrum(ImageComplex& out, ImageSize size, unsigned numThreads) const;
    // p = (re^2 + im^2) * scale per pixel; false, unchanged, when the sizes differ.
    bool setPowerSpectrum(const ImageComplex& spectrum, float scale);
    // This image (its size as the caller made it) receives the absolute value
    // of the circular convolution of image with the kernel whose forward
    // spectrum is kernelSpectrum, read at ((x + ox) mod W, (y + oy) mod H).
    // False when image's size is not the spectrum's or a transform fails.
    bool convolveSpectrum(const ImageComplex& kernelSpectrum, const ImageFloat& image, ImageSize offset,
                          unsigned numThreads, u64* nonFinite = nullptr);
    // image padded with zeros to the spectrum's size, then convolveSpectrum.
    // False, this image untouched, when image does not fit in the spectrum
    // (it would be cut, not convolved).
    bool convolve(const ImageComplex& kernelSpectrum, const ImageFloat& image, ImageSize offset, unsigned numThreads,
                  u64* nonFinite = nullptr);

    // ---- access ----------------------------------------------------------------------------
    bool empty() const { return width == 0 || height == 0; }
    ImageSize size() const { return {width, height}; }
    float& at(u32 x, u32 y) { return pixels[x + u64(y) * width]; }
    float at(u32 x, u32 y) const { return pixels[x + u64(y) * width]; }

    float* pixels = nullptr;
    u32 width = 0;
    u32 height = 0;
    u32 ownedCount = 0;
};

// Catmull-Rom interpolation between b (t = 0) and c (t = 1).
float catmullRom(float a, float b, float c, float d, float t);
// The median (fifth smallest) of nine values.
float median9(const float values[9]);

} // namespace ox::tovra
