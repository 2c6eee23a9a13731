#include "engine/image/complex_image.h"

#include <algorithm>
#include <new>
#include <utility>

namespace ox::tovra {

ImageComplex::ImageComplex(const ImageComplex& other)
{
    if (create(other.size()) && other.pixels)
        std::copy(other.pixels, other.pixels + u64(width) * height, pixels);
}

ImageComplex::ImageComplex(ImageComplex&& other) noexcept { swap(other); }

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

} // namespace ox::tovra
