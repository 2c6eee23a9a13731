/*
 * Computes 1D and 2D radix-2 Fourier transforms, optionally spread over threads. An engine caches
 * a plan per length and direction, holding the bit-reversed order and the twiddles; input is
 * scattered into that order, and the butterflies then work in place. A 2D transform runs all rows,
 * waits for them, and then runs all columns, with each thread using its own engines on its own
 * band of lines. Real input is packed into a complex sequence of half the length and separated
 * again afterwards.
 */
#include "engine/image/fft.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include <ox/math.h>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define OX_FFT_SSE 1
#endif

namespace ox::tovra {

// Keeps the result between 1 and the number of lines, so that no band is empty: 8 threads for 4
// lines give 4.
unsigned clampThreadCount(unsigned threads, u64 lines)
{
    if (threads == 0 || lines == 0)
        return 1;
    return unsigned(std::min<u64>(threads, lines));
}

// The last band takes the remainder: 10 lines in 3 bands give 0..2, 3..5 and 6..9. It needs 1 <=
// bands <= lines; with more bands span would be 0 and each band would cover all lines. runPass
// ensures this through clampThreadCount.
LineBand lineBand(u32 lines, u32 bands, u32 index)
{
    const u32 span = lines / bands;
    LineBand band;
    band.first = index * span;
    band.last = band.first + span - 1;
    if (index == bands - 1 || band.last > lines - 1)
        band.last = lines - 1;
    return band;
}

// ---- one-dimensional engine ------------------------------------------------------

const FftEngine::Plan& FftEngine::plan(u32 n, bool inverse)
{
    // The lowest bit holds the direction, so both directions of a length have their own entry:
    // length 8 has key 16 forward and 17 inverse.
    const u64 key = 2 * u64(n) + (inverse ? 1 : 0);
    auto found = plans_.find(key);
    if (found != plans_.end())
        return found->second;

    Plan p;
    p.n = n;
    p.inverse = inverse;
    // The number of index bits, 3 for n = 8, where 1 (001) maps to 4 (100) and 3 (011) to 6 (110).
    // For n = 1 there are no bits and the single entry is 0.
    const u32 bits = bitWidth(n) - 1;
    p.reversed.resize(n);
    for (u32 i = 0; i < n; ++i) {
        u32 r = 0;
        for (u32 b = 0; b < bits; ++b)
            r |= ((i >> b) & 1u) << (bits - 1 - b);
        p.reversed[i] = r;
    }
    // Twiddles in double, rounded once: a stage joining halves of length h
    // uses exp(-+ i pi j / h), j < h, stored contiguously at [h - 1, 2h - 1).
    const double sign = inverse ? 1.0 : -1.0;
    const double pi = 3.14159265358979323846;
    // The stages need 1 + 2 + 4 + ... + n / 2 = n - 1 values. For n = 8, h = 1 uses index 0, h = 2
    // uses 1 and 2, and h = 4 uses 3 to 6.
    p.twiddleRe.resize(n > 1 ? n - 1 : 0);
    p.twiddleIm.resize(n > 1 ? n - 1 : 0);
    for (u32 h = 1; h < n; h <<= 1)
        for (u32 j = 0; j < h; ++j) {
            const double angle = pi * double(j) / double(h);
            p.twiddleRe[h - 1 + j] = float(std::cos(angle));
            p.twiddleIm[h - 1 + j] = float(sign * std::sin(angle));
        }
    return plans_.emplace(key, std::move(p)).first->second;
}

// Caches exp(-2 pi i k / n) for k = 0 .. n / 2, the factors joinRealHalves applies to the odd
// samples. Only the forward sign exists, as real input is transformed forward only. For n = 4 they
// are 1, -i and -1, up to rounding.
const std::vector<Complexf>& FftEngine::realTwiddles(u32 n)
{
    auto found = realTwiddles_.find(n);
    if (found != realTwiddles_.end())
        return found->second;
    std::vector<Complexf> w(n / 2 + 1);
    const double pi = 3.14159265358979323846;
    for (u32 k = 0; k <= n / 2; ++k) {
        const double angle = -2.0 * pi * double(k) / double(n);
        w[k] = {float(std::cos(angle)), float(std::sin(angle))};
    }
    return realTwiddles_.emplace(n, std::move(w)).first->second;
}

// Expects re and im already in the plan's bit-reversed order and leaves the result in natural
// order, unscaled; callers apply any 1 / n. The plan is only read, so one plan serves many lines
// in turn.
void FftEngine::butterflies(const Plan& plan, float* re, float* im)
{
    const u32 n = plan.n;
    if (n < 2)
        return;
    u32 h = 1;
    if (n == 2) {
        const float ar = re[0], ai = im[0], br = re[1], bi = im[1];
        re[0] = ar + br;
        im[0] = ai + bi;
        re[1] = ar - br;
        im[1] = ai - bi;
        return;
    }
    // The first two stages in one pass over the data: their twiddles are 1
    // and -+i, so they need no products.
    const bool inverse = plan.inverse;
    // Lengths 1 and 2 have returned above, so n is a multiple of 4 here. The sequence 1, 2, 3, 4
    // arrives as 1, 3, 2, 4; then s0 = 4, d0 = -2, s1 = 6 and d1 = -2, and the forward result is
    // 10, -2 + 2i, -2, -2 - 2i.
    for (u32 i = 0; i < n; i += 4) {
        const float s0r = re[i] + re[i + 1], s0i = im[i] + im[i + 1];
        const float d0r = re[i] - re[i + 1], d0i = im[i] - im[i + 1];
        const float s1r = re[i + 2] + re[i + 3], s1i = im[i + 2] + im[i + 3];
        const float d1r = re[i + 2] - re[i + 3], d1i = im[i + 2] - im[i + 3];
        // t = w * d1 with w = -i (forward) or +i (inverse).
        const float tr = inverse ? -d1i : d1i;
        const float ti = inverse ? d1r : -d1r;
        re[i] = s0r + s1r;
        im[i] = s0i + s1i;
        re[i + 2] = s0r - s1r;
        im[i + 2] = s0i - s1i;
        re[i + 1] = d0r + tr;
        im[i + 1] = d0i + ti;
        re[i + 3] = d0r - tr;
        im[i + 3] = d0i - ti;
    }
    // Starts at 4 because the pass above has already joined halves of length 1 and 2.
    for (h = 4; h < n; h <<= 1) {
        const float* wr = plan.twiddleRe.data() + (h - 1);
        const float* wi = plan.twiddleIm.data() + (h - 1);
        for (u32 base = 0; base < n; base += 2 * h) {
            float* r0 = re + base;
            float* i0 = im + base;
            float* r1 = r0 + h;
            float* i1 = i0 + h;
            u32 j = 0;
#ifdef OX_FFT_SSE
            // Four butterflies at a time; the same products and sums as below.
            for (; j + 4 <= h; j += 4) {
                // Unaligned loads and stores, because the pointers into the vectors need not lie
                // on 16-byte boundaries.
                const __m128 cr = _mm_loadu_ps(wr + j), ci = _mm_loadu_ps(wi + j);
                const __m128 xr = _mm_loadu_ps(r1 + j), xi = _mm_loadu_ps(i1 + j);
                const __m128 tr = _mm_sub_ps(_mm_mul_ps(cr, xr), _mm_mul_ps(ci, xi));
                const __m128 ti = _mm_add_ps(_mm_mul_ps(cr, xi), _mm_mul_ps(ci, xr));
                const __m128 ur = _mm_loadu_ps(r0 + j), ui = _mm_loadu_ps(i0 + j);
                _mm_storeu_ps(r1 + j, _mm_sub_ps(ur, tr));
                _mm_storeu_ps(i1 + j, _mm_sub_ps(ui, ti));
                _mm_storeu_ps(r0 + j, _mm_add_ps(ur, tr));
                _mm_storeu_ps(i0 + j, _mm_add_ps(ui, ti));
            }
#endif
            // h is a multiple of 4 here, so after the vector loop nothing is left to do; without
            // SSE this loop handles every butterfly.
            for (; j < h; ++j) {
                const float tr = wr[j] * r1[j] - wi[j] * i1[j];
                const float ti = wr[j] * i1[j] + wi[j] * r1[j];
                // The upper half is written first because it needs r0 and i0 before they are
                // updated.
                r1[j] = r0[j] - tr;
                i1[j] = i0[j] - ti;
                r0[j] = r0[j] + tr;
                i0[j] = i0[j] + ti;
            }
        }
    }
}

// The input is read completely into the scratch arrays before anything is written, so out and in
// may be the same buffer. out must have room for n values, and no scaling is applied.
void FftEngine::work(const Plan& p, Complexf* out, const Complexf* in)
{
    const u32 n = p.n;
    scratchRe_.resize(n);
    scratchIm_.resize(n);
    for (u32 i = 0; i < n; ++i) {
        scratchRe_[p.reversed[i]] = in[i].re;
        scratchIm_[p.reversed[i]] = in[i].im;
    }
    butterflies(p, scratchRe_.data(), scratchIm_.data());
    for (u32 i = 0; i < n; ++i)
        out[i] = {scratchRe_[i], scratchIm_[i]};
}

namespace {

// The n/2 + 1 bins of a real sequence of length n >= 2 from Z, the half-length
// transform of z[m] = x[2m] + i x[2m+1] (natural order), each times `scale`;
// with `mirror` also bins n/2 + 1 .. n - 1 as conjugates.
void joinRealHalves(Complexf* out, const float* zr, const float* zi, u32 n, const Complexf* w, float scale,
                    bool mirror)
{
    // Example for n = 2 and x = (1, 2): Z[0] = 1 + 2i gives E = 1 and O = 2, so bin 0 is 1 + 2 = 3
    // and bin 1, whose twiddle is -1, is 1 - 2 = -1.
    const u32 m = n / 2;
    for (u32 k = 0; k <= m; ++k) {
        // The modulo wraps index m to 0, so bins 0 and m are both built from Z[0]. For n = 8, bin
        // 1 pairs Z[1] with Z[3].
        const u32 a = k % m, b = (m - k) % m;
        // Even part E = (Z[k] + conj Z[m-k]) / 2, odd part O = (Z[k] - conj Z[m-k]) / 2i.
        const float er = (zr[a] + zr[b]) * 0.5f;
        const float ei = (zi[a] - zi[b]) * 0.5f;
        const float dr = zr[a] - zr[b];
        const float di = zi[a] + zi[b];
        const float orr = di * 0.5f;
        const float oi = -dr * 0.5f;
        const float xr = er + (w[k].re * orr - w[k].im * oi);
        const float xi = ei + (w[k].re * oi + w[k].im * orr);
        out[k] = {xr * scale, xi * scale};
        // Bins 0 and m are their own mirror images; for k = 0 the write would also land at out[n],
        // past the end.
        if (mirror && k != 0 && k != m)
            out[n - k] = {xr * scale, -xi * scale};
    }
}

} // namespace

// The result is unscaled, unlike that of the 2D real transform. With halfSpectrum set, 8 samples
// give the 5 bins 0 to 4; otherwise the conjugate bins are filled in as well.
bool FftEngine::forwardReal(std::vector<Complexf>& out, const std::vector<float>& in)
{
    if (!isFftLength(in.size()))
        return false;
    const u32 n = u32(in.size());
    const bool half = (flags & halfSpectrum) != 0;
    out.resize(half ? n / 2 + 1 : n);
    // A single sample has no even and odd halves, and its transform is the sample itself.
    if (n == 1) {
        out[0] = {in[0], 0.0f};
        return true;
    }
    const u32 m = n / 2;
    const Plan& p = plan(m, false);
    scratchRe_.resize(m);
    scratchIm_.resize(m);
    for (u32 i = 0; i < m; ++i) {
        // Even samples become real parts and odd samples imaginary parts, so a transform of length
        // n / 2 is enough.
        scratchRe_[p.reversed[i]] = in[2 * i];
        scratchIm_[p.reversed[i]] = in[2 * i + 1];
    }
    butterflies(p, scratchRe_.data(), scratchIm_.data());
    joinRealHalves(out.data(), scratchRe_.data(), scratchIm_.data(), n, realTwiddles(n).data(), 1.0f, !half);
    return true;
}

// out is not resized and must already have the length of in; it may be the same vector, since work
// goes through scratch arrays. Only the forward result is divided by n, so a forward and an
// inverse transform together return the input up to rounding.
bool FftEnginePair::transform(std::vector<Complexf>& out, const std::vector<Complexf>& in, int direction)
{
    if (out.size() != in.size() || !isFftLength(in.size()))
        return false;
    const u32 n = u32(in.size());
    if (direction == 1) {
        inverse.flags |= FftEngine::unscaled;
        inverse.work(inverse.plan(n, true), out.data(), in.data());
        return true;
    }
    forward.work(forward.plan(n, false), out.data(), in.data());
    const float s = 1.0f / float(n);
    for (Complexf& c : out) {
        c.re *= s;
        c.im *= s;
    }
    return true;
}

// ---- two-dimensional transforms ----------------------------------------------------

namespace {

enum class LineKind { complexRows, complexColumns, realRows };

// Columns are gathered this many at a time: one cache line of each row serves
// them all instead of one value per row.
constexpr u32 columnBlock = 8;

// Transforms the rows of a band, last row included, in place. Scaling happens while copying back,
// which saves a separate pass over the row.
void transformRows(FftEnginePair& engines, ImageComplex& image, LineBand band, int direction)
{
    const u32 n = image.width;
    const bool inverse = direction == 1;
    FftEngine& engine = inverse ? engines.inverse : engines.forward;
    const FftEngine::Plan& p = engine.plan(n, inverse);
    const float scale = inverse ? 1.0f : 1.0f / float(n);
    std::vector<float> re(n), im(n);
    for (u32 y = band.first; y <= band.last; ++y) {
        Complexf* row = image.pixels + u64(y) * n;
        for (u32 i = 0; i < n; ++i) {
            re[p.reversed[i]] = row[i].re;
            im[p.reversed[i]] = row[i].im;
        }
        FftEngine::butterflies(p, re.data(), im.data());
        for (u32 i = 0; i < n; ++i)
            row[i] = {re[i] * scale, im[i] * scale};
    }
}

// Uses only the real parts of each row and replaces the row with its full spectrum, mirrored bins
// included, because the column pass that follows needs every column.
void transformRealRows(FftEnginePair& engines, ImageComplex& image, LineBand band)
{
    const u32 n = image.width;
    FftEngine& engine = engines.forward;
    const float scale = 1.0f / float(n);
    // With a width of 1 the pixel of row y lies at index y. Its transform is its real part, and
    // the imaginary part has to be cleared.
    if (n == 1) {
        for (u32 y = band.first; y <= band.last; ++y)
            image.pixels[y] = {image.pixels[y].re, 0.0f};
        return;
    }
    const u32 m = n / 2;
    const FftEngine::Plan& p = engine.plan(m, false);
    const Complexf* w = engine.realTwiddles(n).data();
    std::vector<float> re(m), im(m);
    for (u32 y = band.first; y <= band.last; ++y) {
        Complexf* row = image.pixels + u64(y) * n;
        for (u32 i = 0; i < m; ++i) {
            re[p.reversed[i]] = row[2 * i].re;
            im[p.reversed[i]] = row[2 * i + 1].re;
        }
        FftEngine::butterflies(p, re.data(), im.data());
        joinRealHalves(row, re.data(), im.data(), n, w, scale, true);
    }
}

void transformColumns(FftEnginePair& engines, ImageComplex& image, LineBand band, int direction)
{
    const u32 n = image.height;
    const u64 stride = image.width;
    const bool inverse = direction == 1;
    FftEngine& engine = inverse ? engines.inverse : engines.forward;
    const FftEngine::Plan& p = engine.plan(n, inverse);
    const float scale = inverse ? 1.0f : 1.0f / float(n);
    // Each gathered column lies contiguously at c * n, the layout butterflies needs.
    std::vector<float> re(u64(n) * columnBlock), im(u64(n) * columnBlock);
    for (u64 x0 = band.first; x0 <= band.last; x0 += columnBlock) {
        // The last block may be narrower: columns 0..19 are handled as 8, 8 and 4.
        const u32 count = u32(std::min<u64>(columnBlock, band.last - x0 + 1));
        for (u32 k = 0; k < n; ++k) {
            const Complexf* row = image.pixels + k * stride + x0;
            const u32 at = p.reversed[k];
            for (u32 c = 0; c < count; ++c) {
                // The value goes straight to its bit-reversed place, so gathering and reordering
                // are one step.
                re[c * u64(n) + at] = row[c].re;
                im[c * u64(n) + at] = row[c].im;
            }
        }
        for (u32 c = 0; c < count; ++c)
            FftEngine::butterflies(p, re.data() + c * u64(n), im.data() + c * u64(n));
        for (u32 k = 0; k < n; ++k) {
            Complexf* row = image.pixels + k * stride + x0;
            for (u32 c = 0; c < count; ++c)
                row[c] = {re[c * u64(n) + k] * scale, im[c * u64(n) + k] * scale};
        }
    }
}

// The direction is dropped for real rows, which have only a forward transform.
void runLines(FftEnginePair& engines, ImageComplex& image, LineKind kind, LineBand band, int direction)
{
    switch (kind) {
    case LineKind::complexRows: transformRows(engines, image, band, direction); break;
    case LineKind::complexColumns: transformColumns(engines, image, band, direction); break;
    case LineKind::realRows: transformRealRows(engines, image, band); break;
    }
}

// One engine pair and one thread per band; a slice's thread is always joined
// before the slice goes.
struct FftSlice {
    // plan and realTwiddles add to their caches without locking, so threads must not share
    // engines. The slices outlive both passes, so a plan made for the rows is reused for columns
    // of the same length.
    FftEnginePair engines;
    std::thread thread;
};

// Returns only when every line of the pass is done. slices must hold at least as many elements as
// there are bands.
void runPass(std::vector<FftSlice>& slices, ImageComplex& image, LineKind kind, int direction, unsigned threads)
{
    const u32 lines = kind == LineKind::complexColumns ? image.width : image.height;
    const u32 bands = clampThreadCount(threads, lines);
    // A single band runs on the calling thread, without the cost of starting another.
    if (bands == 1) {
        runLines(slices[0].engines, image, kind, LineBand{0, lines - 1}, direction);
        return;
    }
    u32 started = 0;
    try {
        for (; started < bands; ++started) {
            FftSlice& slice = slices[started];
            const LineBand band = lineBand(lines, bands, started);
            // The slice and the image are captured by reference, which holds because the threads
            // are joined before this function ends; band is local to the loop body and has to be
            // copied.
            slice.thread = std::thread([&slice, &image, kind, band, direction] {
                runLines(slice.engines, image, kind, band, direction);
            });
        }
    } catch (...) {
        // Starting a thread can throw. Those already running must be joined first, because
        // destroying a joinable std::thread terminates the program; started counts exactly those.
        for (u32 i = 0; i < started; ++i)
            slices[i].thread.join();
        throw;
    }
    for (u32 i = 0; i < bands; ++i)
        slices[i].thread.join();
}

bool transform2d(ImageComplex& image, int direction, unsigned threads, bool realInput)
{
    if (!isFftLength(image.width) || !isFftLength(image.height))
        return false;
    // One set of slices serves both passes, so the larger band count decides: with 8 threads, 4
    // rows and 16 columns the passes use 4 and 8 bands, and 8 slices are made.
    const unsigned slices =
        std::max(clampThreadCount(threads, image.height), clampThreadCount(threads, image.width));
    std::vector<FftSlice> slice(slices);
    if (realInput) {
        // After this pass the image holds complex row spectra, so the columns take the ordinary
        // complex transform, forward like the rows.
        runPass(slice, image, LineKind::realRows, 0, threads);
        runPass(slice, image, LineKind::complexColumns, 0, threads);
    } else {
        runPass(slice, image, LineKind::complexRows, direction, threads);
        runPass(slice, image, LineKind::complexColumns, direction, threads);
    }
    return true;
}

} // namespace

bool fft2d(ImageComplex& image, unsigned numThreads) { return transform2d(image, 0, numThreads, false); }

bool fft2d(ImageComplex& image, int direction, unsigned numThreads)
{
    return transform2d(image, direction, numThreads, false);
}

bool fftRealParallel(ImageComplex& image, unsigned threads) { return transform2d(image, 0, threads, true); }

// With one thread both passes take the single-band path of runPass, so no thread is started.
bool ImageComplex::fft(int direction) { return transform2d(*this, direction, 1, false); }

bool ImageComplex::fftReal() { return transform2d(*this, 0, 1, true); }

} // namespace ox::tovra
