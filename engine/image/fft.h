#pragma once
// Two-dimensional Fourier transforms of complex images, for the lens effects'
// convolutions and spectra.
//
// Cooley and Tukey 1965, "An Algorithm for the Machine Calculation of Complex Fourier Series", Math. Comp. 19(90).
//
// Conventions: forward X[k] = (1/n) sum_j x[j] exp(-2 pi i jk/n) along each
// axis (so a 2D forward transform carries 1/(width*height)); inverse
// x[j] = sum_k X[k] exp(+2 pi i jk/n), unscaled; forward then inverse returns
// the input up to rounding. Sides must be non-zero powers of two; there is no
// padding here (callers place their image in a zeroed power-of-two image).
//
// The 1D transforms are our own iterative radix-2. A 2D transform runs every
// row, then every column; with more than one thread the lines are shared out
// in contiguous bands, one thread and one engine pair per band, and all row
// threads are joined before any column starts (every column reads every row).
// Threads are joined before a call returns; nothing survives a call.

#include <map>
#include <thread>
#include <vector>

#include <ox/types.h>

#include "engine/image/complex_image.h"

namespace ox::tovra {

// True when n is a non-zero power of two.
constexpr bool isFftLength(u64 n) { return n != 0 && n <= 0xffffffffull && (n & (n - 1)) == 0; }

// The thread count a line-parallel image routine uses: at least 1, at most the
// number of lines (0 would divide by zero, more would hand out empty bands).
unsigned clampThreadCount(unsigned threads, u64 lines);

// Band `index` of `bands` over `lines` lines: span = lines / bands, band i
// covers i*span .. i*span + span - 1 and the last band also the remainder
// (256 lines in 3 bands: 0-84, 85-169, 170-255). Needs 1 <= bands <= lines.
struct LineBand {
    u32 first = 0; // inclusive
    u32 last = 0;  // inclusive
};
LineBand lineBand(u32 lines, u32 bands, u32 index);

// One-dimensional radix-2 engine with its own plan cache (plans keyed by length
// and direction) and scratch. Not safe for use by two threads at once.
class FftEngine {
public:
    enum Flag : u32 {
        unscaled = 1,     // the inverse is not divided by the length (always so here)
        halfSpectrum = 2, // forwardReal returns only bins 0..n/2
    };

    struct Plan {
        u32 n = 0;
        bool inverse = false;
        std::vector<u32> reversed;     // bit-reversed index of every position
        std::vector<float> twiddleRe;  // stage of half-length h at [h - 1, 2h - 1)
        std::vector<float> twiddleIm;
    };

    // The cached plan for a power-of-two length, built on first use.
    const Plan& plan(u32 n, bool inverse);
    // Unnormalised transform of plan.n values from in to out (may be the same).
    void work(const Plan& plan, Complexf* out, const Complexf* in);
    // Unnormalised forward transform of n real values (n a power of two) through
    // a half-length complex transform; out gets n bins (bins n/2+1.. are the
    // conjugates of the mirrored ones), or n/2 + 1 with halfSpectrum set.
    // False, out untouched, unless in has a non-zero power-of-two length.
    bool forwardReal(std::vector<Complexf>& out, const std::vector<float>& in);

    // Split-array forms used by the line jobs: re/im hold the line already in
    // bit-reversed order (plan.reversed); transformed in place.
    static void butterflies(const Plan& plan, float* re, float* im);

    // exp(-2 pi i k / n) for k = 0..n/2: the step that joins the even and odd
    // halves of a real-input transform of length n.
    const std::vector<Complexf>& realTwiddles(u32 n);

    u32 flags = 0;

private:
    std::map<u64, Plan> plans_;
    std::map<u32, std::vector<Complexf>> realTwiddles_;
    std::vector<float> scratchRe_, scratchIm_;
};

// A forward engine and an inverse engine (destroyed in reverse order).
class FftEnginePair {
public:
    // 1D transform of in into out. False, out untouched, unless both have the
    // same non-zero power-of-two length. Direction 1: inverse, unscaled; any
    // other: forward, every element times 1.0f / n.
    bool transform(std::vector<Complexf>& out, const std::vector<Complexf>& in, int direction);

    FftEngine forward;
    FftEngine inverse;
};

// In-place forward 2D transform on numThreads threads (clamped to 1..lines per
// pass; 1 runs on the calling thread). False, image untouched, for sides that
// are not non-zero powers of two.
bool fft2d(ImageComplex& image, unsigned numThreads);
// The same; direction 1 gives the unscaled inverse, any other value forward.
bool fft2d(ImageComplex& image, int direction, unsigned numThreads);
// The name the lens-effect convolution uses; the same as fft2d.
inline bool fftParallel(ImageComplex& image, int direction, unsigned threads)
{
    return fft2d(image, direction, threads);
}
// Forward transform of the real parts (imaginary parts ignored and
// overwritten): the same result as fft2d of the image with zero imaginary
// parts, up to rounding, and conjugate-symmetric.
bool fftRealParallel(ImageComplex& image, unsigned threads);

} // namespace ox::tovra
