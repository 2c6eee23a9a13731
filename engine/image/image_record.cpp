/*
 * Manages the storage of an image record and fills its spectrum from its image. An array slot's
 * pointer and length change together, so a null slot has length 0 and releasing twice is harmless.
 * Both explicit destruction and the destructor go through freeArrays.
 */
#include "engine/image/image_record.h"

#include <new>

#include <ox/log.h>

#include "engine/image/fft.h"

namespace ox::tovra {

bool ImageRecord::allocateArray(int slot, u64 count) noexcept
{
    if (slot < 0 || slot >= arrayCount)
        return false;
    delete[] arrays[slot];
    arrays[slot] = nullptr;
    arrayLengths[slot] = 0;
    if (count == 0)
        return true;
    arrays[slot] = new (std::nothrow) Vector<float>[count];
    if (arrays[slot] == nullptr)
        return false;
    // Set only once the allocation has succeeded, so a failed slot never reports vectors it does
    // not hold.
    arrayLengths[slot] = count;
    return true;
}

void ImageRecord::freeArrays() noexcept
{
    for (int i = 0; i < arrayCount; ++i) {
        delete[] arrays[i];
        arrays[i] = nullptr;
        arrayLengths[i] = 0;
    }
}

bool ImageRecord::computeSpectrum(u32 width, u32 height, unsigned threads)
{
    if (width < image.width || height < image.height)
        return true;
    if (!spectrum.create(ImageSize(width, height))) {
        logError("Out of memory for a %u x %u image spectrum.", width, height);
        return false;
    }
    spectrum.fill(Complexf{});
    for (u32 y = 0; y < image.height; ++y)
        for (u32 x = 0; x < image.width; ++x)
            spectrum.at(x, y).re = image.at(x, y);
    // A rejected transform still returns true, so callers must test whether the spectrum is empty
    // before using it.
    if (!fftRealParallel(spectrum, threads))
        spectrum.clear();
    return true;
}

ImageRecord* clearImageRecord(ImageRecord* record)
{
    if (record == nullptr)
        return nullptr;
    destroyImageRecord(record);
    record->value = 0;
    return record;
}

void destroyImageRecord(ImageRecord* record)
{
    if (record == nullptr)
        return;
    record->freeArrays();
    record->spectrum.clear();
    record->image.clear();
}

} // namespace ox::tovra
