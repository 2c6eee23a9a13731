#include "engine/render_state/error_diffusion.h"

#include <cmath>
#include <vector>

#include "engine/post/pixel_loop.h"

namespace ox::tovra {

namespace {

// 255.99984741210938 in single precision: 1 x scale still truncates to 255.
constexpr float scale = 255.99985f;

struct Error {
    float c[4];
};

// The error store of one band: three rows of width + 4 entries, column x at
// entry x + 2; the two margin entries each side take the errors pushed past
// the image edge and are never read. Row 0 is the row being converted.
class ErrorDiffusionRows {
public:
    explicit ErrorDiffusionRows(u32 width) : width(width), stride(width + 4), store(3 * size_t(stride), Error{})
    {
        for (int r = 0; r < 3; ++r)
            rows[r] = store.data() + size_t(r) * stride;
    }

    // The error carried to column x of the current row.
    const Error& carried(u32 x) const { return rows[0][x + 2]; }

    void diffuse(u32 x, const Error& e)
    {
        static constexpr float w7 = 7.0f / 48.0f, w5 = 5.0f / 48.0f, w3 = 3.0f / 48.0f, w1 = 1.0f / 48.0f;
        static constexpr float next[5] = {w3, w5, w7, w5, w3};
        static constexpr float after[5] = {w1, w3, w5, w3, w1};
        Error* r0 = rows[0] + x + 2;
        Error* r1 = rows[1] + x;
        Error* r2 = rows[2] + x;
        for (int k = 0; k < 4; ++k) {
            r0[1].c[k] += e.c[k] * w7;
            r0[2].c[k] += e.c[k] * w5;
            for (int d = 0; d < 5; ++d) {
                r1[d].c[k] += e.c[k] * next[d];
                r2[d].c[k] += e.c[k] * after[d];
            }
        }
    }

    // Rows 1 and 2 become rows 0 and 1; the new row 2 starts cleared.
    void shift()
    {
        Error* spent = rows[0];
        rows[0] = rows[1];
        rows[1] = rows[2];
        rows[2] = spent;
        for (u32 i = 0; i < stride; ++i)
            spent[i] = Error{};
    }

    const u32 width;
    const u32 stride;

private:
    std::vector<Error> store;
    Error* rows[3];
};

// The error a priming row passes on: the value less its byte at plain
// truncation by 255 (low 8 bits). A value whose scaled form is no integer
// (NaN, infinite, out of range) primes no error.
inline float primingError(float c)
{
    const float s = c * 255.0f;
    if (!(std::fabs(s) < 2147483648.0f))
        return 0.0f;
    const u32 q = u32(i32(s)) & 255u;
    return c - float(q) / 255.0f;
}

// Quantises one channel: `c` scaled plus its carried error, clamped to
// [0, scale] (not above 0, NaN too, is 0); `error` receives what truncation
// dropped.
inline unsigned char quantise(float c, float carried, float& error)
{
    float v = c * scale + carried;
    if (!(v > 0.0f))
        v = 0.0f;
    else if (v > scale)
        v = scale;
    const unsigned char byte = static_cast<unsigned char>(v);
    error = v - float(byte);
    return byte;
}

template <class Pixel>
constexpr bool hasAlpha = Pixel::size == 4;

// One band of rows [y0, y1) of a w-wide image.
template <class Pixel>
void ditherBand(ImageRgba8& destination, const ImageBuffer<Pixel>& source, u32 y0, u32 y1)
{
    const u32 w = source.width;
    ErrorDiffusionRows rows(w);
    // The band continues the errors of the two rows above it, primed without
    // any carried error of their own.
    for (u32 above : {y0 < 2 ? 0u : y0 - 2, y0 < 1 ? 0u : y0 - 1}) {
        for (u32 x = 0; x < w; ++x) {
            const Pixel& p = source.at(x, above);
            Error e{{primingError(p.r), primingError(p.g), primingError(p.b), 1.0f}};
            if constexpr (hasAlpha<Pixel>)
                e.c[3] = primingError(p.a);
            rows.diffuse(x, e);
        }
        rows.shift();
    }
    for (u32 y = y0; y < y1; ++y) {
        for (u32 x = 0; x < w; ++x) {
            const Pixel& p = source.at(x, y);
            const Error& carried = rows.carried(x);
            Error e{{0.0f, 0.0f, 0.0f, 1.0f}};
            math::RgbaT<unsigned char> out;
            out.r = quantise(p.r, carried.c[0], e.c[0]);
            out.g = quantise(p.g, carried.c[1], e.c[1]);
            out.b = quantise(p.b, carried.c[2], e.c[2]);
            if constexpr (hasAlpha<Pixel>)
                out.a = quantise(p.a, carried.c[3], e.c[3]);
            else
                out.a = 255;
            rows.diffuse(x, e);
            destination.at(x, y) = out;
        }
        rows.shift();
    }
}

// Runs band(destination, source, y0, y1) over the rows of the image, one
// band per worker, when both images have the size of the sensor image.
template <class Pixel, class Band>
void overBands(kfi::Kfi& kfi, ImageRgba8& destination, const ImageBuffer<Pixel>& source, const Band& band)
{
    const u32 w = kfi.display.width, h = kfi.display.height;
    auto fits = [w, h](const auto& image) { return !image.empty() && image.width == w && image.height == h; };
    if (!fits(kfi.display) || !fits(destination) || !fits(source))
        return;
    post::ensureWorkers(kfi.workers);
    kfi.workers.runRegion(math::Vec2u(0, 0), math::Vec2u(w, h), true,
                          [&](ThreadRegion& rows) { band(destination, source, rows.origin.y, rows.end.y); });
}

template <class Pixel>
void dither(kfi::Kfi& kfi, ImageRgba8& destination, const ImageBuffer<Pixel>& source)
{
    overBands(kfi, destination, source, ditherBand<Pixel>);
}

void quantiseBand(ImageRgba8& destination, const ImageRgb& source, u32 y0, u32 y1)
{
    float dropped;
    for (u32 y = y0; y < y1; ++y)
        for (u32 x = 0; x < source.width; ++x) {
            const math::RgbT<float>& p = source.at(x, y);
            destination.at(x, y) = math::RgbaT<unsigned char>(quantise(p.r, 0.0f, dropped),
                                                               quantise(p.g, 0.0f, dropped),
                                                               quantise(p.b, 0.0f, dropped), 255);
        }
}

} // namespace

void ditherRgbToRgba8(kfi::Kfi& kfi, ImageRgba8& destination, const ImageRgb& source)
{
    dither(kfi, destination, source);
}

void ditherRgbaToRgba8(kfi::Kfi& kfi, ImageRgba8& destination, const ImageBuffer<math::RgbaT<float>>& source)
{
    dither(kfi, destination, source);
}

void quantiseRgbToRgba8(kfi::Kfi& kfi, ImageRgba8& destination, const ImageRgb& source)
{
    overBands(kfi, destination, source, quantiseBand);
}

} // namespace ox::tovra
