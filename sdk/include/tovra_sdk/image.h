#pragma once
// An image as the engine hands it to its observers and to the colour
// configuration: size, region and two pixel pointers.
//
// The record does not own the pixels: whoever made the image keeps them alive
// and unchanged while the image is in use (an image passed to an observer is
// valid during that call only).

#include <ox/export.h>
#include <ox/math.h>
#include <ox/refcounted.h>
#include <ox/types.h>

namespace ox::tovra_sdk {

namespace impl {

class OX_API Image : public RefCounted {
public:
    Image() = default;
    Image(u64 width, u64 height, math::RegionT<int> region, math::RgbaT<unsigned char>* rgba8,
          math::RgbT<float>* rgbf)
        : width(width), height(height), region(region), rgba8(rgba8), rgbf(rgbf)
    {
    }

    u64 width = 0;
    u64 height = 0;
    math::RegionT<int> region;
    math::RgbaT<unsigned char>* rgba8 = nullptr;
    math::RgbT<float>* rgbf = nullptr;

protected:
    // Frees the record only, never the pixels.
    ~Image() override = default;
};

} // namespace impl

class OX_API Image : public RefersTo<IRefCounted> {
public:
    // A new record of size 0 with no pixels.
    Image();
    // A new record over pixels the caller keeps, with a zero region.
    Image(u64 width, u64 height, math::RgbaT<unsigned char>* rgba8, math::RgbT<float>* rgbf);
    Image(u64 width, u64 height, math::RegionT<int> region, math::RgbaT<unsigned char>* rgba8,
          math::RgbT<float>* rgbf);
    // Shares an existing record; anything but an image record reads as empty.
    explicit Image(IRefCounted* record);
    Image(const Image&) = default;
    Image(Image&&) = default;
    Image& operator=(const Image&) = default;
    Image& operator=(Image&&) = default;
    ~Image() override = default;

    u64 width() const;
    u64 height() const;
    math::RegionT<int> region() const;
    math::RgbaT<unsigned char>* rgba8() const;
    math::RgbT<float>* rgbf() const;
    // A size in both directions and both pixel pointers set.
    bool isValid() const;

private:
    const impl::Image* record() const;
};

} // namespace ox::tovra_sdk
