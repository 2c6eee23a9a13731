#pragma once
// Point-spread functions of the sensor's lens effects: the bloom kernel (the
// glare of a bright point) and three diffraction kernels, one per CIE XYZ
// component, from the aperture's spectral diffraction pattern. Each kernel is
// kept normalised to sum 1 together with its zero-padded spectrum, ready for
// ImageFloat::convolve.
//
// Spencer, Shirley, Zimmerman and Greenberg 1995, "Physically-Based Glare
// Effects for Digital Images", SIGGRAPH: the photopic glare function of the
// bloom kernel.

#include <ox/types.h>

#include "engine/image/complex_image.h"
#include "engine/image/float_image.h"

namespace ox::tovra {

// A kernel image and its spectrum.
struct PsfKernel {
    ImageFloat image;
    ImageComplex spectrum;

    // The spectrum of the image placed in the top-left corner of a zero image
    // of `size` (see ImageFloat::toSpectrum). Always true; on a failed
    // transform the spectrum is empty.
    bool computeSpectrum(ImageSize size, unsigned numThreads);
};

// Side of the transform a kernel of side `kernel` needs so that convolving an
// image of side up to `extent` does not wrap around: the smallest power of
// two above kernel + extent - 1 (0 when that does not fit in 32 bits, or for
// a zero side).
u32 paddedSpectrumSide(u32 kernel, u32 extent);

// One lens effect's kernels. Diffraction fills all three records (X, Y, Z);
// bloom only record 1.
class LensEffect {
public:
    LensEffect() = default;
    LensEffect(const LensEffect&) = delete;
    LensEffect& operator=(const LensEffect&) = delete;

    // The bloom kernel for images of extent up to n / 2 (n = twice the larger
    // side, at most 4096): uniform in [0, 10] sets the glare's angular spread,
    // vertical in [0, 1] adds a streak through the centre column. Always true;
    // n = 0 leaves record 1 empty.
    bool computeBloomKernel(u32 n, float uniform, float vertical, unsigned numThreads);

    // The three diffraction kernels of a kernel side a from the aperture
    // transmission image (side up to b, b a power of two): the aperture's
    // power spectrum is the pattern at the reference wavelength (mm), the
    // pattern at each of m wavelengths over 380..725 nm is that scaled by
    // lambda / reference, and the kernels integrate them against the colour
    // matching functions. sensorExtent (mm) is what the a pixels span. False,
    // records unchanged, when the aperture spectrum cannot be formed, m < 2,
    // a or b is 0, or the Y kernel has nothing above 1e-9.
    bool computeDiffractionKernels(const ImageFloat& aperture, u32 a, u32 b, u32 m, float referenceWavelength,
                                   float sensorExtent, unsigned numThreads);

    // The generator words every effect starts from (kept for the effects that
    // draw random numbers; none of the kernels does).
    u64 rngState = 0xea1b84321029ee21ull;
    u64 rngIncrement = 0xb47c73972972b7b7ull;
    PsfKernel kernels[3];
    ImageSize sizes[3] = {};
    // The uniform (clamped to [0, 1]) and vertical values of the last bloom
    // kernel; -1 before any.
    float bloomUniformUsed = -1;
    float bloomVerticalUsed = -1;
};

// The bloom kernel's half-angle at the middle of an edge, in degrees.
float bloomHalfAngle(float uniform);

// The glare function at angle theta (degrees) before normalisation.
double bloomGlare(double theta);

// Fills X, Y and Z (a x a, where a = Q's side) at every column of the rows
// rowFirst..rowLast (at most Q.height / 2) from the reference pattern Q.
void diffractionKernelWorker(ImageFloat& X, ImageFloat& Y, ImageFloat& Z, const ImageFloat& apertureMap,
                             float sensorExtent, float referenceWavelength, u32 wavelengthCount, u32 rowFirst,
                             u32 rowLast);

// The aperture map steps of the diffraction kernels: the power spectrum of
// the aperture on a c x c transform (c = b rounded up to a power of two),
// blurred, cut to the central b x b, brought to a x a and scaled to a peak of
// 1. Empty on failure.
ImageFloat diffractionApertureMap(const ImageFloat& aperture, u32 a, u32 b, unsigned numThreads);

} // namespace ox::tovra
