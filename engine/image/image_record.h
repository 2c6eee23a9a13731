#pragma once
// ox::tovra::ImageRecord: an image with its frequency-domain spectrum and a few
// owned arrays, the working record of the point-spread functions of the lens
// effects and of the Gaussian image filter.

#include <ox/types.h>

#include "engine/image/complex_image.h"
#include "engine/image/float_image.h"
#include "engine/runtime/vector.h"

namespace ox::tovra {

struct ImageRecord {
    static constexpr int arrayCount = 6;

    ImageRecord() = default;
    ImageRecord(const ImageRecord&) = delete;
    ImageRecord& operator=(const ImageRecord&) = delete;
    ~ImageRecord() { freeArrays(); }

    // Replaces array `slot` by `count` empty vectors; false when the slot is out
    // of range or the allocation fails (the slot is then empty).
    bool allocateArray(int slot, u64 count) noexcept;
    // Destroys every array's vectors and frees it; never throws.
    void freeArrays() noexcept;

    // Puts the image in the top-left corner of a zeroed complex image of
    // width x height (imaginary parts 0), kept as `spectrum`, and transforms it
    // forward on `threads` threads. A size smaller than the image changes
    // nothing; a size the transform rejects (not powers of two) leaves the
    // spectrum empty. False only when the spectrum cannot be allocated.
    bool computeSpectrum(u32 width, u32 height, unsigned threads);

    ImageFloat image;
    ImageComplex spectrum;
    Vector<float>* arrays[arrayCount] = {};
    u64 arrayLengths[arrayCount] = {};
    u32 value = 0;
};

// Empties the record (its arrays and images are released); returns it.
ImageRecord* clearImageRecord(ImageRecord* record);

// Frees the arrays first (never throws), then the spectrum's and the image's
// pixels by the images' release rule; the record stays usable and empty.
void destroyImageRecord(ImageRecord* record);

} // namespace ox::tovra
